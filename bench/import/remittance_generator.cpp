#include "remittance_generator.h"
#include "rules/text_helpers.h"
#include <QFile>
#include <stdexcept>

namespace zem::bench {

void writeRemittance(const QString &path, const QString &competence, qint64 lines,
                     qint64 duplicateEvery, const std::vector<test::RemittanceLine> &resent) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the remittance");
    QList<QByteArray> competences;
    for (int back = 4; back >= 0; --back)
        competences << Soma_Meses_CMP(competence, -back).toLatin1();
    // In the export's order: origin code, unit, competence, sheet.
    const qint64 sheetsPerKind = (lines + 39) / 40;
    QByteArray previousSeq;
    auto lineAt = [&](qint64 i) {
        const qint64 sheet = i / 20;
        const bool individualised = sheet < sheetsPerKind;               // 'ZEI' sorts before 'ZEM'
        const qint64 n = individualised ? sheet : sheet - sheetsPerKind; // sheet of its kind
        test::RemittanceLine l =
            individualised ? test::individualised({}, {}) : test::RemittanceLine{};
        // Units, then competences, then sheet numbers: together they never repeat.
        const qint64 perUnit = (sheetsPerKind + 59) / 60;
        l.uid = Zeros_Esquerda(1000000 + n / perUnit, 7).toLatin1();
        l.cmp = competences.at(int(n % perUnit * competences.size() / perUnit));
        l.flh = Zeros_Esquerda(n % perUnit % 999 + 1, 3).toLatin1();
        l.seq = Zeros_Esquerda(i % 20 + 1, 2).toLatin1();
        if (duplicateEvery > 0 && i % 20 > 0 && i % duplicateEvery == 0)
            l.seq = previousSeq;
        previousSeq = l.seq;
        l.qt = QByteArray::number(1 + i % 7);
        if (individualised) {
            l.nhimed = "1" + Zeros_Esquerda(n % 1000, 14).toLatin1();
            l.nmpac = "PACIENTE DE TESTE " + QByteArray::number(i);
        }
        return l;
    };
    // Like the export: a counting pass first, so the header carries the
    // counts and the control field, then the lines.
    ExportCounters counters;
    for (qint64 i = 0; i < lines; ++i)
        test::countLine(counters, lineAt(i));
    for (const test::RemittanceLine &l : resent)
        test::countLine(counters, l);
    file.write(test::headerRecord(competence.toLatin1(), counters));
    previousSeq.clear();
    for (qint64 i = 0; i < lines; ++i)
        file.write(test::lineRecord(lineAt(i)));
    for (const test::RemittanceLine &l : resent)
        file.write(test::lineRecord(l));
    if (!file.flush())
        throw std::runtime_error("cannot write the remittance");
}

} // namespace zem::bench
