/*
 * Builds the production lines shared by the report tests and reads their output back. Each line
 * starts with every flag at "0", and then only the flags for the faults it tests are switched on.
 * insertProduction stores the lines, and setUnitValue afterwards gives procedure 030101007 a unit
 * value of 12.5. textPages cuts a CR LF text file into 60-line pages for page-by-page comparison.
 */
#include "report_fixture.h"
#include "support/production_fixture.h"

#include <QFile>

namespace zem::test {

namespace {

// A sound consolidated line: the CBO and age are fixed and all flags are "0", so only the flags a
// caller changes mark faults.
ProductionRow consolidated(const char *uid, const char *cmp, const char *flh, const char *seq,
                           double qtd) {
    ProductionRow r;
    r.uid = QString::fromLatin1(uid);
    r.cmp = QString::fromLatin1(cmp);
    r.flh = QString::fromLatin1(flh);
    r.seq = QString::fromLatin1(seq);
    r.cbo = QStringLiteral("225125");
    r.idade = QStringLiteral("30");
    r.qtd = qtd;
    r.setAllFlags(QStringLiteral("0"));
    return r;
}

// Flags in the order of ProductionRow: FLPA, FLCBO, FLCA, FLIDA, FLQT, FLER, FLMUN, FLCID.
enum Flag { FlPa, FlCbo, FlCa, FlIda, FlQt, FlEr, FlMun, FlCid };

} // namespace

void setUnitValue(Session &s, const QString &pa9, double value) {
    // The delete comes first, so a repeated call replaces the value instead of adding a second
    // row.
    s.run(QStringLiteral("DELETE FROM S_PA WHERE PA_ID = :id"), {pa9});
    s.run(QStringLiteral("INSERT INTO S_PA (PA_ID, PA_DV, PA_TOTAL) VALUES (:id, :dv, :total)"),
          {pa9, QStringLiteral("2"), value});
    s.commit();
}

void insertConsolidatedLines(Session &s) {
    std::vector<ProductionRow> rows;
    rows.push_back(consolidated("1234560", "202404", "2", "1", 2));
    rows.push_back(consolidated("1234560", "202405", "1", "1", 3));
    ProductionRow twoFaults = consolidated("1234560", "202405", "1", "2", 0);
    twoFaults.flags[FlPa] = QStringLiteral("1");
    twoFaults.flags[FlQt] = QStringLiteral("1");
    twoFaults.pa = QStringLiteral("0301010080");
    rows.push_back(twoFaults);
    ProductionRow unjudged = consolidated("1234560", "202405", "1", "3", 1);
    // Null flags, not "0", stand for a line that was never judged.
    unjudged.setAllFlags(QVariant());
    rows.push_back(unjudged);
    ProductionRow age = consolidated("1234560", "202405", "1", "4", 1);
    age.flags[FlIda] = QStringLiteral("1");
    rows.push_back(age);
    ProductionRow cid = consolidated("1234560", "202405", "2", "1", 1);
    cid.flags[FlCid] = QStringLiteral("1");
    rows.push_back(cid);
    // A second establishment with a quantity large enough to need thousands separators.
    rows.push_back(consolidated("2222222", "202405", "10", "20", 1234567));
    insertProduction(s, rows);
    setUnitValue(s, QStringLiteral("030101007"), 12.5);
}

void insertIndividualisedLines(Session &s) {
    auto line = [](const char *uid, const char *cmp, const char *med, const char *cbo,
                   const char *flh, const char *seq) {
        // individualisedRow supplies the remaining fields, and the lambda overrides only the
        // identifying ones.
        ProductionRow r = individualisedRow();
        r.uid = QString::fromLatin1(uid);
        r.cmp = QString::fromLatin1(cmp);
        r.nhimed = QString::fromLatin1(med);
        r.cbo = QString::fromLatin1(cbo);
        r.flh = QString::fromLatin1(flh);
        r.seq = QString::fromLatin1(seq);
        r.setAllFlags(QStringLiteral("0"));
        return r;
    };
    std::vector<ProductionRow> rows;
    ProductionRow first = line("1234560", "202405", "100000000000007", "225125", "1", "1");
    first.dtnasc = QStringLiteral("19750314");
    rows.push_back(first);
    // The same professional under a second occupation, on two more sheets.
    ProductionRow faults = line("1234560", "202405", "100000000000007", "225142", "2", "1");
    faults.flags[FlPa] = QStringLiteral("1");
    faults.flags[FlCa] = QStringLiteral("1");
    faults.flags[FlMun] = QStringLiteral("1");
    faults.flags[FlCid] = QStringLiteral("1");
    faults.nmpac = QStringLiteral("JOSE DA SILVA");
    faults.sexo = QStringLiteral("M");
    rows.push_back(faults);
    ProductionRow occupation = line("1234560", "202405", "100000000000007", "225142", "3", "2");
    occupation.flags[FlCbo] = QStringLiteral("1");
    occupation.flags[FlIda] = QStringLiteral("1");
    rows.push_back(occupation);
    rows.push_back(line("1234560", "202405", "200000000000003", "225125", "4", "1"));
    // Another establishment and an earlier competence, with quantity 1.0.
    ProductionRow other = line("2222222", "202404", "100000000000007", "225125", "1", "12");
    other.qtd = 1.0;
    rows.push_back(other);
    insertProduction(s, rows);
    setUnitValue(s, QStringLiteral("030101007"), 12.5);
}

QList<QStringList> textPages(const QByteArray &bytes) {
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    // A final CR LF leaves an empty last piece: "A\r\nB\r\n" splits into A, B and "", and the
    // empty piece is dropped. Empty bytes therefore give no pages.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QStringList> pages;
    // Every page has 60 lines except possibly the last: 130 lines give pages of 60, 60 and 10.
    for (qsizetype i = 0; i < lines.size(); i += 60)
        pages << lines.mid(i, 60);
    return pages;
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, which callers detect with isEmpty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace zem::test
