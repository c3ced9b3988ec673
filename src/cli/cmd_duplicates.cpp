// duplicates [--save]: the duplicate review.  Lists the keys held back in
// the staging table; --save stores every staged line that is not a
// duplicate (both kinds) and empties the staging table.
#include "command.h"
#include "import/duplicate_review.h"

namespace zem::cli {
namespace {

int duplicates(Context &ctx, const QStringList &argsIn) {
    QStringList args = argsIn;
    const bool save = takeFlag(args, QStringLiteral("--save"));
    if (!args.isEmpty())
        return Usage;
    if (save) {
        // "&Gravar" is enabled only while some key is held back.
        const bool held = stagingHasLines(ctx.session) &&
                          (!duplicateGroups(ctx.session, BulletinKind::Consolidated).empty() ||
                           !duplicateGroups(ctx.session, BulletinKind::Individualised).empty());
        if (!held) {
            err(QStringLiteral("Não há itens duplicados pendentes de gravação."));
            return Refused;
        }
        ctx.prompter.tell(saveNonDuplicates(ctx.session));
    }
    out(QStringLiteral("Lista de Items Duplicados na Iportação"));
    for (const QString &line : reviewListing(ctx.session))
        out(line);
    return Done;
}

} // namespace

ZEM_CLI_COMMAND("duplicates", "[--save]", "IMPDUP", duplicates);

} // namespace zem::cli
