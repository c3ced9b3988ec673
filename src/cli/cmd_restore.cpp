// restore FILE.GDK: replaces the database by a Firebird backup file with the
// server's restore service, then brings it up to date as the main window
// does when the backup screen closes.  The question naming the backup's
// competence and installation is answered Yes only with --yes.
#include "admin/backup_restore.h"
#include "command.h"
#include "core/upgrades.h"
#include <QFileInfo>

namespace zem::cli {

QString backupFileArgument(const QString &arg); // cmd_backup.cpp

namespace {

int restore(Context &ctx, const QStringList &argsIn) {
    QStringList args = argsIn;
    const bool verbose = takeFlag(args, QStringLiteral("--verbose"));
    if (args.size() != 1)
        return Usage;
    const QString file = backupFileArgument(args.first());
    if (!QFileInfo::exists(file)) { // the open dialog accepts only an existing file
        err(QStringLiteral("Arquivo de backup não encontrado: ") + file);
        return Usage;
    }
    qint64 lines = 0;
    RestoreOptions options;
    options.onLine = [&](const QString &line) {
        if (verbose)
            out(line);
        ctx.progress.update(QStringLiteral("Restauração"), ++lines, 0);
    };
    // Answered Yes only with --yes.
    options.confirm = [&](const BackupIdentity &backup) {
        ctx.progress.finish();
        return ctx.prompter.confirm(backup_text::restoreQuestion(backup));
    };
    const RestoreResult r = restoreDatabase(ctx.session, file, options);
    ctx.progress.finish();
    if (r.outcome == Outcome::Cancelled) {
        ctx.prompter.tell(r);
        return exitStatus(r.outcome);
    }
    const bool remembered = rememberBackupFolder(ctx.settings);
    if (!r.done()) {
        err(r.message);
        return exitStatus(r.outcome);
    }
    ctx.prompter.tell(r);
    // The database is restored all the same: a warning, not a failure.
    if (!remembered)
        ctx.prompter.warning(backup_text::folderNotRemembered(ctx.settings.iniPath()));
    refreshFromDatabase(ctx.session, ctx.state);
    if (!Atualiza_Banco(ctx.session, ctx.prompter.notices(), ctx.state.schemaState)) {
        ctx.prompter.error(upgrade_text::programEnds());
        return Failure;
    }
    refreshFromDatabase(ctx.session, ctx.state);
    out(QStringLiteral("Banco restaurado: %1 (competência %2, estado %3)")
            .arg(ctx.dbName, ctx.state.competenceDisplay, ctx.state.schemaState));
    return Done;
}

} // namespace

ZEM_CLI_COMMAND("restore", "[--verbose] ARQUIVO.GDK", "OPEBKP", restore);

} // namespace zem::cli
