// consist: re-judges all stored production against the current reference
// tables, after deleting the production older than the retention window.
#include "command.h"
#include "export/consistency_run.h"

namespace zem::cli {
namespace {

int consist(Context &ctx, const QStringList &args) {
    if (!args.isEmpty())
        return Usage;
    const QString label = QStringLiteral("Consistência");
    const ConsistencyResult r =
        runConsistency(ctx.session, ctx.state.competence,
                       [&](qint64 done, qint64 total) { ctx.progress.update(label, done, total); });
    ctx.progress.finish();
    ctx.prompter.tell(r);
    out(QStringLiteral("Registros consistidos: %1 (excluídos por competência antiga: %2; com flags "
                       "alterados: %3; sem erro para exportação: %4)")
            .arg(r.records)
            .arg(r.purged)
            .arg(r.rewritten)
            .arg(r.errorFree));
    return Done;
}

} // namespace

ZEM_CLI_COMMAND("consist", "", "OPECON", consist);

} // namespace zem::cli
