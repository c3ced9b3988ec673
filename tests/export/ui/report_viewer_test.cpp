/*
 * Checks the report viewer window and the routine that spreads report lines over printed pages.
 * The fixture writes a short report into a temporary directory before each test. Each test then
 * builds a TFImp_Relexp over that report, with a scripted prompter and a print-dialog answer made
 * by printTo. That answer always sends output to a PDF file, so printing can be checked through
 * the file's existence and its page count from pdfPages. TearDown requires every answer scripted
 * into the prompter to have been used.
 */
#include "entry/ui/screen_driver.h"
#include "export/ui/report_printing.h"
#include "export/ui/report_viewer.h"
#include "support/qt_printers.h"
#include "support/scripted_prompter.h"
#include <QFile>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

namespace {

using Driver = ScreenDriver<3>;

// Pages of a PDF file as its page objects count them.
int pdfPages(const QString &path) {
    QFile f(path);
    // -1 marks a file that cannot be opened, so a missing PDF fails a page-count expectation
    // instead of counting as zero pages.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    // The page-type marker is counted only when a newline, carriage return, slash or '>' follows
    // it, so the page-tree node, where an 's' follows, is left out.
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

class ReportViewer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureApplication("export_ui_tests"); }
    void SetUp() override {
        QFile f(reportPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The report has CRLF endings, a leading empty line and one non-ASCII byte; the first test
        // expects the CRs dropped, the leading empty line kept, no empty last line, and that byte
        // shown as the letter in its expected text.
        f.write("\r\n RELAT\xD3RIO\r\n  linha 3\r\n");
    }
    void TearDown() override { EXPECT_TRUE(prompter.allAnswersUsed()); }

    QString reportPath() const { return dir.filePath(QStringLiteral("RELEXP.PRN")); }
    QString pdfPath() const { return dir.filePath(QStringLiteral("out.pdf")); }

    // The print dialog, answered: to a PDF file, or cancelled.
    PrinterChoice printTo(bool confirm) {
        // The printer is pointed at pdfPath() before the answer is returned, so a cancelled dialog
        // still leaves it configured; the cancel case therefore proves that the viewer does not
        // print unless the answer is true.
        return [this, confirm](QPrinter &printer, QWidget *) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath());
            return confirm;
        };
    }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // Counts dialog calls across every viewer built within one test.
    int asked = 0;
};

TEST_F(ReportViewer, ShowsTheReportUnderItsPathInCourier) {
    TFImp_Relexp viewer(reportPath(), prompter, printTo(false));
    // The title is the fixed name until the viewer is shown, and the report path afterwards.
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Relexp.prn"));
    viewer.show();
    Driver::settle();
    EXPECT_EQ(viewer.windowTitle(), reportPath());
    EXPECT_EQ(viewer.text(), QStringLiteral("\n RELATÓRIO\n  linha 3"));
    auto *memo = viewer.findChild<QPlainTextEdit *>(QStringLiteral("Relexp_Memo"));
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->font().pointSize(), 8);
    // The report's columns line up: every character is as wide as any other.
    const QFontMetrics fm(memo->font());
    EXPECT_EQ(fm.horizontalAdvance(QStringLiteral("iiii")),
              fm.horizontalAdvance(QStringLiteral("WWWW")));
    EXPECT_EQ(viewer.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->text(),
              QStringLiteral("&Imprimir"));
    EXPECT_EQ(viewer.findChild<QPushButton *>(QStringLiteral("Sair_BitBtn"))->text(),
              QStringLiteral("&Sair"));
}

TEST_F(ReportViewer, ImprimirPrintsToThePrinterChosenAndNothingWhenCancelled) {
    // Cancelled first, so the false pass shows that no PDF appears, and the true pass then creates
    // it in the same directory.
    for (bool confirm : {false, true}) {
        TFImp_Relexp viewer(reportPath(), prompter, printTo(confirm));
        viewer.show();
        viewer.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
        auto *print = viewer.findChild<QPushButton *>(QStringLiteral("BitBtn1"));
        print->setFocus();
        // Space on a focused QPushButton clicks it, which runs Imprimir through the keyboard.
        Driver::key(Qt::Key_Space);
        EXPECT_EQ(QFile::exists(pdfPath()), confirm);
    }
    EXPECT_EQ(asked, 2);
    // The three-line report fits on a single page.
    EXPECT_EQ(pdfPages(pdfPath()), 1);
    // Neither cancelling nor printing shows a message.
    EXPECT_TRUE(prompter.messages().empty());
}

// The viewer opens on the report, Tab reaches its buttons, Enter presses
// the one that has the focus, and a line longer than the usual report
// (a long kit version beside "Versao banco :") shows whole.
TEST_F(ReportViewer, EveryLineShowsWholeAndEnterPressesTheFocusedButton) {
    // 60 + 14 + 20 = 94 characters, longer than any line of the fixture's report.
    const QByteArray longLine = QByteArray(60, '*') + "Versao banco :" + QByteArray(20, 'K');
    QFile f(reportPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\r\n" + longLine + "\r\n");
    f.close();
    TFImp_Relexp viewer(reportPath(), prompter, printTo(false));
    viewer.show();
    viewer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    auto *memo = viewer.findChild<QPlainTextEdit *>(QStringLiteral("Relexp_Memo"));
    EXPECT_EQ(Driver::focused(), memo);
    // The memo's viewport must be at least as wide as that line in the memo's own font, so the
    // line is not cut off.
    EXPECT_GE(memo->viewport()->width(),
              QFontMetrics(memo->font()).horizontalAdvance(QString::fromLatin1(longLine)));

    // Each key, then the object name expected to have the focus after it; Return on BitBtn1 opens
    // the dialog, which printTo(false) cancels, and focus stays on the button.
    const struct {
        Qt::Key key;
        const char *focus;
    } steps[] = {{Qt::Key_Tab, "BitBtn1"},
                 {Qt::Key_Return, "BitBtn1"}, // the print dialog
                 {Qt::Key_Tab, "Sair_BitBtn"}};
    for (const auto &s : steps) {
        Driver::key(s.key);
        EXPECT_EQ(Driver::focusName(), QLatin1String(s.focus)) << s.key;
    }
    // A single dialog call shows that the Return in the steps printed exactly once.
    EXPECT_EQ(asked, 1);
    // Focus is on Sair_BitBtn here, so Return closes the viewer.
    Driver::key(Qt::Key_Return);
    EXPECT_FALSE(viewer.isVisible());
}

TEST_F(ReportViewer, AFileThatCannotBeReadLeavesTheViewerEmpty) {
    TFImp_Relexp viewer(dir.filePath(QStringLiteral("NONE.PRN")), prompter, printTo(false));
    viewer.show();
    Driver::settle();
    // An unreadable path gives exactly one message, shown in an error box, and the memo stays
    // empty.
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.calls().front().box, BoxKind::Error);
    EXPECT_TRUE(viewer.text().isEmpty());
}

TEST(ReportPrinting, LinesGoOnAsManyPagesAsTheyNeed) {
    ensureApplication("export_ui_tests");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("linha %1").arg(i);
    QFont font(QStringLiteral("Courier New"), 8);
    ASSERT_TRUE(printReportLines(printer, lines, font));
    // 200 lines in 8 points need more than one page; fewer than six pages rules out a layout that
    // puts only a few lines on each page.
    EXPECT_GT(pdfPages(pdf), 1);
    EXPECT_LT(pdfPages(pdf), 6);
}

} // namespace
