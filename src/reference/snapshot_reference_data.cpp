/*
 * Loads S_PA, S_PACBO, S_PACID, S_CID, CADMUN, S_CDN and the competence of S_CTR once, then
 * answers every reference question from memory without touching the database again. load walks
 * each table on the session's general query and fills keyed flat tables. The procedure table
 * merges S_PA columns with a flag and a code block for each of the two lists. Where a key repeats,
 * the first row read is kept, so answers match what a keyed select would give. Lookups build their
 * keys with the same widths used at load, and a code too wide for its key is simply not found.
 */
#include "reference/snapshot_reference_data.h"

#include "core/session.h"
#include "reference/code_blocks.h"
#include "reference/flat_key_table.h"
#include "rules/reference_keys.h"

#include <algorithm>

namespace zem {

namespace {

// Widens the first raw byte, taken as unsigned, to one UTF-16 unit. A column holding "M" gives
// 'M', and an empty column gives a null QChar.
QChar oneChar(const QByteArray &raw) {
    return raw.isEmpty() ? QChar() : QChar(char16_t(uchar(raw.at(0))));
}

// Walks every row of a select on the query.
template <typename RowFn> void forEachRow(fb::Query &q, const QString &sql, RowFn row) {
    // Closed before and after the walk, so each select starts clean and nothing stays open for the
    // next one.
    q.close();
    q.setSql(sql);
    q.open();
    while (q.next())
        row(q);
    q.close();
}

// The key of a row; nothing when a key column is null (such a row is never
// found by an equality lookup) or wider than the key allows.
std::optional<TableKey> rowKey(const fb::Query &q,
                               std::initializer_list<std::pair<int, int>> columnsAndWidths) {
    // Stops at the first null column. For example, a CADMUN row with a null CODUF yields no key
    // and adds no municipality.
    KeyBuilder b;
    for (auto [col, w] : columnsAndWidths) {
        if (q.isNull(col))
            return std::nullopt;
        b.add(q.raw(col), w);
    }
    return b.key();
}

// Keys asked codes the same way as loaded rows, so equal codes meet. A code wider than its column
// yields no key and therefore no match.
std::optional<TableKey> keyOf(QStringView a, int wa) {
    return KeyBuilder().add(a, wa).key();
}

std::optional<TableKey> keyOf(QStringView a, int wa, QStringView b, int wb) {
    return KeyBuilder().add(a, wa).add(b, wb).key();
}

// A missing key, as for an over-wide code, counts as not found without searching the table.
template <typename V>
const V *find(const FlatKeyTable<V> &table, const std::optional<TableKey> &key) {
    return key ? table.find(*key) : nullptr;
}

} // namespace

struct SnapshotReferenceData::Tables {
    // Everything the kit says about one procedure code, so that the many
    // procedure lookups of a line cost one search.
    struct Procedure {
        // False when the entry exists only because S_PACBO or S_PACID named the code.
        bool inSpa = false;                           // S_PA has a row (the first one read is kept)
        bool hasOccupations = false, hasCids = false; // S_PACBO, S_PACID have rows
        QChar doc, sex, idezem, nhipcn, exigcbo;
        int ageMax = 0, ageMin = 0;
        double maxQuantity = 0;
        // Set when load places the gathered codes into lists; empty blocks for procedures that no
        // list row named.
        CodeBlocks::Block occupations, cids; // PACBO_CBO, PACID_CID
    };

    FlatKeyTable<Procedure> procedures;   // PA_ID, PACBO_PA, PACID_PA
    CodeBlocks lists;                     // the procedures' occupations and ICD-10 codes
    FlatKeyTable<Cid> cids;               // CD_COD
    FlatKeyTable<NoValue> municipalities; // CODUF, CODMUNIC
    FlatKeyTable<NoValue> codes;          // CDN_TB, CDN_IT
    std::optional<QString> currentCompetence;
    // Counts gathered by load and returned as they are by sizes().
    Sizes sizes;

    // The last procedure looked up, by its code as given: the rules ask about
    // one procedure many times in a row.
    QChar lastCode[9];
    // -1 matches no code size, so the first call always searches.
    qsizetype lastCodeSize = -1;
    const Procedure *lastProcedure = nullptr;

    // Example: "030101007" asked twice. The first call searches, stores its 9 units and size 9,
    // and keeps the result. The second finds the same size and units and returns the stored
    // pointer, even a null one for an unknown code. Codes longer than 9 units are searched every
    // time and leave the cache as it was. The cache stays valid because the tables are filled only
    // by load.
    const Procedure *procedure(QStringView pa9) {
        if (pa9.size() == lastCodeSize && std::equal(pa9.begin(), pa9.end(), lastCode))
            return lastProcedure;
        const std::optional<TableKey> key = keyOf(pa9, width::PA_ID);
        const Procedure *p = key ? procedures.find(*key) : nullptr;
        if (pa9.size() <= qsizetype(std::size(lastCode))) {
            std::copy(pa9.begin(), pa9.end(), lastCode);
            lastCodeSize = pa9.size();
            lastProcedure = p;
        }
        return p;
    }

    // Drops entries made only by list rows, so the S_PA column lookups answer nothing for such
    // codes, as a select on S_PA would.
    const Procedure *procedureInSpa(QStringView pa9) {
        const Procedure *p = procedure(pa9);
        return p && p->inSpa ? p : nullptr;
    }
};

SnapshotReferenceData::SnapshotReferenceData() : t_(std::make_unique<Tables>()) {}
SnapshotReferenceData::~SnapshotReferenceData() = default;

std::unique_ptr<SnapshotReferenceData> SnapshotReferenceData::load(Session &session) {
    std::unique_ptr<SnapshotReferenceData> s(new SnapshotReferenceData);
    Tables &t = *s->t_;
    // Every select below runs in turn on the session's general query, each closing it before the
    // next opens.
    fb::Query &q = session.query();

    // Where a key repeats, the first row read is kept, as a keyed select
    // would answer with it.
    forEachRow(q,
               QStringLiteral(
                   "SELECT PA_ID, PA_DOC, PA_SEXO, PA_IDADEMX, PA_IDADEMN, PA_IDEZEM, PA_QTDMAX, "
                   "PA_NHIPCN, PA_EXIGCBO FROM S_PA"),
               [&](fb::Query &r) {
                   const auto key = rowKey(r, {{0, width::PA_ID}});
                   if (!key)
                       return;
                   // operator[] creates a fresh entry for a new code. A later S_PA row with the
                   // same code finds inSpa already set and is ignored.
                   Tables::Procedure &p = t.procedures[*key];
                   if (p.inSpa)
                       return;
                   p.inSpa = true;
                   p.doc = oneChar(r.raw(1));
                   p.sex = oneChar(r.raw(2));
                   p.ageMax = int(r.toInt(3));
                   p.ageMin = int(r.toInt(4));
                   p.idezem = oneChar(r.raw(5));
                   p.maxQuantity = r.toDouble(6);
                   p.nhipcn = oneChar(r.raw(7));
                   p.exigcbo = oneChar(r.raw(8));
                   // Counted once per distinct code, not per row, because repeated codes return
                   // earlier.
                   ++t.sizes.procedures;
               });

    // The lists, gathered per procedure and then placed.  A list row whose
    // code can match nothing still gives its procedure a list.
    struct Lists {
        std::vector<quint64> occupations, cids;
    };
    // Codes are collected per procedure first, so each procedure's whole list is handed to
    // lists.add as one vector.
    FlatKeyTable<Lists> gathered;
    // The member pointers choose which flag and which vector to fill, so one walker serves both
    // S_PACBO and S_PACID.
    auto gather = [&](const QString &sql, int codeWidth, bool Tables::Procedure::*hasList,
                      std::vector<quint64> Lists::*codes, qsizetype &rows) {
        forEachRow(q, sql, [&](fb::Query &r) {
            const auto pa = rowKey(r, {{0, width::PA_ID}});
            if (!pa)
                return;
            // The flag is set before the code is checked. A row whose code is null or too wide
            // still gives its procedure a list, and that row adds no allowed code.
            t.procedures[*pa].*hasList = true;
            if (const auto code = rowKey(r, {{1, codeWidth}}))
                (gathered[*pa].*codes).push_back(code->lo);
            // Counts every row with a usable procedure code, including rows whose list code was
            // dropped.
            ++rows;
        });
    };
    gather(QStringLiteral("SELECT PACBO_PA, PACBO_CBO FROM S_PACBO"), width::PACBO_CBO,
           &Tables::Procedure::hasOccupations, &Lists::occupations, t.sizes.occupationPairs);
    gather(QStringLiteral("SELECT PACID_PA, PACID_CID FROM S_PACID"), width::PACID_CID,
           &Tables::Procedure::hasCids, &Lists::cids, t.sizes.cidPairs);
    // Every procedure in gathered already has an entry, because gather created it through
    // operator[].
    gathered.forEachEntry([&](const TableKey &pa, Lists &l) {
        Tables::Procedure &p = t.procedures[pa];
        p.occupations = t.lists.add(std::move(l.occupations));
        p.cids = t.lists.add(std::move(l.cids));
    });
    // Called once, after the last add.
    t.lists.shrinkToFit();

    // The contains check keeps the first row of a repeated CD_COD.
    forEachRow(q, QStringLiteral("SELECT CD_COD, RESTRSEXO, SUBCAT FROM S_CID"), [&](fb::Query &r) {
        const auto key = rowKey(r, {{0, width::CD_COD}});
        if (key && !t.cids.contains(*key))
            t.cids[*key] = Cid{oneChar(r.raw(1)), oneChar(r.raw(2))};
    });
    forEachRow(q, QStringLiteral("SELECT CODUF, CODMUNIC FROM CADMUN"), [&](fb::Query &r) {
        // operator[] inserts an empty NoValue, so only presence is kept and duplicate keys
        // collapse into one entry.
        if (const auto key = rowKey(r, {{0, width::CODUF}, {1, width::CODMUNIC}}))
            t.municipalities[*key];
    });
    forEachRow(q, QStringLiteral("SELECT CDN_TB, CDN_IT FROM S_CDN"), [&](fb::Query &r) {
        if (const auto key = rowKey(r, {{0, width::CDN_TB}, {1, width::CDN_IT}}))
            t.codes[*key];
    });

    q.close();
    q.setSql(QStringLiteral("SELECT CTR_MVM FROM S_CTR "));
    // No key is involved; the first row of S_CTR gives the competence, which stays nullopt when
    // the table is empty.
    if (q.first())
        t.currentCompetence = q.text(QStringLiteral("CTR_MVM"));
    q.close();

    // These count distinct keys, while occupationPairs and cidPairs count rows read.
    t.sizes.cids = t.cids.size();
    t.sizes.municipalities = t.municipalities.size();
    t.sizes.codes = t.codes.size();
    return s;
}

std::optional<QChar> SnapshotReferenceData::procedureDocument(QStringView pa9) {
    const auto *p = t_->procedureInSpa(pa9);
    return p ? std::optional<QChar>(p->doc) : std::nullopt;
}

std::optional<QChar> SnapshotReferenceData::procedureSex(QStringView pa9) {
    const auto *p = t_->procedureInSpa(pa9);
    return p ? std::optional<QChar>(p->sex) : std::nullopt;
}

std::optional<ReferenceData::AgeLimits> SnapshotReferenceData::procedureAgeLimits(QStringView pa9) {
    const auto *p = t_->procedureInSpa(pa9);
    return p ? std::optional<AgeLimits>(AgeLimits{p->ageMax, p->ageMin}) : std::nullopt;
}

std::optional<ReferenceData::ConsolidatedAgeLimits>
SnapshotReferenceData::procedureConsolidatedAgeLimits(QStringView pa9) {
    const auto *p = t_->procedureInSpa(pa9);
    return p ? std::optional<ConsolidatedAgeLimits>(
                   ConsolidatedAgeLimits{p->ageMax, p->ageMin, p->idezem})
             : std::nullopt;
}

std::optional<double> SnapshotReferenceData::procedureMaxQuantity(QStringView pa9) {
    const auto *p = t_->procedureInSpa(pa9);
    return p ? std::optional<double>(p->maxQuantity) : std::nullopt;
}

std::optional<QChar> SnapshotReferenceData::procedurePatientNhiRule(QStringView pa9) {
    const auto *p = t_->procedureInSpa(pa9);
    return p ? std::optional<QChar>(p->nhipcn) : std::nullopt;
}

std::optional<QChar> SnapshotReferenceData::procedureOccupationRule(QStringView pa9) {
    const auto *p = t_->procedureInSpa(pa9);
    return p ? std::optional<QChar>(p->exigcbo) : std::nullopt;
}

// Uses procedure rather than procedureInSpa, so a code named only by S_PACBO still has a list, as
// the live lookup on S_PACBO would say.
bool SnapshotReferenceData::hasOccupationList(QStringView pa9) {
    const auto *p = t_->procedure(pa9);
    return p && p->hasOccupations;
}

// A CBO wider than PACBO_CBO gives no key, and the answer is false.
bool SnapshotReferenceData::occupationAllowed(QStringView pa9, QStringView cbo) {
    const auto *p = t_->procedure(pa9);
    const std::optional<TableKey> code = keyOf(cbo, width::PACBO_CBO);
    return p && code && t_->lists.contains(p->occupations, code->lo);
}

bool SnapshotReferenceData::hasCidList(QStringView pa9) {
    const auto *p = t_->procedure(pa9);
    return p && p->hasCids;
}

bool SnapshotReferenceData::cidAllowed(QStringView pa9, QStringView cid) {
    const auto *p = t_->procedure(pa9);
    const std::optional<TableKey> code = keyOf(cid, width::PACID_CID);
    return p && code && t_->lists.contains(p->cids, code->lo);
}

std::optional<ReferenceData::Cid> SnapshotReferenceData::cid(QStringView code) {
    const Cid *c = find(t_->cids, keyOf(code, width::CD_COD));
    return c ? std::optional<Cid>(*c) : std::nullopt;
}

bool SnapshotReferenceData::hasMunicipality(QStringView codUf, QStringView codMunic) {
    return find(t_->municipalities, keyOf(codUf, width::CODUF, codMunic, width::CODMUNIC)) !=
           nullptr;
}

bool SnapshotReferenceData::hasCode(QStringView table, QStringView item) {
    return find(t_->codes, keyOf(table, width::CDN_TB, item, width::CDN_IT)) != nullptr;
}

// The competence as it stood at load; later changes to S_CTR are not seen here.
std::optional<QString> SnapshotReferenceData::currentCompetence() {
    return t_->currentCompetence;
}

SnapshotReferenceData::Sizes SnapshotReferenceData::sizes() const {
    return t_->sizes;
}

} // namespace zem
