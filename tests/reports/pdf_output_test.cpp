// The PDF output: its text, as a PDF reader extracts it, is the text
// output line by line, page by page.
#include "core/clock.h"
#include "platform/pdf/pdf_document.h"
#include "report_fixture.h"
#include "reports/production_report.h"
#include "support/qt_printers.h"
#include "support/test_db.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;

namespace {

// The text of each page of a PDF as `pdftotext -layout` lays it out.
QList<QStringList> pdfPages(const QString &pdf, double pitch) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QStringLiteral("-fixed"), QString::number(pitch),
             QStringLiteral("-enc"), QStringLiteral("Latin1"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    QList<QStringList> pages;
    const QStringList texts = QString::fromLatin1(p.readAllStandardOutput()).split(u'\f');
    for (const QString &t : texts)
        if (!t.isEmpty())
            pages << t.split(u'\n');
    return pages;
}

// The lines of a page that carry text, blanks on the right dropped.
QStringList printed(const QStringList &page) {
    QStringList out;
    for (const QString &l : page) {
        QString t = l;
        while (t.endsWith(u' '))
            t.chop(1);
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// The lines with the blanks that all of them start with taken off.
QStringList withoutCommonIndent(const QStringList &lines) {
    qsizetype indent = 1000;
    for (const QString &l : lines) {
        qsizetype blanks = 0;
        while (blanks < l.size() && l[blanks] == u' ')
            ++blanks;
        indent = std::min(indent, blanks);
    }
    QStringList out;
    for (const QString &l : lines)
        out << l.mid(indent);
    return out;
}

// The advance of one character on the page: 4.8 points of Courier 8, the
// glyphs narrowed on the individualised report so that its widest line
// (the situation column plus the longest catalogue text) fits between the
// left offset of 20 points and a right margin of 5.
double pitch(ReportKind kind, bool previa) {
    if (kind == ReportKind::Consolidated)
        return 4.8;
    const int widest = 87 + (previa ? 13 : 0) + 51;
    return (596.0 - 20 - 5) / widest;
}

TEST(PdfOutput, TheTextOfEachPageIsTheTextOutput) {
    test::TempDatabase db;
    test::insertConsolidatedLines(db.session());
    test::insertIndividualisedLines(db.session());
    QTemporaryDir dir;
    FixedClock clock(QDate(2024, 6, 3));
    for (const ReportKind kind : {ReportKind::Consolidated, ReportKind::Individualised}) {
        for (const bool previa : {false, true}) {
            SCOPED_TRACE(int(kind) * 2 + int(previa));
            ReportRequest request;
            request.options = {kind, QString(), false, previa};
            request.competenceText = QStringLiteral("MAI/2024");
            request.output = Relatorio::Output::Text;
            request.fileName = QDir(dir.path()).filePath(QStringLiteral("R.TXT"));
            produceReport(db.session(), clock, request);
            request.output = Relatorio::Output::Pdf;
            request.fileName = QDir(dir.path()).filePath(QStringLiteral("R.PDF"));
            produceReport(db.session(), clock, request);

            const auto text =
                test::textPages(test::readFile(dir.filePath(QStringLiteral("R.TXT"))));
            const auto pdf = pdfPages(request.fileName, pitch(kind, previa));
            ASSERT_EQ(pdf.size(), text.size());
            for (qsizetype p = 0; p < text.size(); ++p) {
                QStringList expected = withoutCommonIndent(printed(text[p]));
                // The first header line is two asterisks wider on a PDF page.
                expected[0].insert(10, QStringLiteral("**"));
                EXPECT_EQ(withoutCommonIndent(printed(pdf[p])), expected) << "page " << p + 1;
            }
        }
    }
}

} // namespace

// A large month's report runs to more pages than one node of the PDF's page
// tree can hold: every page is kept, and a reader counts them all.
TEST(PdfDocument, HoldsMorePagesThanOnePageTreeNode) {
    constexpr int kPages = 33000;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/grande.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    pdf::Document doc([&](const QByteArray &chunk) { file.write(chunk); });
    for (int i = 0; i < kPages; ++i) {
        doc.addPage();
        if (i == kPages - 1) {
            doc.selectFont(QStringLiteral("FixedWidth"), 8);
            doc.text(40, 40, "ultima");
        }
    }
    doc.finish();
    file.close();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString::fromLatin1(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+33000\\b"))));
}

// Parentheses and backslashes delimit and escape PDF texts, and the
// accented letters are single bytes: all of them read back as written.
TEST(PdfDocument, TextsReadBackAsWritten) {
    const QString line = QStringLiteral("SITUACAO (A) \\ B) ( ação ÇÃO");
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/texto.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    pdf::Document doc([&](const QByteArray &chunk) { file.write(chunk); });
    doc.selectFont(QStringLiteral("FixedWidth"), 8);
    doc.addPage();
    doc.text(20, 45, line.toLatin1());
    doc.finish();
    file.close();
    const auto pages = pdfPages(path, 4.8);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(withoutCommonIndent(printed(pages[0])), QStringList{line});
}
