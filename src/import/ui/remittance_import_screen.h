#pragma once
#include "import/staging.h"
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace zem {

class Session;
class Prompter;
class FolderChooser;
struct AppState;

// Opens the duplicate review for a kind the import held back.
using DuplicateReviewOpener = std::function<void(BulletinKind kind, QWidget *parent)>;

// The remittance-import screen.
// TFrmImportacao: loads a transmission file of another installation (a
// remittance) into S_PRD; duplicated lines wait for the review, which opens
// from here.
class TFrmImportacao : public QDialog {
    Q_OBJECT
  public:
    TFrmImportacao(Session &session, Prompter &prompter, const AppState &state,
                   DuplicateReviewOpener openReview = {}, QWidget *parent = nullptr);

    QString folder() const;
    void setFolder(const QString &folder);
    bool running() const { return running_; }
    // The dialog cannot be left while a file is being imported.
    void reject() override;

  private:
    void fillFiles(const QString &folder);
    void FileListBox1Click(QListWidgetItem *item); // chooses the file to import
    void OK_ButtonClick();                         // imports the chosen file

    Session &session_;
    Prompter &prompter_;
    const AppState &state_;
    DuplicateReviewOpener openReview_;
    bool running_ = false;

    FolderChooser *chooser_;
    QListWidget *files_;
    QLineEdit *path_;
    QLineEdit *fileName_;
    QPushButton *okButton_;
    QPushButton *exitButton_;
    QProgressBar *progress_;
};

// The review dialog, modally.
void openDuplicateReview(Session &session, Prompter &prompter, QWidget *parent);

} // namespace zem
