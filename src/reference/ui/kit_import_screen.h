#pragma once
#include <QDialog>
#include <functional>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace zem {

class Session;
class Prompter;
class Settings;
struct AppState;
struct KitProgress;

// TFImp_TUK: the screen that imports the monthly table kit from a folder.
// On Linux the drive chooser lists the mounted volumes and the folder list
// is a folder tree.
class TFImp_TUK : public QDialog {
    Q_OBJECT
  public:
    TFImp_TUK(Session &session, Prompter &prompter, AppState &state, Settings &settings,
              QWidget *parent = nullptr);

    // Called with the kit version whenever the import changes it (list
    // "55" loaded, or the previous version back after a failed import).
    void setKitVersionSink(std::function<void(const QString &)> sink) {
        kitVersionSink_ = std::move(sink);
    }

    // The folder shown by the folder list; setting it refreshes the file
    // list and the button as a click in the tree does.
    QString folder() const { return folder_; }
    void setFolder(const QString &folder);

    // There is no cancel: the screen cannot be closed while importing.
    void reject() override;

  private:
    void Importa_BitBtnClick(); // imports the kit of the chosen folder
    void showProgress(const KitProgress &p);
    void changeKitVersion(const QString &version);
    void setChoosersEnabled(bool enabled);
    void showFolderInTree();

    Session &session_;
    Prompter &prompter_;
    AppState &state_;
    std::function<void(const QString &)> kitVersionSink_;
    QString folder_;
    QString competence_;
    bool importing_ = false;

    QComboBox *drive_;
    QTreeView *tree_;
    QFileSystemModel *model_;
    QLabel *label2_;
    QListWidget *files_;
    QPushButton *importButton_;
    QPushButton *exitButton_;
    QLabel *tableLabel_;
    QLabel *keyLabel_;
    QProgressBar *fileGauge_;
    QProgressBar *totalGauge_;
};

// Opens the kit import screen modally (menu entry OPETUK).  The AppState's
// kit version follows the import; onKitVersion, when given, is called with
// it too (the main window's label).
void openKitImport(Session &session, Prompter &prompter, AppState &state, Settings &settings,
                   QWidget *parent, std::function<void(const QString &)> onKitVersion = {});

} // namespace zem
