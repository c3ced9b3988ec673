// backup FILE.GDK: copies the database into a Firebird backup file with the
// server's backup service, as the "Backup" button does.
#include "admin/backup_restore.h"
#include "command.h"
#include <QFileInfo>

namespace zem::cli {

// The file dialogs add the default extension GDK to a name typed without
// one; relative names are taken from the current folder.
QString backupFileArgument(const QString &arg) {
    QString path = QFileInfo(arg).absoluteFilePath();
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".GDK");
    return path;
}

namespace {

int backup(Context &ctx, const QStringList &argsIn) {
    QStringList args = argsIn;
    const bool verbose = takeFlag(args, QStringLiteral("--verbose"));
    if (args.size() != 1)
        return Usage;
    if (!backupOffered(ctx.session)) {
        // The screen disables "Backup" while S_PRD is empty.
        err(QStringLiteral("Backup indisponível: não há produção informada (S_PRD vazia)."));
        return Refused;
    }
    ctx.prompter.warning(backup_text::warning());
    const QString file = backupFileArgument(args.first());
    qint64 lines = 0;
    const BatchResult r = backupDatabase(ctx.session, file, [&](const QString &line) {
        if (verbose)
            out(line);
        ctx.progress.update(QStringLiteral("Backup"), ++lines, 0);
    });
    ctx.progress.finish();
    if (!r.done()) {
        err(r.message);
        return exitStatus(r.outcome);
    }
    const bool remembered = rememberBackupFolder(ctx.settings);
    ctx.prompter.tell(r);
    // The backup is complete all the same: a warning, not a failure.
    if (!remembered)
        ctx.prompter.warning(backup_text::folderNotRemembered(ctx.settings.iniPath()));
    out(QStringLiteral("Backup: ") + file);
    return Done;
}

} // namespace

ZEM_CLI_COMMAND("backup", "[--verbose] ARQUIVO.GDK", "OPEBKP", backup);

} // namespace zem::cli
