/*
 * Tests the listing of consolidated sheets, TF_Cons_ZEM, on its real widgets. Rows are written
 * straight into S_PRD, and Qt Test key and mouse events drive the grid. The screen gets the
 * fixture's session, a scripted prompter and an opener callback. The callback records each key it
 * is handed in `opened` and can run extra work while a sheet is "open", which stands in for the
 * entry screen. TearDown fails any test that planned a confirm answer the screen never asked for,
 * so each planned answer must meet exactly one question. Beside texts and widths, the tests cover
 * the trailing blank row, deletion with its question, the reload after an opening, and closing.
 */
#include "entry/ui/consolidated_listing.h"
#include "screen_driver.h"
#include "support/qt_printers.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <gtest/gtest.h>

using namespace zem;

namespace {

// Every stored row carries this establishment and competence, so the expected grid rows and the
// delete question are built from these two values.
const QString kEstb = QStringLiteral("1234567");
const QString kCmp = QStringLiteral("202611");

// Qt Test drives the widgets; GoogleTest's assertions check them.
class ConsolidatedListing : public ::testing::Test {
  protected:
    // The application object must exist before any widget is built; it is made once for the whole
    // suite.
    static void SetUpTestSuite() { test::ensureApplication("entry_ui_tests"); }

    void TearDown() override {
        // Runs after every test. A confirm answer that was planned but never used means the
        // question the test expected was not reached.
        EXPECT_TRUE(prompter.allAnswersUsed()) << "a planned answer was not asked for";
    }

    // A sheet of two lines, committed.
    void storeSheet(const QString &sheet) {
        // Each call stores two lines, SEQ 01 and 02, of the same sheet. The listing and
        // storedSheets show that sheet once, and a deletion has to remove both lines.
        for (const char *seq : {"01", "02"})
            db.session().run(
                QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ,"
                               " PRD_PA, PRD_MVM) VALUES ('ZEM', :uid, :cmp, :flh, :seq,"
                               " '0301010072', '202612')"),
                {kEstb, kCmp, sheet, QString::fromLatin1(seq)});
        // Committed, so the screen starts from stored rows and not from work pending in the
        // session.
        db.session().commit();
    }

    // Opens the listing, shown, with the opener recording what it is asked.
    std::unique_ptr<TF_Cons_ZEM> open(std::function<void()> whileOpen = {}) {
        // The parent is null, so the screen is a top-level window owned only by the returned
        // pointer.
        auto screen = std::make_unique<TF_Cons_ZEM>(
            db.session(), prompter,
            [this, whileOpen](const ConsolidatedSheetKey &key) {
                // The key is kept as three strings. A new sheet arrives with all three empty, as
                // EmptyListingOffersOnlyANewSheet expects.
                opened.push_back({key.establishment, key.competence, key.sheet});
                // whileOpen runs inside the opener, so whatever it stores is already in the
                // database when the listing reads itself again after the opening.
                if (whileOpen)
                    whileOpen();
            },
            nullptr);
        screen->show();
        return screen;
    }

    static void doubleClickRow(QTableWidget *grid, int row) {
        // The centre of the row's first cell, in viewport coordinates, because mouse events go to
        // the table's viewport and not to the table.
        const QPoint at = grid->visualItemRect(grid->item(row, 0)).center();
        // The single click first makes the row current, as a user's first press would, before the
        // double click opens it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    }

    QStringList storedSheets() {
        // Each sheet once, in order, however many lines it has.
        return test::rowsOf(db.session(), QStringLiteral("SELECT DISTINCT PRD_FLH FROM S_PRD "
                                                         "ORDER BY PRD_FLH"));
    }

    test::TempDatabase db;
    test::ScriptedPrompter prompter;
    std::vector<QStringList> opened;
};

// The trailing empty row as test::gridRows renders it. The listing keeps this row after the stored
// sheets, and keeps it even when nothing is stored.
const QString kBlankRow = QStringLiteral(" | | ");

TEST_F(ConsolidatedListing, ShowsItsTextsAndColumnsWideEnough) {
    storeSheet(QStringLiteral("001"));
    auto screen = open();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("ZEM - Boletins Existentes no Movimento"));
    auto *grid = screen->findChild<QTableWidget *>(QStringLiteral("ZEM_StringGrid"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->font().pointSize(), 16);
    // Minimum pixel widths of the ESTB, Comp. and Folha columns.
    const int minimums[] = {115, 133, 85};
    const QStringList headers{QStringLiteral("ESTB"), QStringLiteral("Comp."),
                              QStringLiteral("Folha")};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), headers[c]);
        EXPECT_GE(grid->columnWidth(c), minimums[c]);
        // Each column must be wider than both its first row's text and its header text, each
        // measured in the font it is drawn with.
        EXPECT_GT(grid->columnWidth(c),
                  QFontMetrics(grid->font()).horizontalAdvance(grid->item(0, c)->text()));
        EXPECT_GT(grid->columnWidth(c),
                  QFontMetrics(grid->horizontalHeader()->font()).horizontalAdvance(headers[c]));
    }
    EXPECT_EQ(screen->findChild<QPushButton *>(QStringLiteral("Button1"))->text(),
              QStringLiteral("Inclusão"));
    EXPECT_EQ(screen->findChild<QPushButton *>(QStringLiteral("Button2"))->text(),
              QStringLiteral("Saida"));
    bool statusShown = false;
    // Looks through every label, so no object name is assumed for the status line.
    for (const QLabel *label : screen->findChildren<QLabel *>())
        statusShown |=
            label->text() == QStringLiteral("ENTER-Alteração DEL-Exclusão INS-Inclusão ESC-Saida");
    EXPECT_TRUE(statusShown);
}

TEST_F(ConsolidatedListing, EmptyListingOffersOnlyANewSheet) {
    auto screen = open();
    QTableWidget *grid = screen->grid();
    // With nothing stored, the grid holds only the blank row.
    EXPECT_EQ(test::gridRows(grid), QStringList{kBlankRow});

    // The blank row opens nothing and deletes nothing (no question asked).
    QTest::keyClick(grid, Qt::Key_Return);
    doubleClickRow(grid, 0);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_TRUE(opened.empty());
    // Delete on the blank row never reaches the confirm question, and Return or a double click
    // there opens nothing.
    EXPECT_TRUE(prompter.calls().empty());

    // Insert asks the opener for a new sheet, which it gets as an empty key.
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (QStringList{QString(), QString(), QString()}));
    // The button does the same.
    QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2u);
    // Opening a sheet leaves the listing shown.
    EXPECT_TRUE(screen->isVisible());
}

TEST_F(ConsolidatedListing, DeletionAsksAndDeletesOnlyOnYes) {
    // The same scenario runs for No, then Yes. The end of the loop clears the prompter and the
    // table, so the second pass starts again from sheets 001 and 002.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        storeSheet(QStringLiteral("001"));
        storeSheet(QStringLiteral("002"));
        auto screen = open();
        QTableWidget *grid = screen->grid();
        ASSERT_EQ(test::gridRows(grid),
                  (QStringList{kEstb + u'|' + kCmp + QStringLiteral("|001"),
                               kEstb + u'|' + kCmp + QStringLiteral("|002"), kBlankRow}));
        // Row 0 is sheet 001. The question names that row's establishment, competence and sheet.
        grid->setCurrentCell(0, 0);
        prompter.planConfirm(yes);
        QTest::keyClick(grid, Qt::Key_Delete);
        EXPECT_EQ(prompter.questions(),
                  std::vector<QString>{QStringLiteral(
                      "Deseja Excluir o ZEM do ESTB 1234567 Comp. 202611 Folha 001 ?")});
        if (yes) {
            // Yes removes both lines of sheet 001 and reads the list again, leaving sheet 002 and
            // the blank row.
            EXPECT_EQ(storedSheets(), QStringList{QStringLiteral("002")});
            EXPECT_EQ(test::gridRows(grid),
                      (QStringList{kEstb + u'|' + kCmp + QStringLiteral("|002"), kBlankRow}));
        } else {
            EXPECT_EQ(storedSheets(), (QStringList{QStringLiteral("001"), QStringLiteral("002")}));
            // No keeps both sheets and the blank row: 3 rows.
            EXPECT_EQ(grid->rowCount(), 3);
        }
        EXPECT_TRUE(opened.empty());
        prompter.clear();
        db.session().run(QStringLiteral("DELETE FROM S_PRD"));
        db.session().commit();
    }
}

TEST_F(ConsolidatedListing, EnterAndDoubleClickOpenTheRowsSheetAndTheListIsReadAgain) {
    storeSheet(QStringLiteral("001"));
    storeSheet(QStringLiteral("002"));
    // `saved` starts at the highest stored sheet. Each opening stores the next one, zero-padded to
    // three digits: 003, then 004.
    int saved = 2;
    // The entry screen stands in: each opening saves one more sheet.
    auto screen =
        open([&] { storeSheet(QStringLiteral("%1").arg(++saved, 3, 10, QLatin1Char('0'))); });
    QTableWidget *grid = screen->grid();

    // The current cell is in column 2 of row 1. The row, not the column, picks sheet 002.
    grid->setCurrentCell(1, 2);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (QStringList{kEstb, kCmp, QStringLiteral("002")}));
    // The listing is read again once the opener returns: 001, 002, the new 003 and the blank row
    // make 4.
    EXPECT_EQ(grid->rowCount(), 4) << "sheet 003 is listed after the entry screen closed";

    doubleClickRow(grid, 0);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], (QStringList{kEstb, kCmp, QStringLiteral("001")}));
    // Opening 001 stores 004: four sheets plus the blank row make 5.
    EXPECT_EQ(grid->rowCount(), 5);
}

TEST_F(ConsolidatedListing, FailedDeletionIsReportedAndKeepsTheRows) {
    storeSheet(QStringLiteral("001"));
    storeSheet(QStringLiteral("002"));
    // Another workstation has sheet 001 open.
    std::unique_ptr<Session> other = db.openAnother();
    // The other session's load of sheet 001 leaves that sheet held, so the listing's delete meets
    // the database's concurrent-update conflict.
    SheetStore(*other).loadConsolidated({kEstb, kCmp, QStringLiteral("001")},
                                        QStringLiteral("202612"));

    auto screen = open();
    QTableWidget *grid = screen->grid();
    grid->setCurrentCell(0, 0);
    prompter.planConfirm(true);
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_TRUE(prompter.messages().front().contains(
        QStringLiteral("update conflicts with concurrent update")))
        << prompter.messages().front().toStdString();
    // The failed deletion leaves all three rows in the grid.
    EXPECT_EQ(grid->rowCount(), 3);
    // Nothing of the deletion is left to be committed by the next commit.
    if (db.session().inTransaction())
        db.session().commit();
    // The other session's commit ends its hold, so its next read sees what is really stored.
    other->commit();
    EXPECT_EQ(test::rowsOf(*other, QStringLiteral("SELECT PRD_FLH, PRD_SEQ FROM S_PRD "
                                                  "ORDER BY PRD_FLH, PRD_SEQ")),
              (QStringList{QStringLiteral("001|01"), QStringLiteral("001|02"),
                           QStringLiteral("002|01"), QStringLiteral("002|02")}));
}

TEST_F(ConsolidatedListing, EscAndSaidaClose) {
    // Closing by the Esc key and by the Saida button, each on a fresh screen.
    for (bool byKey : {true, false}) {
        auto screen = open();
        if (byKey)
            QTest::keyClick(screen->grid(), Qt::Key_Escape);
        else
            QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("Button2")),
                              Qt::LeftButton);
        EXPECT_FALSE(screen->isVisible());
    }
}

} // namespace
