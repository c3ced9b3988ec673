/*
 * Checks the text controlReportText builds from a ControlReportData against stored reference files
 * and against chosen lines, and the names controlReportFileName gives. Each test starts from
 * sample() and changes only the fields it is about, so a difference points at those fields.
 */
#include "export/control_report.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace zem;

namespace {

// Reads a reference file under the test data folder. A failed open is reported with the path and
// still returns the empty contents, so the comparison that uses it fails as well.
QByteArray expectedFile(const char *path) {
    QFile f(QStringLiteral(ZEM_TEST_DATA "/") + QString::fromLatin1(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll();
}

// A fixed set of report inputs: the date, texts and counts never vary, so the report can be
// compared byte for byte with the reference files.
ControlReportData sample() {
    ControlReportData d;
    d.programVersion = QStringLiteral("01.27");
    d.today = QDate(2024, 5, 16);
    d.competenceText = QStringLiteral("MAI/2024");
    d.kitVersion = QStringLiteral("KIT 05/2024");
    d.name = QStringLiteral("PREFEITURA MUNICIPAL   "); // trailing blanks stay
    d.acronym = QStringLiteral("SMS");
    d.cgc = QStringLiteral("12345678901");
    d.destination = QStringLiteral("SECRETARIA ESTADUAL DE SAUDE");
    d.managerType = QStringLiteral("M");
    d.stem = QStringLiteral("AB");
    d.monthSuffix = QStringLiteral("MAI");
    d.recordCount = 5;
    d.bulletinCount = 2;
    d.controlField = 1289;
    return d;
}

} // namespace

TEST(ControlReport, SingleExportMatchesTheExpectedFile) {
    EXPECT_EQ(controlReportText(sample()), expectedFile("export_report_single/RELEXP.PRN"));
}

TEST(ControlReport, SplitExportMatchesTheExpectedFile) {
    ControlReportData d = sample();
    d.variant = ReportVariant::PabGroup;
    EXPECT_EQ(controlReportText(d), expectedFile("export_report_split/REAB----.PRN"));
}

TEST(ControlReport, MacFaecReportNamesItsGroup) {
    ControlReportData d = sample();
    d.variant = ReportVariant::MacFaecGroup;
    d.stem = QStringLiteral("X");
    const QList<QByteArray> lines = controlReportText(d).split('\n');
    ASSERT_EQ(lines.size(), 51); // 50 lines and the empty piece after the last line end
    // The second line starts with the report name built from stem X padded with dashes, followed
    // by 55 asterisks and the version.
    EXPECT_TRUE(lines[1].startsWith("REX-----.PRN" + QByteArray(55, '*') + "Versao: 01.27"));
    EXPECT_EQ(lines[6], " Somente procedimentos Complex.MAC/nao se aplica\r");
    EXPECT_EQ(lines[36], "               NOME : PAX-----.MAI\r");
}

TEST(ControlReport, HeaderOnlyCountsAndFileNames) {
    ControlReportData d = sample();
    // With one record and no bulletins, the counts are zero-padded to six digits and the control
    // field is printed as given.
    d.recordCount = 1;
    d.bulletinCount = 0;
    d.controlField = 1111;
    const QList<QByteArray> lines = controlReportText(d).split('\n');
    EXPECT_EQ(lines[37], " REGISTROS GRAVADOS : 000001\r");
    EXPECT_EQ(lines[39], "             ZEM(s) : 000000\r");
    EXPECT_EQ(lines[41], "  CAMPO DE CONTROLE : 1111\r");
    EXPECT_EQ(controlReportFileName(ReportVariant::Single, QStringLiteral("AB")),
              QStringLiteral("RELEXP.PRN"));
    EXPECT_EQ(controlReportFileName(ReportVariant::PabGroup, QStringLiteral("AB")),
              QStringLiteral("REAB----.PRN"));
}
