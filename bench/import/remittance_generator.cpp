/*
 * Builds a synthetic remittance from a line index, so a given index always yields the same line
 * and the file can be produced twice without being held in memory. writeRemittance generates each
 * line with the lambda lineAt. It runs lineAt once over all indexes to fill the header's counters
 * and again to write the lines. The resent lines follow the generated ones. addFault changes a
 * chosen subset of lines by applying one mutator from a fault table: one table for lines whose org
 * is "ZEI" and another for the rest.
 */
#include "remittance_generator.h"
#include "rules/text_helpers.h"
#include <QFile>
#include <stdexcept>

namespace zem::bench {

namespace {

using Fault = void (*)(test::RemittanceLine &);

// Keeps the first nine characters and sets the tenth to "2" if it was '1', otherwise to "1", so
// the result always differs from the given code in its last character.
QByteArray wrongCheckDigit(const QByteArray &pa) {
    return pa.left(9) + (pa.endsWith('1') ? "2" : "1");
}

// One fault each; the line's own values otherwise kept.
const Fault kConsolidatedFaults[] = {
    [](test::RemittanceLine &l) { l.pa = wrongCheckDigit(l.pa); },
    [](test::RemittanceLine &l) { l.pa = "0999999990"; },
    [](test::RemittanceLine &l) { l.pa = l.pa.left(6) + "0000"; },
    [](test::RemittanceLine &l) { l.qt = "0"; },
    [](test::RemittanceLine &l) { l.cbo = "999999"; },
    [](test::RemittanceLine &l) { l.idade = "130"; },
};

// The individualised lines have 26 fault kinds and the consolidated ones 6. A faulty line's
// ordinal among the faulty lines picks the kind modulo the table's size, so successive faulty
// lines take successive kinds.
const Fault kIndividualisedFaults[] = {
    [](test::RemittanceLine &l) { l.pa = wrongCheckDigit(l.pa); },
    [](test::RemittanceLine &l) { l.pa = "0999999990"; },
    [](test::RemittanceLine &l) { l.pa = l.pa.left(6) + "0000"; },
    [](test::RemittanceLine &l) { l.pa = "0801010010"; },
    [](test::RemittanceLine &l) { l.sexo = l.sexo == "F" ? "M" : "F"; },
    [](test::RemittanceLine &l) { l.cbo = "999999"; },
    [](test::RemittanceLine &l) { l.dtnasc = "19000615"; },
    [](test::RemittanceLine &l) { l.qt = "0"; },
    [](test::RemittanceLine &l) { l.qt = "9999"; },
    [](test::RemittanceLine &l) { l.dtnasc = "19991340"; },
    [](test::RemittanceLine &l) { l.dtnasc = l.cmp + "28"; },
    [](test::RemittanceLine &l) { l.dtaten = "20991210"; },
    [](test::RemittanceLine &l) { l.dtaten = l.cmp + "32"; },
    [](test::RemittanceLine &l) { l.dtaten = "20070915"; },
    [](test::RemittanceLine &l) { l.dtaten.clear(); },
    [](test::RemittanceLine &l) { l.nhipac = "800000000000002"; },
    [](test::RemittanceLine &l) { l.raca = "07"; },
    [](test::RemittanceLine &l) { l.raca = "05"; },
    [](test::RemittanceLine &l) { l.etnia = "0001"; },
    [](test::RemittanceLine &l) {
        // This fault sets two fields as one kind, so it counts once in the rotation.
        l.raca = "05";
        l.etnia = "X999";
    },
    [](test::RemittanceLine &l) { l.nhimed = l.nhimed.left(14) + "X"; },
    [](test::RemittanceLine &l) { l.ibge = "999999"; },
    [](test::RemittanceLine &l) { l.ibge.clear(); },
    [](test::RemittanceLine &l) { l.cid = "U999"; },
    [](test::RemittanceLine &l) { l.cid.clear(); },
    [](test::RemittanceLine &l) { l.caten = "09"; },
};

// Line i carries a fault when the share's running count steps up at it:
// the faulty lines are spread evenly, and the same on every pass.
void addFault(test::RemittanceLine &l, qint64 i, double share) {
    // This is the number of faulty lines before i and up to and including i. With share 0.25, i =
    // 3 gives 0 and 1, so the line is faulty. i = 4 gives 1 and 1, so it is not. That makes every
    // fourth line faulty, and `before` is the faulty line's ordinal.
    const auto before = qint64(double(i) * share), upTo = qint64(double(i + 1) * share);
    if (upTo == before)
        return;
    // The table is chosen by the line's org field, which the caller has already filled in.
    if (l.org == "ZEI")
        kIndividualisedFaults[size_t(before) % std::size(kIndividualisedFaults)](l);
    else
        kConsolidatedFaults[size_t(before) % std::size(kConsolidatedFaults)](l);
}

} // namespace

void writeRemittance(const QString &path, const QString &competence, qint64 lines,
                     qint64 duplicateEvery, const std::vector<test::RemittanceLine> &resent,
                     double faultShare) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the remittance");
    // The five competences run from four months before the given one up to the given one, oldest
    // first.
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
        // Each kind has at most about 60 units, each holding perUnit sheets. With sheetsPerKind
        // 300, perUnit is 5, and n = 7 goes to unit 1000001.
        l.uid = Zeros_Esquerda(1000000 + n / perUnit, 7).toLatin1();
        // This evaluates left to right as (n % perUnit) * 5 / perUnit, which spreads a unit's
        // sheets evenly over the five competences. For n = 7 and perUnit = 5 it gives index 2.
        l.cmp = competences.at(int(n % perUnit * competences.size() / perUnit));
        // Sheet numbers within a unit wrap modulo 999, so they stay between 001 and 999.
        l.flh = Zeros_Esquerda(n % perUnit % 999 + 1, 3).toLatin1();
        l.seq = Zeros_Esquerda(i % 20 + 1, 2).toLatin1();
        if (duplicateEvery > 0 && i % 20 > 0 && i % duplicateEvery == 0)
            l.seq = previousSeq;
        // This stores the sequence after any copy, so the next line compares with what was
        // actually written.
        previousSeq = l.seq;
        l.qt = QByteArray::number(1 + i % 7);
        if (individualised) {
            l.nhimed = "1" + Zeros_Esquerda(n % 1000, 14).toLatin1();
            l.nmpac = "PACIENTE DE TESTE " + QByteArray::number(i);
        }
        // Faults come last, so mutators that read cmp, pa or sexo see the line's final values.
        if (faultShare > 0)
            addFault(l, i, faultShare);
        return l;
    };
    // Like the export: a counting pass first, so the header carries the
    // counts and the control field, then the lines.
    ExportCounters counters;
    for (qint64 i = 0; i < lines; ++i)
        test::countLine(counters, lineAt(i));
    for (const test::RemittanceLine &l : resent)
        test::countLine(counters, l);
    // The header goes out first and carries the counts of the generated and the resent lines
    // alike.
    file.write(test::headerRecord(competence.toLatin1(), counters));
    // This restores the state the counting pass began with, so the writing pass produces the same
    // lines.
    previousSeq.clear();
    for (qint64 i = 0; i < lines; ++i)
        file.write(test::lineRecord(lineAt(i)));
    for (const test::RemittanceLine &l : resent)
        file.write(test::lineRecord(l));
    // Failure to flush is reported like failure to open. The file is closed when the QFile goes
    // out of scope.
    if (!file.flush())
        throw std::runtime_error("cannot write the remittance");
}

} // namespace zem::bench
