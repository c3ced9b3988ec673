/*
 * Decides each staged line's inside and outside duplicate marks. A per-kind hash of the survey's
 * repeated keys records which of those keys have already been staged, and one prepared S_PRD
 * lookup per kind confirms keys the stored-key filter may contain. judge must be called for a line
 * before staged, which then marks that line's key as met.
 */
#include "duplicate_marks.h"
#include "core/production_table.h"
#include "core/session.h"
#include "line_key.h"

namespace zem {

namespace tr = transmission;

namespace {

// A key column and the line field it is compared with; its type in
// S_PRD_TEMP comes from the description of the table.
struct KeyColumn {
    const char *name;
    tr::LineField field;
};

constexpr KeyColumn kConsolidatedKey[] = {
    {"PRD_UID", tr::LUid},
    {"PRD_CMP", tr::LCompetence},
    {"PRD_FLH", tr::LSheet},
    {"PRD_SEQ", tr::LSequence},
};
constexpr KeyColumn kIndividualisedKey[] = {
    {"PRD_UID", tr::LUid}, {"PRD_CMP", tr::LCompetence}, {"PRD_NHIMED", tr::LNhiProfessional},
    {"PRD_CBO", tr::LCbo}, {"PRD_FLH", tr::LSheet},      {"PRD_SEQ", tr::LSequence},
};

// Builds the lookup with 2N parameters: K0 to K(N-1) compare the columns one by one, and KN to
// K(2N-1) are cast to the staging types and joined with ||. With the four consolidated columns
// that is K0 to K3, then K4 to K7.
template <size_t N> QString storedLookup(const char *org, const KeyColumn (&key)[N]) {
    // Each column equal, and the columns joined into one text equal to the
    // staged line's joined as its S_PRD_TEMP columns would hold them.
    QString sql = QStringLiteral("SELECT FIRST 1 1 FROM S_PRD P WHERE P.PRD_ORG = '%1'")
                      .arg(QLatin1String(org));
    QStringList stored, staged;
    int param = 0;
    for (const KeyColumn &c : key) {
        sql += QStringLiteral(" AND P.%1 = :K%2").arg(QLatin1String(c.name)).arg(param++);
        stored << QStringLiteral("P.") + QLatin1String(c.name);
    }
    for (const KeyColumn &c : key)
        staged << QStringLiteral("CAST(:K%1 AS %2)")
                      .arg(param++)
                      .arg(QLatin1String(productionColumn(c.name).stagingType));
    return sql + QStringLiteral(" AND ") + stored.join(QStringLiteral(" || ")) +
           QStringLiteral(" = ") + staged.join(QStringLiteral(" || "));
}

// Binds the key twice, in the order storedLookup numbered its parameters, so the positions run
// from 0 to 2N-1.
template <size_t N>
void bindKey(fb::Query &q, const KeyColumn (&key)[N], const tr::LineValues &line) {
    int pos = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const KeyColumn &c : key)
            q.bind(pos++, line[c.field]);
}

} // namespace

DuplicateMarker::DuplicateMarker(Session &session, RemittanceSurvey &survey, StoredKeys stored)
    : repeated_{std::move(survey.kinds[size_t(BulletinKind::Consolidated)].repeated),
                std::move(survey.kinds[size_t(BulletinKind::Individualised)].repeated)},
      stored_(std::move(stored)), lookup_{fb::Query(session.db()), fb::Query(session.db())} {
    lookup_[size_t(BulletinKind::Consolidated)].setSql(storedLookup("ZEM", kConsolidatedKey));
    lookup_[size_t(BulletinKind::Individualised)].setSql(storedLookup("ZEI", kIndividualisedKey));
}

LineMarks DuplicateMarker::judge(BulletinKind kind, const tr::LineValues &line) {
    makeLineKey(key_, kind, keyParts(line));
    LineMarks marks;
    lastMet_ = nullptr;
    const auto repeated = repeated_[size_t(kind)].find(key_);
    if (repeated != repeated_[size_t(kind)].end()) {
        // A repeated key's value is its inside mark: false until a line with that key is staged.
        // In that case the entry is kept in lastMet_ for staged() to set.
        marks.inside = *repeated;
        if (!marks.inside)
            lastMet_ = &*repeated;
    }
    // S_PRD is queried only when the kind has stored keys and the filter may contain this key, so
    // most lines never reach the database.
    marks.outside =
        stored_.any[size_t(kind)] && stored_.filter->mayContain(key_) && stored(kind, line);
    return marks;
}

void DuplicateMarker::staged() {
    if (lastMet_)
        *lastMet_ = true;
    lastMet_ = nullptr;
}

bool DuplicateMarker::stored(BulletinKind kind, const tr::LineValues &line) {
    fb::Query &q = lookup_[size_t(kind)];
    if (kind == BulletinKind::Consolidated)
        bindKey(q, kConsolidatedKey, line);
    else
        bindKey(q, kIndividualisedKey, line);
    const bool found = q.first();
    // Closing after each check lets the same prepared query be bound again for the next line.
    q.close();
    return found;
}

} // namespace zem
