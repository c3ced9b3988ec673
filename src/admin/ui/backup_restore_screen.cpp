/*
 * A dialog that runs a backup or a restore of the session's database on the GUI thread and writes
 * translated progress into a read-only log. startRun and endRun bracket every run. While running_
 * is set, every button is disabled, the wait cursor shows, and reject and closeEvent refuse to
 * close the screen. backupAllowed_ drives the Backup button: it is cleared after a completed
 * backup and after a cancelled save dialog, and a restore can also clear it. tag_ becomes 1 only
 * when a backup completes, and runForcedBackup reports that after exec returns.
 */
#include "backup_restore_screen.h"
#include "admin/backup_restore.h"
#include "admin/service_log.h"
#include "admin_widgets.h"
#include "core/clock.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/ui/enter_moves_on.h"
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zem {

namespace {

// The dialogs add the default extension GDK to a name typed without one.
QString withDefaultExtension(const QString &file) {
    // Example: "/dados/ZEM" becomes "/dados/ZEM.GDK", while "/dados/ZEM.bak" is left unchanged.
    return QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".GDK") : file;
}

// The name the save dialog proposes: the program's and the day's.
QString proposedBackupName(const QDate &today) {
    // The day is written as eight digits (year, month, day) with no separators between the prefix
    // and ".GDK".
    return QStringLiteral("ZEMREG_") + today.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".GDK");
}

// The log's last line about a restore.
QString restoreResultLine(const RestoreResult &r) {
    if (r.outcome == Outcome::Done)
        return QStringLiteral("Restauração concluída.");
    if (r.outcome == Outcome::Cancelled)
        return QStringLiteral("Restauração cancelada: o banco não foi alterado.");
    // Any other outcome counts as a failure, and the result's message follows.
    return QStringLiteral("Restauração NÃO concluída: ") + r.message;
}

// One default clock shared by every screen. setClock replaces it for a single screen.
const SystemClock kSystemClock;

} // namespace

TFRM_BACKUP_RESTORE::TFRM_BACKUP_RESTORE(Session &session, Prompter &prompter, Settings &settings,
                                         Mode mode, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter), settings_(settings), mode_(mode),
      clock_(&kSystemClock) {
    setObjectName(QStringLiteral("FRM_BACKUP_RESTORE"));
    setWindowTitle(QStringLiteral("Backup e Restore do banco"));
    setModal(true);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo_->setMinimumSize(560, 300);
    memo_->setFocusPolicy(Qt::ClickFocus); // a log to read, not a field
    backup_ = namedButton(QStringLiteral("Button3"), QStringLiteral("Backup"), this);
    restore_ = namedButton(QStringLiteral("Button2"), QStringLiteral("Restauração"), this);
    exit_ = namedButton(QStringLiteral("BitBtn1"), QStringLiteral("Sair"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(backup_);
    buttons->addWidget(restore_);
    buttons->addStretch();
    buttons->addWidget(exit_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memo_, 1);
    layout->addLayout(buttons);

    connect(backup_, &QPushButton::clicked, this, &TFRM_BACKUP_RESTORE::Button3Click);
    connect(restore_, &QPushButton::clicked, this, &TFRM_BACKUP_RESTORE::Button2Click);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    enterPressesButtons(this);
    // Must come after the buttons exist, because it enables them and gives one of them the focus.
    activate();
    centreOnParent(this);
}

void TFRM_BACKUP_RESTORE::activate() {
    // A backup is offered only while production is stored.
    backupAllowed_ = backupOffered(session_);
    backup_->setEnabled(backupAllowed_);
    restore_->setEnabled(mode_ == Mode::BackupAndRestore);
    // The first action offered has the focus.
    for (QPushButton *b : {backup_, restore_, exit_}) {
        if (b->isEnabled()) {
            b->setFocus();
            break;
        }
    }
}

void TFRM_BACKUP_RESTORE::startRun() {
    running_ = true;
    // Sair is disabled too. The only other way out is the window's close button, which closeEvent
    // ignores during a run.
    for (QPushButton *b : {backup_, restore_, exit_})
        b->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFRM_BACKUP_RESTORE::endRun() {
    // Pairs with the setOverrideCursor in startRun. Override cursors stack, so a missing call
    // would leave the wait cursor showing.
    QApplication::restoreOverrideCursor();
    running_ = false;
    // The buttons return to the states that activate sets, with backupAllowed_ as the run left it.
    backup_->setEnabled(backupAllowed_);
    restore_->setEnabled(mode_ == Mode::BackupAndRestore);
    exit_->setEnabled(true);
}

void TFRM_BACKUP_RESTORE::appendLine(const QString &line) {
    memo_->appendPlainText(line);
    // The service runs on this thread: let the screen repaint between
    // lines, without taking clicks or keys that would start another run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFRM_BACKUP_RESTORE::appendServiceLine(const QString &serviceLine) {
    const QString line = serviceLogLine(serviceLine);
    // Events are still processed for a dropped line, so the screen repaints through long stretches
    // of inner-step lines.
    if (line.isEmpty())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    else
        appendLine(line);
}

void TFRM_BACKUP_RESTORE::Button3Click() {
    // Ignores a click that arrives during a run or after the backup has been used up.
    if (running_ || !backupAllowed_)
        return;
    prompter_.warning(backup_text::warning());
    const QString proposed = QDir(settings_.backup()).filePath(proposedBackupName(clock_->today()));
    const QString chosen =
        prompter_.saveFile(backup_text::saveCaption(), proposed, backup_text::saveFilter());
    // Cancelling the save dialog ends the visit. tag_ stays 0 and the screen closes by reject, so
    // a forced backup reports that none was made.
    if (chosen.isEmpty()) {
        tag_ = 0;
        backupAllowed_ = false;
        backup_->setEnabled(false);
        prompter_.info(backup_text::cancelled());
        QDialog::reject();
        return;
    }
    startRun();
    const QString file = QDir::toNativeSeparators(withDefaultExtension(chosen));
    appendLine(QStringLiteral("Backup iniciado: ") + file);
    // The native-separator form is only for the log. The service receives the chosen name with the
    // default extension added.
    const BatchResult r = backupDatabase(session_, withDefaultExtension(chosen),
                                         [this](const QString &l) { appendServiceLine(l); });
    appendLine(r.done() ? QStringLiteral("Backup concluído: ") + file
                        : QStringLiteral("Backup NÃO concluído: ") + r.message);
    if (r.done())
        backupAllowed_ = false; // at most one backup a visit
    endRun();
    // On failure the screen stays open with Backup still offered, so another file can be tried.
    if (!r.done()) {
        prompter_.tell(r);
        return;
    }
    // Set before accept, so resultTag already reads 1 when exec returns.
    tag_ = 1;
    // Tried only after a completed backup. If the folder cannot be remembered, the user gets a
    // warning, but the backup still counts as done.
    const bool remembered = rememberBackupFolder(settings_);
    prompter_.tell(r);
    if (!remembered)
        prompter_.warning(backup_text::folderNotRemembered(settings_.iniPath()));
    accept();
}

void TFRM_BACKUP_RESTORE::Button2Click() {
    if (running_ || mode_ != Mode::BackupAndRestore)
        return;
    const QString chosen = prompter_.openFile(backup_text::openCaption(), settings_.backup(),
                                              backup_text::openFilter());
    // Unlike a cancelled backup, this leaves the screen open.
    if (chosen.isEmpty()) {
        // Nothing to restore from: the database is left alone.
        prompter_.info(backup_text::cancelled());
        return;
    }
    startRun();
    const QString file = QDir::toNativeSeparators(withDefaultExtension(chosen));
    appendLine(QStringLiteral("Restauração iniciada a partir de ") + file);
    RestoreOptions options;
    options.onLine = [this](const QString &l) { appendServiceLine(l); };
    // The wait cursor is lifted while the question is shown and put back before the restore goes
    // on.
    options.confirm = [this](const BackupIdentity &backup) {
        QApplication::restoreOverrideCursor();
        const bool yes = prompter_.confirm(backup_text::restoreQuestion(backup));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return yes;
    };
    // The engine disconnects, restores and reconnects in every case.
    const RestoreResult r = restoreDatabase(session_, withDefaultExtension(chosen), options);
    appendLine(restoreResultLine(r));
    // The || skips rememberBackupFolder for a cancelled restore, so the saved folder is left as it
    // was.
    const bool remembered = r.outcome == Outcome::Cancelled || rememberBackupFolder(settings_);
    // The restored database may hold no production, so Backup can be withdrawn here. A backup
    // already used stays withdrawn.
    backupAllowed_ = backupAllowed_ && backupOffered(session_);
    endRun();
    prompter_.tell(r);
    if (!remembered)
        prompter_.warning(backup_text::folderNotRemembered(settings_.iniPath()));
}

// Esc and Sair both arrive here, because Sair's connection to QDialog::reject dispatches to this
// override.
void TFRM_BACKUP_RESTORE::reject() {
    if (!running_)
        QDialog::reject();
}

// Matches reject: the window's close button does nothing during a run.
void TFRM_BACKUP_RESTORE::closeEvent(QCloseEvent *e) {
    if (running_)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void openBackupRestore(Session &session, Prompter &prompter, Settings &settings, QWidget *parent) {
    TFRM_BACKUP_RESTORE screen(session, prompter, settings,
                               TFRM_BACKUP_RESTORE::Mode::BackupAndRestore, parent);
    // Blocks until the screen closes. The screen is destroyed on return.
    screen.exec();
}

bool runForcedBackup(Session &session, Prompter &prompter, AppState &, Settings &settings,
                     QWidget *parent) {
    TFRM_BACKUP_RESTORE screen(session, prompter, settings, TFRM_BACKUP_RESTORE::Mode::BackupOnly,
                               parent);
    screen.exec();
    // True only when Button3Click completed a backup and closed the screen with accept.
    return screen.resultTag() == 1;
}

} // namespace zem
