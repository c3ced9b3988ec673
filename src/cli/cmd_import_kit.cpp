// import-kit FOLDER: loads the monthly table kit from FOLDER, as the screen
// "IMPORTAR TABELAS NACIONAIS DO KIT ZEM" does, with a progress line.
#include "command.h"
#include "reference/kit_import.h"

namespace zem::cli {
namespace {

int importKit(Context &ctx, const QStringList &args) {
    if (args.size() != 1)
        return Usage;
    ImportaKit kit(ctx.session);
    kit.setProgresso([&](const KitProgress &p) {
        ctx.progress.update(p.tabela, qint64(p.lidosKit), qint64(p.totalKit));
    });
    kit.setVersaoKit([&](const QString &v) { ctx.state.kitVersion = v; });
    const ImportaKit::Resultado r = kit.executa(args[0], ImportaKit::competenciaAtual(ctx.session));
    ctx.progress.finish();
    switch (r.estado) {
    case ImportaKit::Estado::Concluida:
        ctx.prompter.info(kit_import_text::done());
        return Done;
    case ImportaKit::Estado::SemCompetencia:
    case ImportaKit::Estado::ArquivoFaltando:
        ctx.prompter.error(r.mensagem);
        return Refused;
    case ImportaKit::Estado::Falhou:
        break;
    }
    ctx.prompter.error(r.mensagem);
    return Failure;
}

} // namespace

ZEM_CLI_COMMAND("import-kit", "PASTA", "OPETUK", importKit);

} // namespace zem::cli
