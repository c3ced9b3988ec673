#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace zem {

class Session;
class Prompter;
class Clock;
class Settings;
struct AppState;

// The backup and restore screen.
// TFRM_BACKUP_RESTORE: copies the database into a backup file (GDK) and
// replaces it from one, through the server's services, showing their
// progress lines.
class TFRM_BACKUP_RESTORE : public QDialog {
    Q_OBJECT
  public:
    enum class Mode {
        BackupAndRestore, // from the menu
        BackupOnly,       // the export's forced backup: "Restauração" disabled
    };
    TFRM_BACKUP_RESTORE(Session &session, Prompter &prompter, Settings &settings,
                        Mode mode = Mode::BackupAndRestore, QWidget *parent = nullptr);

    // The day the proposed backup name carries comes from clock (the
    // system's by default).
    void setClock(const Clock &clock) { clock_ = &clock; }

    // The result tag: 1 after a backup completed during this visit, else 0.
    int resultTag() const { return tag_; }
    bool running() const { return running_; }

    void Button3Click(); // "Backup": asks for a file and copies the database into it
    void Button2Click(); // "Restauração": asks for a backup file and replaces the database

    // The screen cannot be left while a service runs.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *e) override;

  private:
    void activate();
    void startRun();
    void endRun();
    void appendLine(const QString &line);
    void appendServiceLine(const QString &serviceLine);

    Session &session_;
    Prompter &prompter_;
    Settings &settings_;
    Mode mode_;
    const Clock *clock_;
    int tag_ = 0;
    bool running_ = false;
    bool backupAllowed_ = true;
    QPlainTextEdit *memo_;
    QPushButton *backup_;
    QPushButton *restore_;
    QPushButton *exit_;
};

// Opens the screen from the menu (entry OPEBKP).
void openBackupRestore(Session &session, Prompter &prompter, Settings &settings, QWidget *parent);

// The export's forced backup: the screen with restore disabled; true when a
// backup was completed before it closed.
bool runForcedBackup(Session &session, Prompter &prompter, AppState &state, Settings &settings,
                     QWidget *parent);

} // namespace zem
