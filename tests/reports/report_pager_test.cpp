// The paging of the report framework on its text output: header, footer,
// page breaks and centring.
#include "core/clock.h"
#include "platform/files/staged_file.h"
#include "report_fixture.h"
#include "reports/report_pager.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace zem;

namespace {

// Bundles a temporary folder, a clock fixed at 3 June 2024 and a text report with margin 4 and
// four footer lines. Members are initialised in declaration order, so the clock exists before the
// report that takes it, and the folder exists before the path built from it.
struct TextReport {
    QTemporaryDir dir;
    FixedClock clock{QDate(2024, 6, 3)};
    Relatorio report{clock};
    QString path = QDir(dir.path()).filePath(QStringLiteral("R.TXT"));

    // The default footer has four lines, each longer than one character, so all four count and a
    // page keeps 50 body lines.
    explicit TextReport(QStringList footer = {
                            QStringLiteral("RODAPE UM"), QStringLiteral("RODAPE DOIS"),
                            QStringLiteral("RODAPE TRES"), QStringLiteral("RODAPE QUATRO")}) {
        report.setOutput(Relatorio::Output::Text);
        report.setFileName(path);
        report.setTitle(QStringLiteral("RELATORIO DE PRODUCAO AMBULATORIAL"));
        report.setVersion(QStringLiteral("01.27"));
        report.setCompetenceText(QStringLiteral("MAI/2024"));
        report.setMargin(4);
        // Footer positions run from 1 to 4. QStringList::value returns an empty string past the
        // end of the list, so a shorter list leaves the remaining positions empty.
        for (int i = 0; i < 4; ++i)
            report.setFooter(i + 1, footer.value(i));
    }
    // Reads the file afresh on each call, so it shows only what the report has written by then.
    QList<QStringList> pages() { return test::textPages(test::readFile(path)); }
};

// Matches setMargin(4): every printed line, header and footer included, starts with these four
// spaces.
const QString kMargin = QStringLiteral("    ");

// A page is 60 lines: 5 header lines, 50 body lines, one empty line and 4 footer lines. The 51st
// line therefore goes to page two.
TEST(Relatorio, APageOfFiftyBodyLinesThenTheFiftyFirstOpensPageTwo) {
    TextReport t;
    t.report.Inicia_Relatorio();
    t.report.Nova_Folha();
    for (int i = 1; i <= 51; ++i)
        t.report.Imprime_Linha(QStringLiteral("LINHA %1").arg(i));
    t.report.Finaliza_Relatorio();

    const QByteArray bytes = test::readFile(t.path);
    EXPECT_TRUE(bytes.endsWith("RODAPE QUATRO\r\n"));
    // 120 line ends for two pages means the one-line second page is filled with empty lines down
    // to its footer. Pages are separated by line count alone, with no form feed.
    EXPECT_EQ(bytes.count("\r\n"), 120);
    EXPECT_FALSE(bytes.contains('\f'));
    const auto pages = t.pages();
    ASSERT_EQ(pages.size(), 2);
    // The first header line is empty and the second carries the page number. The fourth holds the
    // date from the fixed clock, the title and the competence text, and the fifth is a rule of 79
    // asterisks.
    const QStringList header = {
        QString(),
        kMargin + QStringLiteral("Folha:   1") + QString(54, u'*') +
            QStringLiteral("Versao: 01.27"),
        kMargin + QStringLiteral("QV/LUR/VELDORA/ZEM  SISTEMA TUK") + QString(27, u' ') +
            QString(11, u' ') + QStringLiteral("Data Comp"),
        kMargin + QStringLiteral("03/06/2024          RELATORIO DE PRODUCAO AMBULATORIAL   ") +
            QString(12, u' ') + QStringLiteral("MAI/2024"),
        kMargin + QString(79, u'*')};
    EXPECT_EQ(pages[0].mid(0, 5), header);
    EXPECT_EQ(pages[0][5], kMargin + QStringLiteral("LINHA 1"));
    // Index 54 is the 50th body line: 5 header lines plus 49.
    EXPECT_EQ(pages[0][54], kMargin + QStringLiteral("LINHA 50"));
    // Indices 55 to 59 close the page: the empty separator, then the four footer lines behind the
    // margin.
    EXPECT_EQ(pages[0].mid(55), (QStringList{QString(), kMargin + QStringLiteral("RODAPE UM"),
                                             kMargin + QStringLiteral("RODAPE DOIS"),
                                             kMargin + QStringLiteral("RODAPE TRES"),
                                             kMargin + QStringLiteral("RODAPE QUATRO")}));
    // The page number is right-aligned in three characters, so page 2 reads "Folha:   2".
    EXPECT_EQ(pages[1][1].left(14), kMargin + QStringLiteral("Folha:   2"));
    // Only header indices 2 to 4 are compared, since index 1 differs by its page number.
    EXPECT_EQ(pages[1].mid(2, 3), header.mid(2, 3));
    EXPECT_EQ(pages[1][5], kMargin + QStringLiteral("LINHA 51"));
    // After the single body line, the body area stays empty.
    EXPECT_EQ(pages[1][6], QString());
    // No line may pass the margin plus the 79-column rule.
    for (const QStringList &p : pages)
        for (const QString &line : p)
            EXPECT_LE(line.size(), 4 + 79) << line.toStdString();
}

// A footer line counts only when it holds more than one character once
// trimmed; each one left out gives the page one more body line.
TEST(Relatorio, FooterLinesOfOneCharacterOrBlanksAreNotCounted) {
    // bodyLines is the number of body lines a page holds with that footer. It is 50 with four
    // counted footer lines and 53 when only "RODAPE UM" counts, since "   " is blank and "X" and "
    // Y " trim to one character. It is 54 when no footer line counts.
    const struct {
        QStringList footer;
        int bodyLines;
    } cases[] = {
        {{QStringLiteral("RODAPE UM"), QStringLiteral("RODAPE DOIS"), QStringLiteral("RODAPE TRES"),
          QStringLiteral("RODAPE QUATRO")},
         50},
        {{QStringLiteral("RODAPE UM"), QStringLiteral("   "), QStringLiteral("X"),
          QStringLiteral(" Y ")},
         53},
        {{QString(), QString(), QString(), QString()}, 54},
    };
    for (const auto &c : cases) {
        TextReport t(c.footer);
        t.report.Inicia_Relatorio();
        // bodyLimit is 59 less the number of counted footer lines: 55, 58 and 59 for the three
        // cases.
        EXPECT_EQ(t.report.bodyLimit(), 59 - (4 - (c.bodyLines - 50)));
        t.report.Nova_Folha();
        // One line more than fits, so the last one must open page two.
        for (int i = 1; i <= c.bodyLines + 1; ++i)
            t.report.Imprime_Linha(QStringLiteral("L%1").arg(i));
        t.report.Finaliza_Relatorio();
        const QStringList lines =
            QString::fromLatin1(test::readFile(t.path)).split(QStringLiteral("\r\n"));
        // Page one: 5 header lines, the body, one empty line, the footer.
        EXPECT_EQ(lines[4 + c.bodyLines], kMargin + QStringLiteral("L%1").arg(c.bodyLines));
        // Body line n sits at index 4 + n, so index 5 + bodyLines is the empty separator after the
        // last body line.
        EXPECT_EQ(lines[5 + c.bodyLines], QString());
        // The counted footer lines are 4, 1 and 0. In every case bodyLines + footerLines is 54, so
        // page two always begins at index 60.
        const int footerLines = 54 - c.bodyLines;
        // With no counted footer line, nothing follows the separator on page one.
        if (footerLines > 0) {
            EXPECT_EQ(lines[6 + c.bodyLines], kMargin + QStringLiteral("RODAPE UM"));
        }
        // Index 60 is page two's empty first header line. Because it directly follows the counted
        // footer lines, the blank and one-character footer lines are not printed at all.
        EXPECT_EQ(lines[6 + c.bodyLines + footerLines], QString());
        // Index 61 is page two's page-number line.
        EXPECT_EQ(lines[7 + c.bodyLines + footerLines].left(14),
                  kMargin + QStringLiteral("Folha:   2"));
    }
}

// Each Nova_Folha opens a page even with no body line. Page 999 (index 998) still fits the
// three-character field, while page 1000 keeps only its first three digits, "100".
TEST(Relatorio, PageOneThousandShowsItsFirstThreeDigits) {
    TextReport t;
    t.report.Inicia_Relatorio();
    for (int i = 0; i < 1000; ++i)
        t.report.Nova_Folha();
    t.report.Finaliza_Relatorio();
    const auto pages = t.pages();
    ASSERT_EQ(pages.size(), 1000);
    EXPECT_EQ(pages[998][1].left(14), kMargin + QStringLiteral("Folha: 999"));
    EXPECT_EQ(pages[999][1].left(14), kMargin + QStringLiteral("Folha: 100"));
}

// The expected strings fit a padding of (width − length) / 2 + 1 fill characters on each side. 39
// in 39 gives 1, 34 in 39 gives 5/2 + 1 = 3, and "AB" in 5 gives 3/2 + 1 = 2. A text longer than
// the width is cut to the width with no padding.
TEST(Relatorio, Centraliza) {
    const struct {
        QString text;
        int width;
        QString expected;
    } cases[] = {
        {QString(39, u'T'), 39, u' ' + QString(39, u'T') + u' '},
        {QString(34, u'T'), 39, QStringLiteral("   ") + QString(34, u'T') + QStringLiteral("   ")},
        {QString(40, u'T'), 39, QString(39, u'T')},
        {QStringLiteral("AB"), 5, QStringLiteral("--AB--")},
    };
    // Only the "AB" case uses '-' as the fill, which makes the padding visible.
    for (const auto &c : cases)
        EXPECT_EQ(Centraliza(c.text, c.width, c.text == QStringLiteral("AB") ? u'-' : u' '),
                  c.expected);
}

// Starting and finishing without opening a page still leaves a file under its name, with no bytes.
TEST(Relatorio, AReportWithNoPageIsAnEmptyFile) {
    TextReport t;
    t.report.Inicia_Relatorio();
    t.report.Finaliza_Relatorio();
    EXPECT_TRUE(QFile::exists(t.path));
    EXPECT_EQ(test::readFile(t.path).size(), 0);
}

// Until the report ends nothing carries the file name, and an older file of
// that name stays as it was; an abandoned report leaves no file behind.
TEST(Relatorio, TheFileTakesItsNameOnlyWhenTheReportIsComplete) {
    // Both outputs write under the fixture's name R.TXT.
    for (const auto output : {Relatorio::Output::Text, Relatorio::Output::Pdf}) {
        TextReport t;
        t.report.setOutput(output);
        {
            // An older file already holds the final name.
            QFile old(t.path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("ANTIGO");
        }
        t.report.Inicia_Relatorio();
        t.report.Nova_Folha();
        t.report.Imprime_Linha(QStringLiteral("LINHA"));
        // While the report is open, its pages go somewhere other than the final name, which still
        // holds the older contents.
        EXPECT_EQ(test::readFile(t.path), QByteArray("ANTIGO"));
        // abandon drops the unfinished report. The older file stays as it was, and no other file
        // is left in the folder.
        t.report.abandon();
        EXPECT_EQ(test::readFile(t.path), QByteArray("ANTIGO"));
        EXPECT_EQ(QDir(t.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("R.TXT")});
    }
}

// Any of the three calls may throw; the test does not say which. abandon is still called
// afterwards, and the folder must stay empty, so the missing folders are not created.
TEST(Relatorio, AFolderThatDoesNotExistStopsTheReportAtTheStart) {
    for (const auto output : {Relatorio::Output::Text, Relatorio::Output::Pdf}) {
        TextReport t;
        t.report.setOutput(output);
        t.report.setFileName(QDir(t.dir.path()).filePath(QStringLiteral("NAO/EXISTE/R.TXT")));
        EXPECT_ANY_THROW({
            t.report.Inicia_Relatorio();
            t.report.Nova_Folha();
            t.report.Finaliza_Relatorio();
        });
        t.report.abandon();
        EXPECT_TRUE(QDir(t.dir.path())
                        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

// While it lives, files of this process cannot grow past a few kilobytes,
// as on a full disk: a write past the limit fails with an error (the
// signal that would end the process is ignored).
class SmallDisk {
  public:
    // Cuts the soft file-size limit of the process to 16 KiB. With SIGXFSZ ignored, a write past
    // the limit fails with EFBIG instead of ending the process.
    SmallDisk() {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Restores the saved limit, then the earlier signal handler.
    ~SmallDisk() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

  private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

// A disk that fills while pages are written stops the report with the
// system's error, and leaves no file: neither the final name nor a
// half-written temporary one.
TEST(Relatorio, AFullDiskStopsTheReportAndLeavesNoFile) {
    // 20000 lines of at least "LINHA n" far exceed 16 KiB for either output, so the limit is
    // reached while pages are written. The error must arrive as a FileError.
    for (const auto output : {Relatorio::Output::Text, Relatorio::Output::Pdf}) {
        TextReport t;
        t.report.setOutput(output);
        {
            // The limit holds only inside this block. abandon runs while it is still in force, and
            // the limit is lifted before the folder is listed.
            SmallDisk disk;
            EXPECT_THROW(
                {
                    t.report.Inicia_Relatorio();
                    t.report.Nova_Folha();
                    for (int i = 0; i < 20000; ++i)
                        t.report.Imprime_Linha(QStringLiteral("LINHA %1").arg(i));
                    t.report.Finaliza_Relatorio();
                },
                FileError);
            t.report.abandon();
        }
        // Neither R.TXT nor any temporary file may remain.
        EXPECT_TRUE(QDir(t.dir.path()).entryList(QDir::Files).isEmpty());
    }
}

} // namespace
