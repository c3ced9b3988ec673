// export: the transmission file(s) of the month and their control reports,
// after the forced consistency and a backup taken to the given file; then
// S_PRD is emptied.
#include "admin/backup_restore.h"
#include "command.h"
#include "export/export_run.h"

namespace zem::cli {
namespace {

// Options are taken out of args one by one, so anything still left afterwards is an unknown word
// and the call ends with Usage.
int exportCommand(Context &ctx, const QStringList &argsIn) {
    QStringList args = argsIn;
    ExportRequest request;
    request.folder = takeOption(args, QStringLiteral("--dir"));
    request.stem = takeOption(args, QStringLiteral("--name"));
    request.pabStem = takeOption(args, QStringLiteral("--pab"));
    request.macFaecStem = takeOption(args, QStringLiteral("--mac"));
    const QString backupFile = takeOption(args, QStringLiteral("--backup"));
    request.overwrite = takeFlag(args, QStringLiteral("--overwrite"));
    // Exactly one naming mode must be chosen. With --name alone, single is true and split is
    // false, so the run goes on. With --name and --pab, or with no name at all, both flags are
    // equal and the result is Usage. split is true when either --pab or --mac is given.
    const bool single = !request.stem.isEmpty();
    const bool split = !request.pabStem.isEmpty() || !request.macFaecStem.isEmpty();
    if (!args.isEmpty() || request.folder.isEmpty() || single == split)
        return Usage;
    // Each stem that was given is checked; empty stems are skipped, so only the chosen mode's
    // names are tested.
    for (const QString &stem : {request.stem, request.pabStem, request.macFaecStem}) {
        if (!stem.isEmpty() && !isValidStem(stem)) {
            err(export_text::invalidName(stem) +
                QStringLiteral(" (até 6 letras, dígitos, \"_\" ou \"-\")"));
            return Usage;
        }
    }
    // This check comes before any hook is built, so a run without --backup returns Refused without
    // touching the database.
    if (backupFile.isEmpty()) {
        // The backup is part of every export: without its file nothing starts.
        ctx.prompter.info(export_text::backupRequired());
        ctx.prompter.info(export_text::backupCancelled());
        return Refused;
    }

    ExportHooks hooks;
    hooks.consistencyProgress = [&](qint64 done, qint64 total) {
        ctx.progress.update(QStringLiteral("Consistência"), done, total);
    };
    hooks.writeProgress = [&](qint64 done, qint64 total) {
        ctx.progress.update(QStringLiteral("Exportação"), done, total);
    };
    // The consistency progress line may still be open, so it is ended before the backup starts.
    // Backup lines are counted with a total of 0, so only the running count is shown. The backup's
    // outcome is returned to the run.
    hooks.backup = [&] {
        ctx.progress.finish();
        qint64 lines = 0;
        const BatchResult backup = backupDatabase(ctx.session, backupFile, [&](const QString &) {
            ctx.progress.update(QStringLiteral("Backup"), ++lines, 0);
        });
        ctx.progress.finish();
        if (backup.done())
            out(QStringLiteral("Backup: ") + backupFile);
        else
            err(backup.message);
        return backup.outcome;
    };
    hooks.showReport = [&](const QString &path) { out(QStringLiteral("Relatório: ") + path); };
    // A batch run never replaces a transmission file unless told to.
    hooks.confirmOverwrite = [&](const QStringList &names) {
        ctx.prompter.info(export_text::notReplaced(names, request.folder) +
                          QStringLiteral("\rPara substituí-los, use --overwrite."));
        return false;
    };

    hooks.notify = [&](BoxKind kind, const QString &text) { ctx.prompter.message(kind, text); };
    const ExportResult r = ExportRun(ctx.session, ctx.state, ctx.clock).run(request, hooks);
    // The progress line is ended before tell, so the result box starts on a line of its own.
    ctx.progress.finish();
    ctx.prompter.tell(r);
    // Written files and the line count are printed only when the outcome is Done; a partial or
    // refused run prints only its messages.
    if (r.done()) {
        for (const QString &f : r.files)
            out(QStringLiteral("Arquivo: ") + f);
        out(QStringLiteral("Linhas exportadas: %1").arg(r.linesWritten));
    }
    return exitStatus(r.outcome);
}

} // namespace

// EXPTUK is the menu entry whose right main checks before this function runs.
ZEM_CLI_COMMAND("export",
                "--dir PASTA (--name NOME | --pab NOME --mac NOME) --backup ARQUIVO.GDK "
                "[--overwrite]",
                "EXPTUK", exportCommand);

} // namespace zem::cli
