/*
 * Builds remittance bytes for the import tests, in the layout the transmission code writes. Each
 * RemittanceLine becomes a line record by copying its fields into their transmission slots, and is
 * also fed into ExportCounters by countLine; headerRecord then writes those counters into the
 * header. remittance runs both passes over the same lines, counting first because the header comes
 * first yet carries the totals of the lines after it. writeFile puts the bytes on disk, and
 * appendRowAsLine writes a stored S_PRD row in the same way.
 */
#include "remittance_writer.h"
#include "platform/fb/query.h"
#include "transmission/transmission_layout.h"
#include <QFile>
#include <stdexcept>

namespace zem::test {

namespace tr = transmission;

RemittanceLine individualised(const QByteArray &flh, const QByteArray &seq,
                              const QByteArray &nhimed) {
    RemittanceLine l;
    l.org = "ZEI";
    l.nhimed = nhimed;
    l.flh = flh;
    l.seq = seq;
    l.dtaten = "20240510";
    l.nhipac = "800000000000001";
    l.sexo = "F";
    l.ibge = "355030";
    l.cid = "A09";
    l.caten = "1";
    l.nmpac = "MARIA DA SILVA";
    l.dtnasc = "19900101";
    l.raca = "99";
    return l;
}

QByteArray lineRecord(const RemittanceLine &l) {
    tr::LineValues v;
    v[tr::LUid] = l.uid;
    v[tr::LCompetence] = l.cmp;
    v[tr::LNhiProfessional] = l.nhimed;
    v[tr::LCbo] = l.cbo;
    v[tr::LAttendanceDate] = l.dtaten;
    v[tr::LSheet] = l.flh;
    v[tr::LSequence] = l.seq;
    v[tr::LProcedure] = l.pa;
    v[tr::LNhiPatient] = l.nhipac;
    v[tr::LSex] = l.sexo;
    v[tr::LMunicipality] = l.ibge;
    v[tr::LCid] = l.cid;
    v[tr::LAge] = l.idade;
    v[tr::LQuantity] = l.qt;
    v[tr::LCharacter] = l.caten;
    v[tr::LAuthorisation] = l.naut;
    v[tr::LPatientName] = l.nmpac;
    v[tr::LBirthDate] = l.dtnasc;
    // The kind has no field of its own: it is the single letter bulletinKindLetter gives for the
    // origin, so changing org also changes the kind.
    v[tr::LBulletinKind] = QByteArray(1, tr::bulletinKindLetter(l.org));
    v[tr::LRace] = l.raca;
    v[tr::LEthnicity] = l.etnia;
    QByteArray out;
    tr::appendLine(out, v);
    return out;
}

void countLine(ExportCounters &counters, const RemittanceLine &l) {
    qint64 quantity = 0;
    // A quantity that does not parse counts as zero, whatever quantityValue left in it, while
    // lineRecord still writes the text as given.
    if (!tr::quantityValue(l.qt, &quantity))
        quantity = 0;
    counters.add(l.org, l.uid, l.cmp, l.flh, quantity, l.pa);
}

QByteArray headerRecord(const QByteArray &competence, const ExportCounters &counters) {
    tr::HeaderValues h;
    h[tr::HCompetence] = competence;
    h[tr::HRecordCount] = QByteArray::number(counters.recordCount());
    h[tr::HBulletinCount] = QByteArray::number(counters.bulletins());
    h[tr::HControlField] = QByteArray::number(counters.controlField());
    h[tr::HName] = "SECRETARIA MUNICIPAL";
    h[tr::HAcronym] = "SMS";
    h[tr::HCgc] = "12345678000190";
    h[tr::HDestination] = "SECRETARIA ESTADUAL";
    h[tr::HManagerType] = "M";
    h[tr::HVersion] = "01.27";
    QByteArray out;
    tr::appendHeader(out, h);
    return out;
}

QByteArray remittance(const QByteArray &competence, const std::vector<RemittanceLine> &lines) {
    ExportCounters counters;
    for (const RemittanceLine &l : lines)
        countLine(counters, l);
    QByteArray out = headerRecord(competence, counters);
    for (const RemittanceLine &l : lines)
        out += lineRecord(l);
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void appendRowAsLine(QByteArray &out, const fb::Query &q) {
    tr::LineValues v;
    // Only layout fields whose names start with PRD_ are copied as raw column bytes; the quantity
    // and bulletin kind are then set below, replacing whatever the loop put there.
    for (int f = 0; f < tr::LineFieldCount; ++f) {
        const QString col = QString::fromLatin1(tr::kLine[f].name);
        if (col.startsWith(QStringLiteral("PRD_")))
            v[f] = q.raw(col);
    }
    // The quantity is rewritten from the integer value of PRD_QT_P, so the record holds that
    // number's plain decimal text rather than the column's raw bytes.
    v[tr::LQuantity] = QByteArray::number(q.toInt(QStringLiteral("PRD_QT_P")));
    v[tr::LBulletinKind] = QByteArray(1, tr::bulletinKindLetter(q.raw(QStringLiteral("PRD_ORG"))));
    tr::appendLine(out, v);
}

} // namespace zem::test
