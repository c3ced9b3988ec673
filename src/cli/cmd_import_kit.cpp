// import-kit FOLDER: loads the monthly table kit from FOLDER, as the screen
// "IMPORTAR TABELAS NACIONAIS DO KIT ZEM" does, with a progress line.
#include "command.h"
#include "reference/kit_import.h"

namespace zem::cli {
namespace {

int importKit(Context &ctx, const QStringList &args) {
    if (args.size() != 1)
        return Usage;
    KitImport kit(ctx.session);
    kit.setProgress([&](const KitProgress &p) {
        ctx.progress.update(p.table, qint64(p.kitRead), qint64(p.kitRecords));
    });
    kit.setKitVersionCallback([&](const QString &v) { ctx.state.kitVersion = v; });
    const KitImport::Result r = kit.run(args[0], KitImport::currentCompetence(ctx.session));
    ctx.progress.finish();
    ctx.prompter.tell(r);
    return exitStatus(r.outcome);
}

} // namespace

ZEM_CLI_COMMAND("import-kit", "PASTA", "OPETUK", importKit);

} // namespace zem::cli
