/*
 * Builds the byte keys used to compare remittance lines. keyParts picks the key columns from a raw
 * record or from a line already cut, and kindOfRecord gives the bulletin kind. makeLineKey then
 * joins the kind letter and each right-trimmed column, each column prefixed by its length.
 */
#include "line_key.h"

namespace zem {

namespace tr = transmission;

QByteArrayView trimmedRight(QByteArrayView v) {
    qsizetype n = v.size();
    while (n > 0 && v[n - 1] == ' ')
        --n;
    // An all-blank column trims to an empty view.
    return v.first(n);
}

KeyParts keyParts(QByteArrayView r) {
    return {tr::lineField(r, tr::LUid),
            tr::lineField(r, tr::LCompetence),
            tr::lineField(r, tr::LNhiProfessional),
            tr::lineField(r, tr::LCbo),
            tr::lineField(r, tr::LSheet),
            tr::lineField(r, tr::LSequence)};
}

KeyParts keyParts(const tr::LineValues &line) {
    return {line[tr::LUid], line[tr::LCompetence], line[tr::LNhiProfessional],
            line[tr::LCbo], line[tr::LSheet],      line[tr::LSequence]};
}

BulletinKind kindOfRecord(QByteArrayView record) {
    // Only the origin "ZEM" counts as consolidated; any other letter is treated as individualised.
    return tr::originOfKindLetter(tr::lineField(record, tr::LBulletinKind)) == "ZEM"
               ? BulletinKind::Consolidated
               : BulletinKind::Individualised;
}

void makeLineKey(QByteArray &key, BulletinKind kind, const KeyParts &p) {
    // The key is cleared first, so one buffer can be reused across calls.
    key.clear();
    key += kind == BulletinKind::Consolidated ? 'C' : 'I';
    auto add = [&](QByteArrayView v) {
        const QByteArrayView t = trimmedRight(v);
        // The length goes in as two bytes, low byte first. For example, "AB  " trims to "AB" and
        // adds the bytes 2, 0, 'A', 'B'.
        key += char(t.size() & 0xff);
        key += char((t.size() >> 8) & 0xff);
        key += t;
    };
    add(p.uid);
    add(p.cmp);
    // Consolidated keys leave out nhimed and cbo, so those columns never tell two consolidated
    // lines apart.
    if (kind == BulletinKind::Individualised) {
        add(p.nhimed);
        add(p.cbo);
    }
    add(p.flh);
    add(p.seq);
}

} // namespace zem
