#pragma once
#include <QDialog>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zem {

class Session;
class Prompter;
class Clock;
class FolderChooser;
struct AppState;

// The forced backup of the export: opens the backup dialog with its restore
// disabled and answers true when a backup was completed.
using ForcedBackup = std::function<bool(QWidget *parent)>;
// Shows a control report just written (the report viewer, modally).
using ReportShower =
    std::function<void(const QString &reportPath, Prompter &prompter, QWidget *parent)>;

// The export screen.
// TFExp_TUK: exports the month's error-free production into one
// transmission file, or two split by procedure group, after a forced
// consistency pass and a forced backup; then empties S_PRD.  The user picks
// the mode by typing a name in its group.
class TFExp_TUK : public QDialog {
    Q_OBJECT
  public:
    TFExp_TUK(Session &session, Prompter &prompter, const AppState &state, const Clock &clock,
              const QString &dataFolder, ForcedBackup forcedBackup, ReportShower showReport = {},
              QWidget *parent = nullptr);

    QString folder() const;
    void setFolder(const QString &folder);
    bool running() const { return running_; }
    // The dialog cannot be left while the export goes on.
    void reject() override;

  protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void FormActivate();                     // checks the export may start and fills the screen
    void NomeArq_EditKeyUp(QLineEdit *edit); // the typed name picks one file or two
    void OK_BitBtnClick();                   // runs the export

    Session &session_;
    Prompter &prompter_;
    const AppState &state_;
    const Clock &clock_;
    QString dataFolder_;
    ForcedBackup forcedBackup_;
    ReportShower showReport_;
    bool prepared_ = false;
    bool running_ = false;

    FolderChooser *chooser_;
    QGroupBox *oneFile_;
    QGroupBox *twoFiles_;
    QLineEdit *nameEdit_;
    QLineEdit *pabEdit_;
    QLineEdit *macEdit_;
    QLabel *extension_;
    QLabel *pabExtension_;
    QLabel *macExtension_;
    QLabel *label3_;
    QLabel *label5_;
    QPushButton *okButton_;
    QPushButton *exitButton_;
    QProgressBar *consistencyGauge_;
    QProgressBar *writeGauge_;
};

} // namespace zem
