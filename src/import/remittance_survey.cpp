#include "remittance_survey.h"
#include "core/session.h"
#include "key_filter.h"
#include "remittance_file.h"

namespace zem {

namespace tr = transmission;

namespace {

QByteArrayView trimmedRight(QByteArrayView v) {
    qsizetype n = v.size();
    while (n > 0 && v[n - 1] == ' ') --n;
    return v.first(n);
}

// The key of a line as the marking compares it: column by column, trailing
// blanks ignored (CHAR comparison), the kind first.
void appendKey(QByteArray &key, BulletinKind kind, const tr::LineValues &line) {
    key.clear();
    key += kind == BulletinKind::Consolidated ? 'C' : 'I';
    auto add = [&](tr::LineField f) {
        key += '\x1f';
        key += trimmedRight(line[f]);
    };
    add(tr::LUid);
    add(tr::LCompetence);
    if (kind == BulletinKind::Individualised) {
        add(tr::LNhiProfessional);
        add(tr::LCbo);
    }
    add(tr::LSheet);
    add(tr::LSequence);
}

} // namespace

RemittanceSurvey surveyLines(RemittanceFile &file, const QByteArray &earliest, const QByteArray &latest,
                             int maxUnits) {
    RemittanceSurvey survey;
    KeyFilter seen;
    QByteArray record, key;
    while (file.next(&record)) {
        const tr::LineValues line = tr::readLine(record);
        const QByteArray &cmp = line[tr::LCompetence];
        if (cmp > latest || cmp < earliest) survey.outsideWindow = true;
        const BulletinKind kind = tr::originOfKindLetter(line[tr::LBulletinKind]) == "ZEM"
                                      ? BulletinKind::Consolidated
                                      : BulletinKind::Individualised;
        KindSurvey &k = survey.kinds[size_t(kind)];
        appendKey(key, kind, line);
        if (seen.insert(key)) k.keyMayRepeat = true;
        if (!k.manyUnits) {
            k.units.insert(trimmedRight(line[tr::LUid]).toByteArray() + '\x1f' +
                           trimmedRight(line[tr::LCompetence]).toByteArray());
            if (k.units.size() > maxUnits) {
                k.manyUnits = true;
                k.units.clear();
            }
        }
    }
    return survey;
}

bool goesDirect(Session &session, const RemittanceSurvey &survey, BulletinKind kind) {
    const KindSurvey &k = survey.of(kind);
    if (survey.outsideWindow || k.keyMayRepeat) return false;
    fb::Query &q = session.lookupQuery();
    q.close();
    if (k.manyUnits) {
        // Too many establishments to look each up: only an S_PRD without
        // lines of the kind proves there is nothing to collide with.
        q.setSql(QStringLiteral("SELECT FIRST 1 1 FROM S_PRD WHERE PRD_ORG = :org"));
        q.bind(0, originCode(kind));
        const bool any = q.first();
        q.close();
        return !any;
    }
    // Any stored line of the kind with one of the file's establishment and
    // competence pairs might share a key with it.
    q.setSql(QStringLiteral("SELECT FIRST 1 1 FROM S_PRD WHERE PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"));
    for (const QByteArray &unit : k.units) {
        const qsizetype cut = unit.indexOf('\x1f');
        q.bind(0, originCode(kind));
        q.bind(1, unit.left(cut));
        q.bind(2, unit.mid(cut + 1));
        const bool any = q.first();
        q.close();
        if (any) return false;
    }
    return true;
}

} // namespace zem
