// competence AAAAMM: sets the current competence, as "&Grava" of the
// competence screen does (refused while production is stored).
#include "admin/competence_change.h"
#include "command.h"

namespace zem::cli {
namespace {

int competence(Context &ctx, const QStringList &args) {
    if (args.size() != 1)
        return Usage;
    const QString value = args.first();
    // The year field takes up to 4 digits and the month comes from a list:
    // the last two digits are the month, what comes before them the year.
    bool digits = value.size() >= 3 && value.size() <= 6;
    for (QChar c : value)
        digits = digits && c.isDigit();
    const int month = digits ? value.right(2).toInt() : 0;
    if (month < 1 || month > 12) {
        err(QStringLiteral("Competência inválida: %1 (AAAAMM, mês de 01 a 12)").arg(value));
        return Usage;
    }
    const QString year = value.left(value.size() - 2);
    const CompetenceChangeResult r = changeCompetence(ctx.session, year, month);
    ctx.prompter.tell(r);
    if (!r.done())
        return exitStatus(r.outcome);
    const QString stored = composeCompetence(year, month);
    out(QStringLiteral("Competência: %1 (%2)").arg(stored, competenceDisplay(stored)));
    return Done;
}

} // namespace

ZEM_CLI_COMMAND("competence", "AAAAMM", "OPECMP", competence);

} // namespace zem::cli
