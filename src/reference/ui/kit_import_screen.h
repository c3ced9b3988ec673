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
    QString pasta() const { return pasta_; }
    void setPasta(const QString &pasta);

    // There is no cancel: the screen cannot be closed while importing.
    void reject() override;

  private:
    void Importa_BitBtnClick();
    void mostraProgresso(const KitProgress &p);
    void mudaVersaoKit(const QString &versao);
    void setChoosersEnabled(bool enabled);

    Session &session_;
    Prompter &prompter_;
    AppState &state_;
    std::function<void(const QString &)> kitVersionSink_;
    QString pasta_;
    QString competencia_;
    bool importando_ = false;

    QComboBox *drive_;
    QTreeView *tree_;
    QFileSystemModel *model_;
    QLabel *label2_;
    QListWidget *files_;
    QPushButton *importa_;
    QPushButton *saida_;
    QLabel *tabela_;
    QLabel *estb_;
    QProgressBar *arquivoGauge_;
    QProgressBar *totalGauge_;
};

// Opens the kit import screen modally (menu entry OPETUK).  The AppState's
// kit version follows the import; onKitVersion, when given, is called with
// it too (the main window's label).
void abreImportacaoKit(Session &session, Prompter &prompter, AppState &state, Settings &settings,
                       QWidget *parent, std::function<void(const QString &)> onKitVersion = {});

} // namespace zem
