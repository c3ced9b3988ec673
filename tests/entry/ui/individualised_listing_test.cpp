/*
 * Drives the listing of individualised sheets on its real widgets, with a fresh temporary database
 * for each test and a prompter that answers the delete questions. Rows are inserted straight into
 * S_PRD, and the grid shows one row per sheet, keyed by establishment, competence, professional
 * NHI, CBO and sheet, and always closed by a blank row. Enter and Insert call the opener the test
 * passes in, which records the key it got. Delete asks first and removes only the chosen sheet's
 * rows. Long listings are read in parts as Down, PageDown or Ctrl+End reach the last row read.
 */
#include "entry/ui/individualised_listing.h"
#include "screen_driver.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <gtest/gtest.h>

using namespace zem;

namespace {

QString L(const char *s) {
    return QString::fromUtf8(s);
}

// Written as PRD_UID and PRD_CMP; the grid shows them under ESTB and Comp.
const QString kEstb = L("1234567");
const QString kCmp = L("202611");

// The database is a member, so unlike the line dialog's suite each test starts empty.
class IndividualisedListing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensureApplication("entry_ui_tests"); }
    void TearDown() override { EXPECT_TRUE(prompter.allAnswersUsed()); }

    // A sheet of two lines of the professional, committed.
    void storeSheet(const QString &nhi, const QString &cbo, const QString &sheet) {
        // Two rows, seq 01 and 02, share one sheet, and the listing still shows that sheet as a
        // single row.
        for (const char *seq : {"01", "02"})
            db.session().run(L("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ,"
                               " PRD_NHIMED, PRD_CBO, PRD_PA, PRD_MVM) VALUES ('ZEI', :uid, :cmp,"
                               " :flh, :seq, :nhi, :cbo, '0301010072', '202612')"),
                             {kEstb, kCmp, sheet, L(seq), nhi, cbo});
        db.session().commit();
    }

    // The callback records the key in the order establishment, competence, sheet, professional
    // NHI, CBO, which the tests compare against.
    std::unique_ptr<TF_Cons_ZEi> open() {
        auto screen = std::make_unique<TF_Cons_ZEi>(
            db.session(), prompter,
            [this](const IndividualisedSheetKey &k) {
                opened.push_back(
                    {k.establishment, k.competence, k.sheet, k.professionalNhi, k.cbo});
            },
            nullptr);
        screen->show();
        return screen;
    }

    test::TempDatabase db;
    test::ScriptedPrompter prompter;
    std::vector<QStringList> opened;
};

// The closing blank row has one space in each of its five cells, joined by "|".
const QString kBlankRow = L(" | | | | ");

TEST_F(IndividualisedListing, ShowsItsTextsAndColumnsWideEnough) {
    storeSheet(L("100000000000007"), L("225125"), L("001"));
    auto screen = open();
    EXPECT_EQ(screen->windowTitle(), L("ZEI - Boletins Existentes no Movimento"));
    QTableWidget *grid = screen->findChild<QTableWidget *>(L("ZEM_StringGrid"));
    ASSERT_TRUE(grid);
    const QStringList headers{L("ESTB"), L("Comp."), L("NHI Profissional"), L("CBO"), L("Folha")};
    // Widths in pixels that each column must reach; each column must also be wider than both its
    // cell text and its header text.
    const int minimums[] = {91, 67, 168, 64, 67};
    ASSERT_EQ(grid->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), headers[c]);
        EXPECT_GE(grid->columnWidth(c), minimums[c]);
        EXPECT_GT(grid->columnWidth(c),
                  QFontMetrics(grid->font()).horizontalAdvance(grid->item(0, c)->text()));
        EXPECT_GT(grid->columnWidth(c),
                  QFontMetrics(grid->horizontalHeader()->font()).horizontalAdvance(headers[c]));
    }
    EXPECT_EQ(test::gridRows(grid),
              (QStringList{kEstb + L("|202611|100000000000007|225125|001"), kBlankRow}));
}

// The window grows with its columns after a fill: the first sheet saved
// from an empty listing (wider cells than the headers) shows every column
// whole, without a scroll bar to find them.
TEST_F(IndividualisedListing, TheWindowGrowsSoThatEveryColumnShowsAfterASave) {
    // The opener stands in for the entry screen by storing a sheet, so Insert ends with one saved
    // sheet that the grid shows after it returns.
    auto screen = std::make_unique<TF_Cons_ZEi>(
        db.session(), prompter,
        [this](const IndividualisedSheetKey &) {
            storeSheet(L("898765432109876"), L("764140"), L("001"));
        },
        nullptr);
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    QTest::keyClick(screen->grid(), Qt::Key_Insert); // a new sheet, saved
    QTableWidget *grid = screen->grid();
    ASSERT_EQ(grid->rowCount(), 2);
    // The grid lies whole inside the window, and its columns whole inside it.
    QWidget *window = screen.get();
    // Polled, because the window may take further events to grow after the grid is filled.
    EXPECT_TRUE(QTest::qWaitFor([grid, window] {
        return window->rect().contains(grid->geometry()) &&
               grid->viewport()->width() >= grid->horizontalHeader()->length();
    })) << "window "
        << window->width() << ", grid right " << grid->geometry().right() << ", columns "
        << grid->horizontalHeader()->length();
    const QFontMetrics fm(grid->font());
    for (int c = 0; c < grid->columnCount(); ++c)
        EXPECT_GT(grid->columnWidth(c), fm.horizontalAdvance(grid->item(0, c)->text())) << c;
}

TEST_F(IndividualisedListing, SheetsOfDifferentProfessionalsAreDeletedSeparately) {
    storeSheet(L("800000000000001"), L("225125"), L("001"));
    storeSheet(L("100000000000007"), L("225125"), L("001"));
    auto screen = open();
    QTableWidget *grid = screen->grid();
    // Rows come in ascending professional NHI, so the 8... professional is row 1 although it was
    // stored first.
    ASSERT_EQ(test::gridRows(grid),
              (QStringList{kEstb + L("|202611|100000000000007|225125|001"),
                           kEstb + L("|202611|800000000000001|225125|001"), kBlankRow}));
    grid->setCurrentCell(1, 2);
    // Answered No, the first Delete leaves all three rows; the same question is then asked again
    // and answered Yes.
    prompter.planConfirm(false);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(grid->rowCount(), 3);

    prompter.planConfirm(true);
    QTest::keyClick(grid, Qt::Key_Delete);
    const QString question = L("Deseja Excluir o ZEM-I do ESTB 1234567 Comp. 202611 Folha 001 "
                               "Profissional 800000000000001 CBO 225125 ?");
    EXPECT_EQ(prompter.questions(), (std::vector<QString>{question, question}));
    // Only the rows of the chosen professional go; the other sheet with the same number keeps both
    // its lines.
    EXPECT_EQ(test::rowsOf(db.session(), L("SELECT PRD_NHIMED, PRD_SEQ FROM S_PRD "
                                           "ORDER BY PRD_SEQ")),
              (QStringList{L("100000000000007|01"), L("100000000000007|02")}));
    EXPECT_EQ(test::gridRows(grid),
              (QStringList{kEstb + L("|202611|100000000000007|225125|001"), kBlankRow}));
}

TEST_F(IndividualisedListing, EnterOpensTheRowsSheetAndInsANewOne) {
    storeSheet(L("100000000000007"), L("225125"), L("003"));
    auto screen = open();
    screen->grid()->setCurrentCell(0, 4);
    QTest::keyClick(screen->grid(), Qt::Key_Return);
    QTest::keyClick(screen->grid(), Qt::Key_Insert);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], (QStringList{kEstb, kCmp, L("003"), L("100000000000007"), L("225125")}));
    // Insert opens a new sheet with every key field empty.
    EXPECT_EQ(opened[1], (QStringList{{}, {}, {}, {}, {}}));
}

// Sheets of one line each, of professionals 1..count in order (more than
// the listing reads at once), committed.
QStringList storeManySheets(Session &session, int count) {
    QStringList rows;
    for (int i = 1; i <= count; ++i) {
        // "7" followed by the index in 14 zero-padded digits, e.g. i = 1 gives "700000000000001",
        // so every NHI has 15 characters and text order matches numeric order.
        const QString nhi = QStringLiteral("7%1").arg(i, 14, 10, QLatin1Char('0'));
        session.run(L("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ,"
                      " PRD_NHIMED, PRD_CBO, PRD_PA, PRD_MVM) VALUES ('ZEI', :uid, :cmp,"
                      " '001', '01', :nhi, '225125', '0301010072', '202612')"),
                    {kEstb, kCmp, nhi});
        rows << kEstb + L("|202611|") + nhi + L("|225125|001");
    }
    session.commit();
    return rows;
}

TEST_F(IndividualisedListing, ScrolledToItsEndALongListingShowsEverySheetInOrder) {
    const QStringList sheets = storeManySheets(db.session(), 450);
    auto screen = open();
    QTableWidget *grid = screen->grid();
    // Ctrl+End goes to the last row read, which reads the next ones, until
    // the blank row closes the listing.
    for (int rows = -1; rows != grid->rowCount();) {
        rows = grid->rowCount();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    }
    EXPECT_EQ(test::gridRows(grid), sheets + QStringList{kBlankRow});
}

// Down leads on past the rows read first; Enter opens the sheet of the row
// reached, and when the entry screen closes the listing is read again with
// that row still current.
TEST_F(IndividualisedListing, KeysLeadPastTheFirstRowsReadAndEnterOpensTheRowsSheet) {
    const QStringList sheets = storeManySheets(db.session(), 300);
    auto screen = open();
    QTableWidget *grid = screen->grid();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    grid->setCurrentCell(0, 4);
    // 140 Downs and three PageDowns take the current row past those read first; the bounds check
    // that it moved that far and stays inside the 300 sheets.
    for (int i = 0; i < 140; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(grid, Qt::Key_PageDown);
    const int row = grid->currentRow();
    ASSERT_GT(row, 140);
    ASSERT_LT(row, 300);
    QTest::keyClick(grid, Qt::Key_Return);
    const QStringList cells = sheets[row].split(u'|');
    ASSERT_EQ(opened.size(), 1u);
    // A grid row reads ESTB|Comp.|NHI|CBO|Folha, so the sheet, cell 4, moves to third place in the
    // recorded key.
    EXPECT_EQ(opened[0], (QStringList{cells[0], cells[1], cells[4], cells[2], cells[3]}));
    EXPECT_EQ(grid->currentRow(), row);
    EXPECT_EQ(grid->item(row, 2)->text(), cells[2]);

    // Deleted there, the sheet's row shows the next sheet.
    prompter.planConfirm(true);
    // After the delete the listing is read again with the same row index current, and that row now
    // shows the next sheet.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(grid->currentRow(), row);
    EXPECT_EQ(grid->item(row, 2)->text(), sheets[row + 1].split(u'|')[2]);
}

} // namespace
