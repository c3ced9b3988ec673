// Both production reports written to text files and compared, page by
// page, with the expected files of tests/data/reports; and the pieces of
// their lines.
#include "core/clock.h"
#include "report_fixture.h"
#include "reports/production_report.h"
#include "support/qt_printers.h"
#include "support/test_db.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;

namespace {

class ProductionReport : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        db_ = new test::TempDatabase;
        test::insertConsolidatedLines(db_->session());
        test::insertIndividualisedLines(db_->session());
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }

    // The report of the options as a text file, read back.
    QByteArray report(const ReportOptions &options, ReportCounts *counts = nullptr) {
        ReportRequest request;
        request.options = options;
        request.output = Relatorio::Output::Text;
        request.fileName = QDir(dir_.path()).filePath(QStringLiteral("R.TXT"));
        request.competenceText = QStringLiteral("MAI/2024");
        const ReportCounts c = produceReport(db_->session(), clock_, request);
        if (counts)
            *counts = c;
        return test::readFile(request.fileName);
    }

    static test::TempDatabase *db_;
    QTemporaryDir dir_;
    FixedClock clock_{QDate(2024, 6, 3)};
};

test::TempDatabase *ProductionReport::db_ = nullptr;

struct ExpectedCase {
    const char *file;
    ReportKind kind;
    const char *establishment;
    bool errorsOnly, previa;
    int pages;
};

// Consolidated: two competences of one establishment give two groups, each
// on its own page; a line with two faults, a line never judged; errors
// only leaves out sound lines, the age-only and ICD-only lines; the
// provisional value with its group totals; one establishment.
// Individualised: one professional with two CBOs and three sheets in one
// group; four situation texts on one line; errors only; the total per
// establishment; one establishment.
const ExpectedCase kExpected[] = {
    {"consolidated_all", ReportKind::Consolidated, "", false, false, 3},
    {"consolidated_errors", ReportKind::Consolidated, "", true, false, 1},
    {"consolidated_previa", ReportKind::Consolidated, "", false, true, 3},
    {"consolidated_estb", ReportKind::Consolidated, "2222222", false, true, 1},
    {"individualised_all", ReportKind::Individualised, "", false, false, 3},
    {"individualised_errors", ReportKind::Individualised, "", true, false, 1},
    {"individualised_previa", ReportKind::Individualised, "", false, true, 3},
    {"individualised_estb", ReportKind::Individualised, "1234560", true, true, 1},
};

TEST_F(ProductionReport, TextPagesMatchTheExpectedFiles) {
    for (const ExpectedCase &c : kExpected) {
        SCOPED_TRACE(c.file);
        ReportCounts counts;
        const QByteArray actual =
            report({c.kind, QString::fromLatin1(c.establishment), c.errorsOnly, c.previa}, &counts);
        const QString expectedPath =
            QStringLiteral(ZEM_TEST_DATA "/reports/%1.TXT").arg(QLatin1String(c.file));
        const QByteArray expected = test::readFile(expectedPath);
        ASSERT_FALSE(expected.isEmpty()) << expectedPath.toStdString();
        const auto actualPages = test::textPages(actual), expectedPages = test::textPages(expected);
        ASSERT_EQ(actualPages.size(), expectedPages.size());
        EXPECT_EQ(counts.pages, c.pages);
        for (qsizetype p = 0; p < expectedPages.size(); ++p)
            EXPECT_EQ(actualPages[p], expectedPages[p]) << "page " << p + 1;
        EXPECT_EQ(actual, expected); // CR LF ends and Latin-1 bytes included
    }
}

TEST_F(ProductionReport, EstablishmentListsHoldTheCodesWithLinesOfTheKind) {
    EXPECT_EQ(establishmentsWithProduction(db_->session(), ReportKind::Consolidated),
              (QStringList{QStringLiteral("1234560"), QStringLiteral("2222222")}));
    EXPECT_EQ(establishmentsWithProduction(db_->session(), ReportKind::Individualised),
              (QStringList{QStringLiteral("1234560"), QStringLiteral("2222222")}));
}

// An establishment with no line of the options gives a file with no page:
// the counts say so, for the caller to tell the user.
TEST_F(ProductionReport, NoLineGivesAReportWithoutPages) {
    ReportCounts counts;
    const QByteArray bytes =
        report({ReportKind::Consolidated, QStringLiteral("9999999"), false, false}, &counts);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(counts.pages, 0);
    EXPECT_EQ(counts.linesRead, 0);
}

TEST(ReportLines, AmountsUseTheBrazilianSeparators) {
    const struct {
        double value;
        int width;
        const char *text;
    } cases[] = {
        {37.5, 12, "       37,50"},   {0, 12, "        0,00"},
        {1234.5, 12, "    1.234,50"}, {1234567.891, 14, "  1.234.567,89"},
        {-2.5, 8, "   -2,50"},        {123456789012.0, 14, "123.456.789.01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatAmount(c.value, c.width), QString::fromLatin1(c.text));
    EXPECT_EQ(provisionalValue(3, 12.5), 37.5);
    EXPECT_EQ(provisionalValue(3, 0.123456), 0.3704);
}

} // namespace
