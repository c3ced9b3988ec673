#include "remittance_survey.h"
#include "core/session.h"
#include "key_filter.h"
#include "line_key.h"
#include "remittance_file.h"
#include <algorithm>
#include <optional>
#include <vector>

namespace zem {

namespace tr = transmission;

namespace {

void lineKey(QByteArray &key, BulletinKind kind, QByteArrayView r) {
    makeLineKey(key, kind, keyParts(r));
}

// Adds to the filter the keys of the kind's stored lines that share an
// establishment and competence with the file (every stored line of the
// kind when the file has too many to look up); false when there is none.
bool gatherStoredKeys(Session &session, BulletinKind kind, const KindSurvey &k, KeyFilter &stored) {
    fb::Query &q = session.lookupQuery();
    q.close();
    const QString select =
        QStringLiteral("SELECT PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH, PRD_SEQ "
                       "FROM S_PRD WHERE PRD_ORG = :org");
    bool any = false;
    QByteArray key;
    auto drain = [&] {
        q.open();
        while (q.next()) {
            any = true;
            const QByteArray uid = q.raw(0), cmp = q.raw(1), nhimed = q.raw(2), cbo = q.raw(3),
                             flh = q.raw(4), seq = q.raw(5);
            makeLineKey(key, kind, {uid, cmp, nhimed, cbo, flh, seq});
            stored.insert(key);
        }
        q.close();
    };
    if (k.manyUnits) {
        q.setSql(select);
        q.bind(0, originCode(kind));
        drain();
        return any;
    }
    // Many units to a statement (through a server, one round trip each),
    // each unit its own indexed lookup; the last statement repeats its
    // last unit to fill its places.
    constexpr int kUnitsPerLookup = 64;
    QStringList units;
    for (int i = 0; i < std::min<qsizetype>(kUnitsPerLookup, k.units.size()); ++i)
        units
            << QStringLiteral("(PRD_ORG = :org AND PRD_UID = :uid%1 AND PRD_CMP = :cmp%1)").arg(i);
    if (units.isEmpty())
        return false;
    q.setSql(select.left(select.indexOf(QLatin1String(" WHERE"))) + QStringLiteral(" WHERE ") +
             units.join(QStringLiteral(" OR ")));
    const std::vector<QByteArray> all(k.units.begin(), k.units.end());
    for (size_t first = 0; first < all.size(); first += size_t(units.size())) {
        q.bind(QStringLiteral("org"), originCode(kind));
        for (int i = 0; i < units.size(); ++i) {
            const QByteArray &unit = all[std::min(first + size_t(i), all.size() - 1)];
            const qsizetype cut = unit.indexOf('\x1f');
            q.bind(QStringLiteral("uid%1").arg(i), unit.left(cut));
            q.bind(QStringLiteral("cmp%1").arg(i), unit.mid(cut + 1));
        }
        drain();
    }
    return any;
}

} // namespace

RemittanceSurvey surveyLines(RemittanceFile &file, const QByteArray &earliest,
                             const QByteArray &latest, int maxUnits) {
    RemittanceSurvey survey;
    KeyFilter seen(KeyFilter::log2BitsFor(file.lineCount()));
    QByteArray record, key, unit, lastUnit[2];
    while (file.next(&record)) {
        survey.tally.add(record);
        const QByteArrayView cmp = tr::lineField(record, tr::LCompetence);
        if (cmp > latest || cmp < earliest)
            survey.outsideWindow = true;
        const BulletinKind kind = kindOfRecord(record);
        KindSurvey &k = survey.kinds[size_t(kind)];
        lineKey(key, kind, record);
        if (seen.insert(key)) {
            k.keyMayRepeat = true;
            k.repeated.insert(key, false);
        }
        unit.clear();
        unit += trimmedRight(tr::lineField(record, tr::LUid));
        unit += '\x1f';
        unit += trimmedRight(cmp);
        // Lines come grouped by establishment and competence: most repeat
        // the pair of the line before.
        if (!k.manyUnits && unit != lastUnit[size_t(kind)]) {
            lastUnit[size_t(kind)] = unit;
            k.units.insert(unit);
            if (k.units.size() > maxUnits) {
                k.manyUnits = true;
                k.units.clear();
            }
        }
    }
    return survey;
}

bool chooseDirectKinds(Session &session, RemittanceFile &file, const RemittanceSurvey &survey,
                       quint64 fingerprint, std::array<bool, 2> *direct, StoredKeys *storedKeys) {
    *direct = {false, false};
    if (survey.outsideWindow)
        return true;
    StoredKeys local;
    StoredKeys &stored = storedKeys ? *storedKeys : local;
    bool lookFor[2] = {false, false}; // kinds whose lines must be looked for among stored keys
    for (BulletinKind kind : {BulletinKind::Consolidated, BulletinKind::Individualised}) {
        const KindSurvey &k = survey.of(kind);
        // A kind with repeated keys is staged whatever is stored; its
        // stored keys are only wanted by whoever marks its lines.
        if (k.keyMayRepeat && !storedKeys)
            continue;
        // Full size: the stored lines of the file's units may far outnumber
        // the file's own.
        if (!stored.filter)
            stored.filter.emplace();
        stored.any[size_t(kind)] = gatherStoredKeys(session, kind, k, *stored.filter);
        if (k.keyMayRepeat)
            continue;
        if (stored.any[size_t(kind)])
            lookFor[int(kind)] = true;
        else
            (*direct)[size_t(kind)] = true;
    }
    if (!lookFor[0] && !lookFor[1])
        return true;

    QByteArray record, key;
    if (!file.rewind() || !file.next(&record))
        return false; // the header
    bool found[2] = {false, false};
    while (file.next(&record)) {
        const BulletinKind kind = kindOfRecord(record);
        if (!lookFor[int(kind)] || found[int(kind)])
            continue;
        lineKey(key, kind, record);
        if (stored.filter->mayContain(key))
            found[int(kind)] = true;
    }
    if (file.failed() || file.fingerprint() != fingerprint)
        return false;
    for (int kind = 0; kind < 2; ++kind)
        if (lookFor[kind] && !found[kind])
            (*direct)[size_t(kind)] = true;
    return true;
}

} // namespace zem
