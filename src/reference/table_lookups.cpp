/*
 * Looks up single rows in CADMUN, S_CDN and S_CTR, one statement per call, on the queries the
 * Session lends out. Each call closes the query before and after using it, so none leaves an open
 * cursor for the next caller of the same query.
 */
#include "reference/table_lookups.h"

#include "core/session.h"
#include "rules/reference_keys.h"
#include "rules/text_helpers.h"

namespace zem {

QString Nome_Municipio(Session &session, QStringView code) {
    fb::Query &q = session.lookupQuery();
    q.close();
    q.clear();
    q.add(QStringLiteral("Select *"));
    q.add(QStringLiteral("From  CADMUN"));
    q.add(QStringLiteral("Where CODUF = :parametro0"));
    q.add(QStringLiteral("and   CODMUNIC = :parametro1"));
    // The code is split by position: "123456" binds CODUF "12" and CODMUNIC "3456"; a shorter code
    // just gives shorter parameters.
    q.bind(0, code.mid(0, 2).toString());
    q.bind(1, code.mid(2, 4).toString());
    const bool found = q.first();
    // NOME is read before the query is closed, since the row is gone afterwards.
    const QString name = found ? q.text(QStringLiteral("NOME")) : QString();
    q.close();
    return found ? name : QStringLiteral("Não Encontrado");
}

bool Existe_Codigo_Tabela(Session &session, QStringView table, QStringView item) {
    // A value wider than its column is in no row (and would be refused by the
    // server rather than compared).
    if (!fitsColumn(table, 2) || !fitsColumn(item, 8))
        return false;
    fb::Query &q = session.lookupQuery();
    q.close();
    q.clear();
    q.add(QStringLiteral("Select CDN_DSCR"));
    q.add(QStringLiteral("From S_CDN"));
    q.add(QStringLiteral("Where CDN_TB = :parametro0"));
    q.add(QStringLiteral("and   CDN_IT = :parametro1"));
    q.bind(0, table.toString());
    q.bind(1, item.toString());
    const bool found = q.first();
    // Only whether a row exists matters, so CDN_DSCR is never read.
    q.close();
    q.clear();
    return found;
}

QString Mes_Abreviado_CMP(Session &session) {
    fb::Query &q = session.query();
    q.close();
    // setSql replaces the whole statement text, so no clear() is needed here as it is with add().
    q.setSql(QStringLiteral("SELECT CTR_MVM FROM S_CTR "));
    // Only the first S_CTR row is used.
    const bool found = q.first();
    const QString competence = found ? q.text(QStringLiteral("CTR_MVM")) : QString();
    q.close();
    return found ? monthAbbreviation(competence) : QStringLiteral("???");
}

} // namespace zem
