// status: the installation's state as the main window's strip shows it,
// and the production records by origin.
#include "command.h"

namespace zem::cli {
namespace {

int status(Context &ctx, const QStringList &args) {
    if (!args.isEmpty())
        return Usage;
    const AppState &s = ctx.state;
    out(QStringLiteral("Competência: %1 (%2)").arg(s.competence, s.competenceDisplay));
    out(QStringLiteral("Versão do kit: %1").arg(s.kitVersion));
    out(QStringLiteral("Gestão: %1").arg(s.managerType));
    out(QStringLiteral("Estado do banco: %1").arg(s.schemaState));
    fb::Query &q = ctx.session.query();
    // query() hands out the session's shared query object, so any earlier statement is closed
    // before this one is set.
    q.close();
    q.setSql(
        QStringLiteral("SELECT PRD_ORG, COUNT(*) FROM S_PRD GROUP BY PRD_ORG ORDER BY PRD_ORG"));
    q.open();
    qint64 total = 0;
    QStringList parts;
    while (q.next()) {
        // A NULL origin gets its own label, and text origins are trimmed before they are printed.
        const QString org = q.isNull(0) ? QStringLiteral("(sem origem)") : q.text(0).trimmed();
        parts << QStringLiteral("%1 %2").arg(org).arg(q.toInt(1));
        total += q.toInt(1);
    }
    q.close();
    // With no rows, the parenthesised breakdown is left out and the line reads "Registros de
    // produção: 0".
    out(QStringLiteral("Registros de produção: %1%2")
            .arg(total)
            .arg(parts.isEmpty() ? QString()
                                 : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')'));
    return Done;
}

} // namespace

ZEM_CLI_COMMAND("status", "", nullptr, status);

} // namespace zem::cli
