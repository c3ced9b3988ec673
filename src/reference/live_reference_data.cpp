/*
 * Answers each reference question with a keyed select on the session, run at the moment it is
 * asked, so the answer reflects the tables as they stand then. Every lookup goes through
 * openFirst, which resets the shared query, adds the SQL lines, binds the values in order and
 * moves to the first row. The caller reads that row and then closes the query. Codes wider than
 * their column are answered as not found before any select runs. A missing row gives nullopt or
 * false, never an exception raised here.
 */
#include "reference/live_reference_data.h"

#include "core/session.h"
#include "reference/table_lookups.h"
#include "rules/reference_keys.h"

#include <initializer_list>

namespace zem {

namespace {

// Runs a keyed select, built line by line, on the query and leaves it on the
// first row; false when there is none.  The caller reads the row and closes.
bool openFirst(fb::Query &q, std::initializer_list<const char16_t *> lines,
               std::initializer_list<QStringView> values) {
    // Closing and clearing first lets one shared query serve lookup after lookup, dropping
    // whatever row set and text the previous lookup left before these lines are added.
    q.close();
    q.clear();
    for (const char16_t *line : lines)
        q.add(QString::fromUtf16(line));
    // Values are bound by position in list order: the first to :parametro0, the second to
    // :parametro1. Each list must keep the order of the placeholders in its SQL.
    int pos = 0;
    for (QStringView v : values)
        q.bind(pos++, v.toString());
    return q.first();
}

// An empty column gives a null QChar instead of reading index 0 of an empty string, so an empty
// field stays distinct from one holding a space.
QChar oneChar(const QString &text) {
    return text.isEmpty() ? QChar() : text.at(0);
}

// A single-column lookup of S_PA by PA_ID: the column's first character.
std::optional<QChar> procedureChar(fb::Query &q, QStringView pa9,
                                   std::initializer_list<const char16_t *> lines) {
    // A code wider than PA_ID cannot be stored in the column, so it is answered as not found
    // without running the select.
    if (!fitsColumn(pa9, width::PA_ID))
        return std::nullopt;
    std::optional<QChar> v;
    // The select names a single column, so its value is read by position rather than by name.
    const int col = 0;
    if (openFirst(q, lines, {pa9}))
        v = oneChar(q.text(col));
    // Closed whether or not a row came back, so the shared query is never left open for the next
    // lookup.
    q.close();
    return v;
}

// Only whether the select yields a row matters; the row itself is never read.
bool exists(fb::Query &q, std::initializer_list<const char16_t *> lines,
            std::initializer_list<QStringView> values) {
    const bool found = openFirst(q, lines, values);
    q.close();
    return found;
}

} // namespace

std::optional<QChar> LiveReferenceData::procedureDocument(QStringView pa9) {
    return procedureChar(session_.query(), pa9,
                         {u"SELECT PA_DOC FROM S_PA ", u"WHERE PA_ID =:parametro0 "});
}

std::optional<QChar> LiveReferenceData::procedureSex(QStringView pa9) {
    return procedureChar(session_.query(), pa9,
                         {u"SELECT PA_SEXO FROM S_PA ", u"WHERE PA_ID =:parametro0 "});
}

std::optional<ReferenceData::AgeLimits> LiveReferenceData::procedureAgeLimits(QStringView pa9) {
    if (!fitsColumn(pa9, width::PA_ID))
        return std::nullopt;
    fb::Query &q = session_.query();
    std::optional<AgeLimits> v;
    // AgeLimits takes the maximum first and then the minimum, each read by column name.
    if (openFirst(q, {u"SELECT PA_IDADEMX, PA_IDADEMN FROM S_PA ", u"WHERE PA_ID =:parametro0 "},
                  {pa9}))
        v = AgeLimits{int(q.toInt(QStringLiteral("PA_IDADEMX"))),
                      int(q.toInt(QStringLiteral("PA_IDADEMN")))};
    q.close();
    return v;
}

std::optional<ReferenceData::ConsolidatedAgeLimits>
LiveReferenceData::procedureConsolidatedAgeLimits(QStringView pa9) {
    if (!fitsColumn(pa9, width::PA_ID))
        return std::nullopt;
    fb::Query &q = session_.query();
    std::optional<ConsolidatedAgeLimits> v;
    // The third field is the first character of PA_IDEZEM, or a null QChar when that column is
    // empty.
    if (openFirst(
            q,
            {u"SELECT PA_IDADEMX, PA_IDADEMN, PA_IDEZEM FROM S_PA ", u"WHERE PA_ID  =:parametro0 "},
            {pa9}))
        v = ConsolidatedAgeLimits{int(q.toInt(QStringLiteral("PA_IDADEMX"))),
                                  int(q.toInt(QStringLiteral("PA_IDADEMN"))),
                                  oneChar(q.text(QStringLiteral("PA_IDEZEM")))};
    q.close();
    return v;
}

std::optional<double> LiveReferenceData::procedureMaxQuantity(QStringView pa9) {
    if (!fitsColumn(pa9, width::PA_ID))
        return std::nullopt;
    fb::Query &q = session_.query();
    std::optional<double> v;
    if (openFirst(q, {u"SELECT PA_QTDMAX FROM S_PA ", u"WHERE PA_ID =:parametro0 "}, {pa9}))
        v = q.toDouble(QStringLiteral("PA_QTDMAX"));
    q.close();
    return v;
}

std::optional<QChar> LiveReferenceData::procedurePatientNhiRule(QStringView pa9) {
    return procedureChar(session_.query(), pa9,
                         {u"SELECT PA_NHIPCN  FROM S_PA ", u"WHERE PA_ID =:parametro0 "});
}

// Unlike the other procedure lookups, this one runs on the session's lookup query. Every lookup
// here closes the query it used, so neither query can hold a result that a caller is still
// walking.
std::optional<QChar> LiveReferenceData::procedureOccupationRule(QStringView pa9) {
    return procedureChar(session_.lookupQuery(), pa9,
                         {u"SELECT PA_EXIGCBO", u"FROM S_PA", u"WHERE PA_ID = :parametro0"});
}

// The width check comes first in the && chain, so an over-wide code answers false with no query
// run.
bool LiveReferenceData::hasOccupationList(QStringView pa9) {
    return fitsColumn(pa9, width::PA_ID) &&
           exists(session_.query(),
                  {u"SELECT PACBO_PA FROM S_PACBO ", u"WHERE PACBO_PA =:parametro0 "}, {pa9});
}

// Both codes must fit their columns. For a procedure that has an occupation list without this CBO,
// hasOccupationList gives true while this gives false.
bool LiveReferenceData::occupationAllowed(QStringView pa9, QStringView cbo) {
    return fitsColumn(pa9, width::PA_ID) && fitsColumn(cbo, width::PACBO_CBO) &&
           exists(session_.query(),
                  {u"SELECT PACBO_PA FROM S_PACBO ", u"WHERE PACBO_PA  =:parametro0 ",
                   u"  AND PACBO_CBO =:parametro1 "},
                  {pa9, cbo});
}

bool LiveReferenceData::hasCidList(QStringView pa9) {
    return fitsColumn(pa9, width::PA_ID) &&
           exists(session_.query(),
                  {u"SELECT PACID_CID FROM S_PACID ", u"WHERE PACID_PA    =:parametro0 "}, {pa9});
}

// Follows the same pattern as occupationAllowed, but over S_PACID with the ICD-10 code as the
// second key.
bool LiveReferenceData::cidAllowed(QStringView pa9, QStringView cid) {
    return fitsColumn(pa9, width::PA_ID) && fitsColumn(cid, width::PACID_CID) &&
           exists(session_.query(),
                  {u"SELECT PACID_CID FROM S_PACID ", u"WHERE PACID_PA    =:parametro0 ",
                   u"and   PACID_CID   =:parametro1 "},
                  {pa9, cid});
}

// CD_DESCR is selected, but only the first characters of RESTRSEXO and SUBCAT go into the result.
std::optional<ReferenceData::Cid> LiveReferenceData::cid(QStringView code) {
    if (!fitsColumn(code, width::CD_COD))
        return std::nullopt;
    fb::Query &q = session_.query();
    std::optional<Cid> v;
    if (openFirst(
            q, {u"SELECT CD_DESCR,RESTRSEXO,SUBCAT FROM S_CID ", u"WHERE CD_COD    =:parametro0 "},
            {code}))
        v = Cid{oneChar(q.text(QStringLiteral("RESTRSEXO"))),
                oneChar(q.text(QStringLiteral("SUBCAT")))};
    q.close();
    return v;
}

bool LiveReferenceData::hasMunicipality(QStringView codUf, QStringView codMunic) {
    return fitsColumn(codUf, width::CODUF) && fitsColumn(codMunic, width::CODMUNIC) &&
           exists(session_.query(),
                  {u"SELECT NOME FROM CADMUN ", u"WHERE CODUF    =:parametro0 ",
                   u"  AND CODMUNIC =:parametro1 "},
                  {codUf, codMunic});
}

// Delegates to Existe_Codigo_Tabela on the session; no width check is made here.
bool LiveReferenceData::hasCode(QStringView table, QStringView item) {
    return Existe_Codigo_Tabela(session_, table, item);
}

// S_CTR is read without a key, so the first row it yields is taken. The result is nullopt when the
// table has no row.
std::optional<QString> LiveReferenceData::currentCompetence() {
    fb::Query &q = session_.query();
    std::optional<QString> v;
    if (openFirst(q, {u"SELECT CTR_MVM FROM S_CTR "}, {}))
        v = q.text(QStringLiteral("CTR_MVM"));
    q.close();
    return v;
}

} // namespace zem
