#pragma once
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeView;
class QFileSystemModel;

namespace zem {

class Session;
class Settings;
class Prompter;
class Clock;

// The database-folder dialog TDir_param: a folder tree, the list of
// ZEMREG.gdb files in the chosen folder, and OK / Cancela / Ajuda / Fecha /
// Novo.  The caller decides what the connection state means afterwards.
class TDir_param : public QDialog {
    Q_OBJECT
  public:
    TDir_param(Session &session, Settings &settings, Prompter &prompter, const Clock &clock,
               QWidget *parent = nullptr);

    QString folder() const { return folder_; }
    void setFolder(const QString &folder); // as a click in the tree does
    QStringList listedFiles() const;

    void okClicked();
    void cancelClicked();
    void newClicked();
    void helpClicked();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void refreshFiles();

    Session &session_;
    Settings &settings_;
    Prompter &prompter_;
    const Clock &clock_;
    QString folder_;
    QFileSystemModel *model_;
    QTreeView *tree_;
    QLabel *path_;
    QListWidget *files_;
    QPushButton *newButton_;
    bool activated_ = false;
};

// The help dialog of the folder dialog.
class TFAjuda_Dir_Param : public QDialog {
  public:
    explicit TFAjuda_Dir_Param(QWidget *parent = nullptr);
    static QString helpText();
};

} // namespace zem
