#include "remittance_survey.h"
#include "core/session.h"
#include "key_filter.h"
#include "remittance_file.h"
#include <optional>

namespace zem {

namespace tr = transmission;

namespace {

QByteArrayView trimmedRight(QByteArrayView v) {
    qsizetype n = v.size();
    while (n > 0 && v[n - 1] == ' ')
        --n;
    return v.first(n);
}

BulletinKind kindOf(QByteArrayView record) {
    return tr::originOfKindLetter(tr::lineField(record, tr::LBulletinKind)) == "ZEM"
               ? BulletinKind::Consolidated
               : BulletinKind::Individualised;
}

// The key of a line as the marking compares it: column by column, trailing
// blanks ignored (the database's comparison of texts), the kind first.
struct KeyParts {
    QByteArrayView uid, cmp, nhimed, cbo, flh, seq;
};

void makeKey(QByteArray &key, BulletinKind kind, const KeyParts &p) {
    key.clear();
    key += kind == BulletinKind::Consolidated ? 'C' : 'I';
    auto add = [&](QByteArrayView v) {
        key += '\x1f';
        key += trimmedRight(v);
    };
    add(p.uid);
    add(p.cmp);
    if (kind == BulletinKind::Individualised) {
        add(p.nhimed);
        add(p.cbo);
    }
    add(p.flh);
    add(p.seq);
}

void lineKey(QByteArray &key, BulletinKind kind, QByteArrayView r) {
    makeKey(key, kind,
            {tr::lineField(r, tr::LUid), tr::lineField(r, tr::LCompetence),
             tr::lineField(r, tr::LNhiProfessional), tr::lineField(r, tr::LCbo),
             tr::lineField(r, tr::LSheet), tr::lineField(r, tr::LSequence)});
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
            makeKey(key, kind, {uid, cmp, nhimed, cbo, flh, seq});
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
    q.setSql(select + QStringLiteral(" AND PRD_UID = :uid AND PRD_CMP = :cmp"));
    for (const QByteArray &unit : k.units) {
        const qsizetype cut = unit.indexOf('\x1f');
        q.bind(0, originCode(kind));
        q.bind(1, unit.left(cut));
        q.bind(2, unit.mid(cut + 1));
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
        const BulletinKind kind = kindOf(record);
        KindSurvey &k = survey.kinds[size_t(kind)];
        lineKey(key, kind, record);
        if (seen.insert(key))
            k.keyMayRepeat = true;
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
                       quint64 fingerprint, std::array<bool, 2> *direct) {
    *direct = {false, false};
    if (survey.outsideWindow)
        return true;
    std::optional<KeyFilter> stored;
    bool lookFor[2] = {false, false}; // kinds whose lines must be looked for among stored keys
    for (BulletinKind kind : {BulletinKind::Consolidated, BulletinKind::Individualised}) {
        const KindSurvey &k = survey.of(kind);
        if (k.keyMayRepeat)
            continue;
        // Full size: the stored lines of the file's units may far outnumber
        // the file's own.
        if (!stored)
            stored.emplace();
        if (gatherStoredKeys(session, kind, k, *stored))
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
        const BulletinKind kind = kindOf(record);
        if (!lookFor[int(kind)] || found[int(kind)])
            continue;
        lineKey(key, kind, record);
        if (stored->mayContain(key))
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
