/*
 * Reads and changes the competence stored in S_CTR.CTR_MVM, which is the year text followed by the
 * month in two digits. Both public functions go through readStoredCompetence on the session's one
 * shared query. changeCompetence runs its checks in a fixed order and returns the first refusal.
 * It writes and commits only when every check passes.
 */
#include "competence_change.h"
#include "core/session.h"
#include "rules/text_helpers.h"

namespace zem {

namespace {

// Runs "SELECT * FROM S_CTR" and gives CTR_MVM of its first row; false
// when the table has no row.
bool readStoredCompetence(fb::Query &q, QString *mvm) {
    // The shared query is closed before and after use, so a caller's earlier statement cannot
    // interfere and the query is left idle.
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM S_CTR"));
    const bool found = q.first();
    if (found && mvm)
        *mvm = q.text(QStringLiteral("CTR_MVM"));
    q.close();
    return found;
}

} // namespace

CompetenceChoice readCompetenceChoice(Session &session) {
    CompetenceChoice choice;
    QString mvm;
    if (!readStoredCompetence(session.query(), &mvm))
        return choice;
    // The first four characters are the year and the next two the month. For example, "200503"
    // gives year "2005" and month 3, while "2005xx" or "200513" falls back to January.
    choice.year = mvm.left(4);
    bool ok = false;
    const int m = mvm.mid(4, 2).toInt(&ok);
    choice.month = ok && m >= 1 && m <= 12 ? m : 1;
    return choice;
}

QString composeCompetence(const QString &year, int month) {
    return year + Zeros_Esquerda(month, 2);
}

namespace {
CompetenceChangeResult refusal(bool yearAtFault, BoxKind kind, const QString &message) {
    CompetenceChangeResult r;
    r.yearAtFault = yearAtFault;
    r.end(Outcome::Refused, kind, message);
    return r;
}
} // namespace

CompetenceChangeResult changeCompetence(Session &session, const QString &year, int month) {
    if (session.exists(QStringLiteral("SELECT * FROM S_PRD")))
        return refusal(
            /*yearAtFault=*/false, BoxKind::Error,
            QStringLiteral("ATENÇÃO : Existe produção informada!\r\nRealize a exportação antes de "
                           "mudar a competência!"));
    // Only the length is checked here; that the year holds only digits is the caller's rule.
    if (year.size() < 4)
        return refusal(/*yearAtFault=*/true, BoxKind::Information,
                       QStringLiteral("O Ano deve ter 4 digitos."));
    const QString competence = composeCompetence(year, month);
    fb::Query &q = session.query();
    QString stored;
    const bool hasRow = readStoredCompetence(q, &stored);
    // The comparison is on text in composeCompetence's form: year "2005" with month 3 gives
    // "200503".
    if (hasRow && stored == competence)
        return refusal(/*yearAtFault=*/true, BoxKind::Information,
                       QStringLiteral("A Competência é a atual!"));
    q.clear();
    if (hasRow) {
        // The UPDATE has no WHERE, so every S_CTR row receives the new competence.
        q.add(QStringLiteral("UPDATE S_CTR SET CTR_MVM"));
        q.add(QStringLiteral("        = :PARAM0"));
    } else {
        q.add(QStringLiteral("INSERT INTO S_CTR (CTR_MVM)"));
        q.add(QStringLiteral("        VALUES (:PARAM0)"));
    }
    q.bind(0, competence);
    q.exec();
    q.close();
    session.commit();
    return {};
}

} // namespace zem
