/*
 * Reads the reference tables of the database once into in-memory maps and sets, then answers every
 * lookup from them without another select. load() runs one select per table through the session's
 * single query, turns each row's key columns into a TableKey with rowKey() and keeps the first row
 * of each key. The lookups rebuild the same key from their arguments with keyOf(), with the same
 * widths in the same order. A text that yields no key is simply not found. Procedure, CID,
 * municipality and code lookups return the stored value or nothing; list lookups answer yes or no.
 */
#include "rules/reference_data.h"

#include "core/session.h"
#include "rules/reference_keys.h"

namespace zem {

namespace {

// Takes the first stored byte as a Latin-1 code (the uchar cast keeps bytes above 127 from turning
// negative); an empty column gives the null QChar, code 0.
QChar oneChar(const QByteArray &raw)
{
    return raw.isEmpty() ? QChar() : QChar(char16_t(uchar(raw.at(0))));
}

// Walks every row of a select on the query.
template <typename RowFn>
void forEachRow(fb::Query &q, const QString &sql, RowFn row)
{
    // Closing first lets the shared query be reused whatever state an earlier caller left it in;
    // closing after the loop leaves it ready for the next select.
    q.close();
    q.setSql(sql);
    q.open();
    while (q.next())
        row(q);
    q.close();
}

// The key of a row; nothing when a key column is null (such a row is never
// found by an equality lookup) or wider than the key allows.
std::optional<TableKey> rowKey(const fb::Query &q, std::initializer_list<std::pair<int, int>> columnsAndWidths)
{
    KeyBuilder b;
    for (auto [col, w] : columnsAndWidths) {
        if (q.isNull(col))
            return std::nullopt;
        // Columns go into the key in list order, each at its given width; keyOf() must add the
        // same texts in the same order and widths, or equal codes would give different keys.
        b.add(q.raw(col), w);
    }
    return b.key();
}

} // namespace

std::unique_ptr<SnapshotReferenceData> SnapshotReferenceData::load(Session &session)
{
    std::unique_ptr<SnapshotReferenceData> s(new SnapshotReferenceData);
    // Every select below shares this one query and runs after the previous one has finished;
    // forEachRow closes it between them.
    fb::Query &q = session.query();

    // Where a key repeats, the first row read is kept, as a keyed select
    // would answer with it.
    forEachRow(q,
               QStringLiteral("SELECT PA_ID, PA_DOC, PA_SEXO, PA_IDADEMX, PA_IDADEMN, PA_IDEZEM, PA_QTDMAX, "
                              "PA_NHIPCN, PA_EXIGCBO FROM S_PA"),
               [&](fb::Query &r) {
                   const auto key = rowKey(r, {{0, width::PA_ID}});
                   if (!key || s->procedures_.contains(*key))
                       return;
                   // Fields follow the select's column order: column 3 is PA_IDADEMX (the maximum
                   // age) and column 4 is PA_IDADEMN (the minimum).
                   Procedure p;
                   p.doc = oneChar(r.raw(1));
                   p.sex = oneChar(r.raw(2));
                   p.ageMax = int(r.toInt(3));
                   p.ageMin = int(r.toInt(4));
                   p.idezem = oneChar(r.raw(5));
                   p.maxQuantity = r.toDouble(6);
                   p.nhipcn = oneChar(r.raw(7));
                   p.exigcbo = oneChar(r.raw(8));
                   s->procedures_.insert(*key, p);
               });

    // Each row feeds two sets: the procedure alone records that it has an occupation list at all,
    // and the pair records one allowed occupation. A row whose CBO is null still marks the list
    // but adds no allowed occupation.
    forEachRow(q, QStringLiteral("SELECT PACBO_PA, PACBO_CBO FROM S_PACBO"), [&](fb::Query &r) {
        if (const auto pa = rowKey(r, {{0, width::PA_ID}}))
            s->occupationLists_.insert(*pa);
        if (const auto pair = rowKey(r, {{0, width::PA_ID}, {1, width::PACBO_CBO}}))
            s->occupationPairs_.insert(*pair);
    });

    // Same two-set pattern as the occupation rows, here for the CIDs allowed with each procedure.
    forEachRow(q, QStringLiteral("SELECT PACID_PA, PACID_CID FROM S_PACID"), [&](fb::Query &r) {
        if (const auto pa = rowKey(r, {{0, width::PA_ID}}))
            s->cidLists_.insert(*pa);
        if (const auto pair = rowKey(r, {{0, width::PA_ID}, {1, width::PACID_CID}}))
            s->cidPairs_.insert(*pair);
    });

    forEachRow(q, QStringLiteral("SELECT CD_COD, CD_DESCR, RESTRSEXO, SUBCAT FROM S_CID"), [&](fb::Query &r) {
        const auto key = rowKey(r, {{0, width::CD_COD}});
        if (!key || s->cids_.contains(*key))
            return;
        s->cids_.insert(*key, Cid{r.text(1), oneChar(r.raw(2)), oneChar(r.raw(3))});
    });

    forEachRow(q, QStringLiteral("SELECT CODUF, CODMUNIC, NOME FROM CADMUN"), [&](fb::Query &r) {
        // Municipalities are keyed by state code and municipality code together; as elsewhere, the
        // first name read for a key wins.
        const auto key = rowKey(r, {{0, width::CODUF}, {1, width::CODMUNIC}});
        if (key && !s->municipalities_.contains(*key))
            s->municipalities_.insert(*key, r.text(2));
    });

    forEachRow(q, QStringLiteral("SELECT CDN_TB, CDN_IT, CDN_DSCR FROM S_CDN"), [&](fb::Query &r) {
        const auto key = rowKey(r, {{0, width::CDN_TB}, {1, width::CDN_IT}});
        if (key && !s->codes_.contains(*key))
            s->codes_.insert(*key, r.text(2));
    });

    // Only one value is wanted, so first() replaces forEachRow; when S_CTR has no row,
    // currentCompetence_ stays empty and currentCompetence() answers nothing.
    q.close();
    q.setSql(QStringLiteral("SELECT CTR_MVM FROM S_CTR "));
    if (q.first())
        s->currentCompetence_ = q.text(QStringLiteral("CTR_MVM"));
    q.close();

    return s;
}

namespace {

// Builds a lookup key the same way rowKey() builds a row key; when KeyBuilder gives no key, every
// lookup below treats the code as not found.
std::optional<TableKey> keyOf(QStringView a, int wa)
{
    return KeyBuilder().add(a, wa).key();
}

std::optional<TableKey> keyOf(QStringView a, int wa, QStringView b, int wb)
{
    return KeyBuilder().add(a, wa).add(b, wb).key();
}

// Returns a pointer into the map, valid only while the map is unchanged; nullptr both for a
// missing key and for a key that could not be built.
template <typename Map>
auto find(const Map &map, const std::optional<TableKey> &key) -> const typename Map::mapped_type *
{
    if (!key)
        return nullptr;
    const auto it = map.constFind(*key);
    return it == map.cend() ? nullptr : &it.value();
}

bool contains(const QSet<TableKey> &set, const std::optional<TableKey> &key)
{
    return key && set.contains(*key);
}

} // namespace

// Each procedure lookup rebuilds the key and searches procedures_ again. Nothing means the
// procedure is unknown; a known procedure whose column was empty gives the null QChar instead.
std::optional<QChar> SnapshotReferenceData::procedureDocument(QStringView pa9)
{
    const Procedure *p = find(procedures_, keyOf(pa9, width::PA_ID));
    return p ? std::optional<QChar>(p->doc) : std::nullopt;
}

std::optional<QChar> SnapshotReferenceData::procedureSex(QStringView pa9)
{
    const Procedure *p = find(procedures_, keyOf(pa9, width::PA_ID));
    return p ? std::optional<QChar>(p->sex) : std::nullopt;
}

std::optional<ReferenceData::AgeLimits> SnapshotReferenceData::procedureAgeLimits(QStringView pa9)
{
    const Procedure *p = find(procedures_, keyOf(pa9, width::PA_ID));
    // AgeLimits is filled with the maximum first, then the minimum.
    return p ? std::optional<AgeLimits>(AgeLimits{p->ageMax, p->ageMin}) : std::nullopt;
}

std::optional<ReferenceData::ConsolidatedAgeLimits>
SnapshotReferenceData::procedureConsolidatedAgeLimits(QStringView pa9)
{
    const Procedure *p = find(procedures_, keyOf(pa9, width::PA_ID));
    return p ? std::optional<ConsolidatedAgeLimits>(ConsolidatedAgeLimits{p->ageMax, p->ageMin, p->idezem})
             : std::nullopt;
}

std::optional<double> SnapshotReferenceData::procedureMaxQuantity(QStringView pa9)
{
    const Procedure *p = find(procedures_, keyOf(pa9, width::PA_ID));
    return p ? std::optional<double>(p->maxQuantity) : std::nullopt;
}

std::optional<QChar> SnapshotReferenceData::procedurePatientNhiRule(QStringView pa9)
{
    const Procedure *p = find(procedures_, keyOf(pa9, width::PA_ID));
    return p ? std::optional<QChar>(p->nhipcn) : std::nullopt;
}

std::optional<QChar> SnapshotReferenceData::procedureOccupationRule(QStringView pa9)
{
    const Procedure *p = find(procedures_, keyOf(pa9, width::PA_ID));
    return p ? std::optional<QChar>(p->exigcbo) : std::nullopt;
}

// True only when S_PACBO held a row with a usable key for the procedure; occupationAllowed() then
// says whether a given CBO is among them.
bool SnapshotReferenceData::hasOccupationList(QStringView pa9)
{
    return contains(occupationLists_, keyOf(pa9, width::PA_ID));
}

bool SnapshotReferenceData::occupationAllowed(QStringView pa9, QStringView cbo)
{
    return contains(occupationPairs_, keyOf(pa9, width::PA_ID, cbo, width::PACBO_CBO));
}

bool SnapshotReferenceData::hasCidList(QStringView pa9)
{
    return contains(cidLists_, keyOf(pa9, width::PA_ID));
}

bool SnapshotReferenceData::cidAllowed(QStringView pa9, QStringView cid)
{
    return contains(cidPairs_, keyOf(pa9, width::PA_ID, cid, width::PACID_CID));
}

std::optional<ReferenceData::Cid> SnapshotReferenceData::cid(QStringView code)
{
    const Cid *c = find(cids_, keyOf(code, width::CD_COD));
    return c ? std::optional<Cid>(*c) : std::nullopt;
}

std::optional<QString> SnapshotReferenceData::municipalityName(QStringView codUf, QStringView codMunic)
{
    const QString *n = find(municipalities_, keyOf(codUf, width::CODUF, codMunic, width::CODMUNIC));
    return n ? std::optional<QString>(*n) : std::nullopt;
}

std::optional<QString> SnapshotReferenceData::codeDescription(QStringView table, QStringView item)
{
    const QString *d = find(codes_, keyOf(table, width::CDN_TB, item, width::CDN_IT));
    return d ? std::optional<QString>(*d) : std::nullopt;
}

// Answers with the value read by load(), not with a fresh select.
std::optional<QString> SnapshotReferenceData::currentCompetence()
{
    return currentCompetence_;
}

// The pair sets are counted, not the per-procedure list sets, so these are distinct
// procedure–occupation and procedure–CID pairs.
SnapshotReferenceData::Sizes SnapshotReferenceData::sizes() const
{
    return Sizes{procedures_.size(), occupationPairs_.size(), cidPairs_.size(),
                 cids_.size(),       municipalities_.size(),  codes_.size()};
}

} // namespace zem
