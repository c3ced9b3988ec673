/*
 * Tests SheetStore, which saves, loads, lists and deletes production sheets in S_PRD, each test
 * against its own temporary database. The fixture opens a TempDatabase and a SheetStore on that
 * database's session. Its helpers insert rows shaped the way other writers leave them, and read
 * every column back as pipe-joined strings ordered by sheet and line. The tests check several
 * things: saveSheet leaves its transaction for the caller to commit; a load holds the sheet so
 * that another session's load fails at once with SheetLocked; SheetHold lets the sheet go;
 * listings and pages match plain DISTINCT statements. The last tests check that production totals
 * stay in step and that a whole-sheet save ends as line-by-line saves do.
 */
#include "core/month_overview.h"
#include "core/production_totals.h"
#include "entry/sheet_hold.h"
#include "entry/sheet_store.h"
#include "platform/fb/call_counts.h"
#include "support/patient_line.h"
#include "support/production_fixture.h"
#include "support/qt_printers.h"
#include "support/test_db.h"
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace zem;

namespace {

// Stored in PRD_MVM by every save, and loads only return lines of this movement.
const QString kMovement = QStringLiteral("202612");
// Establishment written to PRD_UID; it is the first key cell of every sheet used here.
const QString kEstb = QStringLiteral("1234567");
// Competence written to PRD_CMP; it is the second key cell of every sheet used here.
const QString kCmp = QStringLiteral("202611");

// Every S_PRD column a consolidated line can touch, in one readable row.
const QString kAllColumns = QStringLiteral(
    "SELECT PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_PA, PRD_CBO, PRD_IDADE,"
    " CAST(PRD_QT_P AS INTEGER), PRD_MVM, PRD_NHIMED, PRD_DTATEN, PRD_NHIPAC, PRD_SEXO,"
    " PRD_IBGE, PRD_CID, PRD_CATEN, PRD_NAUT, PRD_FLPA, PRD_FLCBO, PRD_FLCA, PRD_FLIDA,"
    " PRD_FLQT, PRD_FLER, PRD_FLMUN, PRD_FLCID, PRD_NMPAC, PRD_DTNASC, PRD_RACA, PRD_ETNIA"
    " FROM S_PRD");

// Builds one consolidated line of the fixed establishment and competence. By default the age is
// "30", which the store writes as "030", and the quantity is "5".
ConsolidatedItem item(const QString &sheet, const QString &seq, const QString &procedure,
                      const QString &age = QStringLiteral("30"),
                      const QString &quantity = QStringLiteral("5")) {
    ConsolidatedItem it;
    it.sheet = sheet;
    it.establishment = kEstb;
    it.competence = kCmp;
    it.seq = seq;
    it.procedure = procedure;
    it.cbo = QStringLiteral("225125");
    it.age = age;
    it.quantity = quantity;
    // All five flags start at "0", so a test that changes one of them sees only that column
    // differ.
    it.procedureFlag = it.cboFlag = it.ageFlag = it.quantityFlag = it.generalFlag =
        QStringLiteral("0");
    return it;
}

// Each test gets a fresh database, and a store that shares the fixture's session. The store's
// writes therefore ride in the same transaction that s() commits or rolls back.
class SheetStoreTest : public ::testing::Test {
  protected:
    // Every statement in the tests goes through this one session unless a test opens another.
    Session &s() { return db.session(); }

    // Values bind to the placeholders in order of appearance. Nothing is committed here.
    void exec(const QString &sql, const QVariantList &values = {}) { s().run(sql, values); }

    // A stored production row written the way other parts of the program
    // (individualised entry, remittance import) leave them.
    void storeRow(const QString &org, const QString &flh, const QString &seq,
                  const QString &mvm = kMovement, const QString &nhimed = QStringLiteral(""),
                  const QString &cbo = QStringLiteral("225125"), const QString &uid = kEstb) {
        // The values follow the placeholders one to one. The four flags become 1, 2, 3 and 4 so a
        // reader can see which column a rewrite touches. The six patient columns are filled so the
        // tests can tell which of them a save keeps. Columns not listed stay NULL and read back as
        // <null>.
        exec(QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ,"
                            " PRD_PA, PRD_CBO, PRD_NHIMED, PRD_IDADE, PRD_QT_P, PRD_MVM,"
                            " PRD_FLPA, PRD_FLCBO, PRD_FLIDA, PRD_FLQT, PRD_NMPAC, PRD_DTNASC,"
                            " PRD_RACA, PRD_ETNIA, PRD_SEXO, PRD_CID)"
                            " VALUES (:org, :uid, :cmp, :flh, :seq, :pa, :cbo, :nhimed, :age,"
                            " :qty, :mvm, :f1, :f2, :f3, :f4, :nm, :dt, :raca, :etnia, :sexo,"
                            " :cid)"),
             {org,
              uid,
              kCmp,
              flh,
              seq,
              QStringLiteral("0301010072"),
              cbo,
              nhimed,
              QStringLiteral("045"),
              3,
              mvm,
              QStringLiteral("1"),
              QStringLiteral("2"),
              QStringLiteral("3"),
              QStringLiteral("4"),
              QStringLiteral("MARIA DA SILVA"),
              QStringLiteral("19800101"),
              QStringLiteral("05"),
              QStringLiteral("0012"),
              QStringLiteral("F"),
              QStringLiteral("A00")});
    }

    // The where text is appended straight after FROM S_PRD, so it must begin with a space. CAST
    // turns the stored quantity into an integer so it prints as, for example, 5 rather than a
    // decimal.
    QStringList rows(const QString &where = QString()) {
        return test::rowsOf(s(),
                            kAllColumns + where + QStringLiteral(" ORDER BY PRD_FLH, PRD_SEQ"));
    }

    // Declared before store: members are built in declaration order, so the database exists when
    // store takes its session.
    test::TempDatabase db;
    // Shares the fixture's session, so anything the store writes is visible to s() before any
    // commit.
    SheetStore store{db.session()};
};

// Consolidated sheets are keyed by establishment, competence and sheet number only.
ConsolidatedSheetKey key(const QString &sheet) {
    return {kEstb, kCmp, sheet};
}

// ---- saveSheet: each line as Grava_Item_ZEM writes it -----------------

TEST_F(SheetStoreTest, NewLineIsInsertedWithEveryColumnOfTheSheet) {
    // Each flag gets a distinct value so the stored row shows where each one lands. The general
    // flag ends in PRD_FLER, while PRD_FLCA, PRD_FLMUN and PRD_FLCID are written as 0. The eight
    // columns between PRD_MVM and PRD_FLPA are written empty, and the patient columns stay NULL.
    ConsolidatedItem it =
        item(QStringLiteral("001"), QStringLiteral("07"), QStringLiteral("0301010072"));
    it.procedureFlag = QStringLiteral("4");
    it.cboFlag = QStringLiteral("1");
    it.ageFlag = QStringLiteral("2");
    it.quantityFlag = QStringLiteral("3");
    it.generalFlag = QStringLiteral("5");
    // The line is new, so it is inserted. Its age "30" becomes "030", and the quantity text "5"
    // becomes the number 5.
    store.saveSheet({it}, kMovement);
    EXPECT_EQ(rows(), QStringList{QStringLiteral(
                          "ZEM|1234567|202611|001|07|0301010072|225125|030|5|202612||||||||"
                          "|4|1|0|2|3|5|0|0|<null>|<null>|<null>|<null>")});
    // The caller owns the commit. A save that committed would also commit whatever the screen had
    // pending.
    EXPECT_TRUE(s().inTransaction()) << "the write must not commit";
}

// Each case gives an age text and a quantity text, with the values expected in the table. Ages are
// padded to three digits, and text that is not a number becomes "000" or 0. For example, age "7"
// with quantity "x" is stored as 007 and 0.
TEST_F(SheetStoreTest, AgeAndQuantityTextsBecomeStoredNumbers) {
    struct Case {
        const char *age, *quantity, *storedAge;
        int storedQuantity;
    } cases[] = {
        {"", "12", "000", 12},  {"7", "x", "007", 0},
        {"abc", "", "000", 0},  {"110", "999999", "110", 999999},
        {"045", "0", "045", 0},
    };
    // A fresh line number per case ("01", "02", and so on) makes each save an insert, so the query
    // reads only that case's row.
    int seq = 0;
    for (const Case &c : cases) {
        // Zero-padded to two digits to match the sequence values stored elsewhere; for example, 3
        // gives "03".
        const QString line = QStringLiteral("%1").arg(++seq, 2, 10, QLatin1Char('0'));
        store.saveSheet({item(QStringLiteral("001"), line, QStringLiteral("0301010072"),
                              QString::fromLatin1(c.age), QString::fromLatin1(c.quantity))},
                        kMovement);
        // Reads back only the age and quantity of the line this case just saved.
        EXPECT_EQ(test::rowsOf(s(), QStringLiteral("SELECT PRD_IDADE, PRD_QT_P FROM S_PRD "
                                                   "WHERE PRD_SEQ = '") +
                                        line + QStringLiteral("'")),
                  QStringList{QString::fromLatin1(c.storedAge) + u'|' +
                              QString::number(c.storedQuantity)})
            << "age '" << c.age << "' quantity '" << c.quantity << "'";
    }
}

// After the save, PRD_NHIMED, PRD_SEXO and PRD_CID are blanked like the other sheet-owned columns.
// Only PRD_NMPAC, PRD_DTNASC, PRD_RACA and PRD_ETNIA survive the rewrite.
TEST_F(SheetStoreTest, StoredLineIsRewrittenInEveryRowOfItsKeyKeepingThePatientColumns) {
    // Two rows under one key, one of an older movement: both are rewritten,
    // none is added, and the columns the sheet does not own stay as they were.
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("03"));
    // The same sheet and line under an older movement and with a professional set. It is still
    // rewritten to the new movement with an empty PRD_NHIMED.
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("03"),
             QStringLiteral("202608"), QStringLiteral("123456789012345"));
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("04"));
    ConsolidatedItem it =
        item(QStringLiteral("001"), QStringLiteral("03"), QStringLiteral("0202020202"),
             QStringLiteral("9"), QStringLiteral("8"));
    it.cbo = QStringLiteral("322205");
    it.cboFlag = QStringLiteral("7");
    store.saveSheet({it}, kMovement);

    const QString rewritten =
        QStringLiteral("ZEM|1234567|202611|001|03|0202020202|322205|009|8|202612||||||||"
                       "|0|7|0|0|0|0|0|0|MARIA DA SILVA|19800101|05|0012");
    // Both rows under the 001/03 key become identical, and no third row is added for that key.
    EXPECT_EQ(rows(), (QStringList{rewritten, rewritten,
                                   QStringLiteral("ZEM|1234567|202611|001|04|0301010072|225125|"
                                                  "045|3|202612||<null>|<null>|F|<null>|A00|<null>|"
                                                  "<null>|1|2|<null>|3|4|<null>|<null>|<null>|"
                                                  "MARIA DA SILVA|19800101|05|0012")}));
}

TEST_F(SheetStoreTest, BlankProcedureDeletesEveryRowOfTheLineOnly) {
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("03"));
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("03"),
             QStringLiteral("202608"));
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("04"));
    storeRow(QStringLiteral("ZEM"), QStringLiteral("002"), QStringLiteral("03"));
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("03"));
    store.saveSheet({item(QStringLiteral("001"), QStringLiteral("03"), QStringLiteral("  "))},
                    kMovement);
    // Origin is part of what identifies the line, so the ZEI row with the same sheet and line
    // survives.
    EXPECT_EQ(test::rowsOf(s(), QStringLiteral("SELECT PRD_ORG, PRD_FLH, PRD_SEQ FROM S_PRD "
                                               "ORDER BY PRD_ORG, PRD_FLH, PRD_SEQ")),
              (QStringList{QStringLiteral("ZEI|001|03"), QStringLiteral("ZEM|001|04"),
                           QStringLiteral("ZEM|002|03")}));
    // Nothing to delete is not an error.
    store.saveSheet({item(QStringLiteral("009"), QStringLiteral("01"), QString())}, kMovement);
}

// ---- loadConsolidated -------------------------------------------------

TEST_F(SheetStoreTest, LoadGivesTheSheetsLinesOfTheMovementTrimmed) {
    // Only this row and the padded one belong to sheet 001 of the current movement.
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("02"));
    // Filtered out because its PRD_MVM differs from the movement asked for.
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("05"),
             QStringLiteral("202608")); // another movement
    // Belongs to sheet 002, so it is not part of the load.
    storeRow(QStringLiteral("ZEM"), QStringLiteral("002"), QStringLiteral("01"));
    // Has the same sheet number but the ZEI origin, so it is not part of the consolidated load.
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("01"));
    // A line left padded by a fixed-width source, with a fractional quantity.
    exec(QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_PA,"
                        " PRD_CBO, PRD_IDADE, PRD_QT_P, PRD_MVM, PRD_FLPA, PRD_FLCBO, PRD_FLIDA,"
                        " PRD_FLQT) VALUES ('ZEM', :uid, :cmp, '001', '01', '0301010072',"
                        " '2251  ', '7  ', 2.6, :mvm, '0', '0', '0', '0')"),
         {kEstb, kCmp, kMovement});

    // Returns the stored lines of sheet 001 in this movement, as ConsolidatedStoredLine values.
    std::vector<ConsolidatedStoredLine> lines =
        store.loadConsolidated(key(QStringLiteral("001")), kMovement);
    // Sorted because the test does not rely on the order the load returns.
    std::sort(lines.begin(), lines.end(),
              [](const auto &a, const auto &b) { return a.seq < b.seq; });
    ASSERT_EQ(lines.size(), 2u);
    const ConsolidatedStoredLine &padded = lines[0];
    EXPECT_EQ(padded.seq, QStringLiteral("01"));
    // Trailing blanks are trimmed on load: "2251  " gives "2251" and "7  " gives "7". Unlike a
    // save, a load does not pad the age to three digits.
    EXPECT_EQ(padded.cbo, QStringLiteral("2251"));
    EXPECT_EQ(padded.age, QStringLiteral("7"));
    // The fractional quantity 2.6 comes back rounded to 3.
    EXPECT_EQ(padded.quantity, 3);
    const ConsolidatedStoredLine &l = lines[1];
    // The stored flags 1 to 4 come back in the order procedure, occupation, age, quantity.
    EXPECT_EQ(
        QStringList({l.seq, l.procedure, l.cbo, l.age, QString::number(l.quantity), l.procedureFlag,
                     l.cboFlag, l.ageFlag, l.quantityFlag}),
        QStringList({QStringLiteral("02"), QStringLiteral("0301010072"), QStringLiteral("225125"),
                     QStringLiteral("045"), QStringLiteral("3"), QStringLiteral("1"),
                     QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));

    // A sheet with no lines gives an empty result rather than an error.
    EXPECT_TRUE(store.loadConsolidated(key(QStringLiteral("003")), kMovement).empty());
}

// Blank age and non-numeric quantity are stored as "000" and 0, and load back as those values, not
// as the original texts.
TEST_F(SheetStoreTest, WrittenLinesLoadBackAsTheScreenShowsThem) {
    ConsolidatedItem it =
        item(QStringLiteral("001"), QStringLiteral("01"), QStringLiteral("0301010072"),
             QStringLiteral(""), QStringLiteral("x"));
    it.quantityFlag = QStringLiteral("1");
    store.saveSheet({it}, kMovement);
    // Committed so that the load reads the saved line as stored.
    s().commit();
    const auto lines = store.loadConsolidated(key(QStringLiteral("001")), kMovement);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].age, QStringLiteral("000"));
    EXPECT_EQ(lines[0].quantity, 0);
    EXPECT_EQ(lines[0].quantityFlag, QStringLiteral("1"));
}

// Proves a held sheet is refused without waiting, and that only that sheet is affected.
TEST_F(SheetStoreTest, SheetHeldByAnotherSessionIsRefusedAtOnce) {
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("01"));
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("02"));
    // Committed so that the second session can see the rows and lock them.
    s().commit();

    std::unique_ptr<Session> other = db.openAnother();
    SheetStore otherStore(*other);
    // The other session's load takes the sheet and keeps it until that session's transaction ends.
    ASSERT_EQ(otherStore.loadConsolidated(key(QStringLiteral("001")), kMovement).size(), 2u);

    QElapsedTimer timer;
    timer.start();
    // Must fail with SheetLocked rather than wait on the other transaction.
    EXPECT_THROW(store.loadConsolidated(key(QStringLiteral("001")), kMovement), SheetLocked);
    // A waiting transaction would block until the other one ends.
    EXPECT_LT(timer.elapsed(), 5000);
    // Another sheet of the same establishment is free.
    storeRow(QStringLiteral("ZEM"), QStringLiteral("002"), QStringLiteral("01"));
    // Sheet 002 was just inserted by this session and is held by no one else, so its load
    // succeeds.
    EXPECT_EQ(store.loadConsolidated(key(QStringLiteral("002")), kMovement).size(), 1u);

    // The locks go with the other session's commit.
    other->commit();
    // With the other session committed, sheet 001 loads again with both lines.
    EXPECT_EQ(store.loadConsolidated(key(QStringLiteral("001")), kMovement).size(), 2u);
}

// A sheet screen that closes unsaved, or loads another sheet, lets go of
// the sheet at once: another workstation loads it and may empty the
// production; what the session had pending before the screen opened stays,
// and a transaction the screen began (its own reads) ends with it.
TEST_F(SheetStoreTest, ASheetLetGoUnsavedIsFreeAtOnceAndEarlierWorkStays) {
    // Cases combine earlier uncommitted work, reads before the first load, and a sheet that is
    // stored ("001") or new ("009").
    struct Case {
        const char *what;
        bool pendingBefore; // unrelated work pending when the screen opens
        bool screenReads;   // the screen reads before its first load
        const char *sheet;  // "001" is stored, "009" has no line yet
    } cases[] = {
        {"stored sheet, nothing pending", false, false, "001"},
        {"stored sheet, the screen's reads first", false, true, "001"},
        {"stored sheet, earlier work pending", true, true, "001"},
        {"new sheet, nothing pending", false, false, "009"},
        {"new sheet, earlier work pending", true, false, "009"},
    };
    // Sheet 001 has one committed line; sheet 009 has none.
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("01"));
    s().commit();
    std::unique_ptr<Session> other = db.openAnother();
    SheetStore otherStore(*other);
    // Sheet 002 has no rows and is used as the other sheet the screen switches to.
    const ConsolidatedSheetKey free = key(QStringLiteral("002"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ConsolidatedSheetKey sheet = key(QLatin1String(c.sheet));
        // An update that changes nothing but still leaves this session with a pending write, which
        // the hold must not end.
        if (c.pendingBefore)
            exec(QStringLiteral("UPDATE S_CTR SET CTR_MVM = CTR_MVM"));
        {
            // Created before the screen's reads, as a screen would be opened.
            SheetHold hold(s());
            if (c.screenReads)
                s().scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD"));
            // Starts the hold before the first load, so the hold knows whether the transaction and
            // the pending work were already there.
            hold.begin();
            store.loadConsolidated(sheet, kMovement);
            EXPECT_TRUE(hold.active());
            // While this session holds the sheet, the other session's load is refused.
            EXPECT_THROW(otherStore.loadConsolidated(sheet, kMovement), SheetLocked);
            // Another sheet loaded in its place: the first one goes.
            hold.begin();
            store.loadConsolidated(free, kMovement);
            // Succeeds once the switch has released the first sheet; the other session's rollback
            // then drops what it took.
            EXPECT_NO_THROW(otherStore.loadConsolidated(sheet, kMovement));
            other->rollback();
            // Holding the sheet again checks that leaving the scope, as a closed screen does, also
            // releases it.
            store.loadConsolidated(sheet, kMovement); // held again, then the screen closes
        }
        // The hold ends only the transaction it began. The earlier update keeps the transaction
        // open.
        EXPECT_EQ(s().inTransaction(), c.pendingBefore);
        EXPECT_NO_THROW(otherStore.loadConsolidated(sheet, kMovement));
        other->rollback();
        // The export's emptying of the production is not held up either.
        EXPECT_NO_THROW(other->run(QStringLiteral("DELETE FROM S_PRD")));
        other->rollback();
        if (c.pendingBefore) {
            // The earlier work is still this session's, uncommitted.
            EXPECT_THROW(other->run(QStringLiteral("UPDATE S_CTR SET CTR_MVM = CTR_MVM")),
                         fb::DbError);
            other->rollback();
            // Drops the earlier work so that the next case starts with no transaction.
            s().rollback();
        }
    }
}

// Shows that a committed save survives the hold's end, and that the hold ends the transaction a
// later read opened.
TEST_F(SheetStoreTest, ASavedSheetStaysWhenItsScreenCloses) {
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("01"));
    s().commit();
    {
        SheetHold hold(s());
        hold.begin();
        store.loadConsolidated(key(QStringLiteral("001")), kMovement);
        store.saveSheet(
            {item(QStringLiteral("001"), QStringLiteral("01"), QStringLiteral("0301010072"),
                  QStringLiteral("30"), QStringLiteral("7"))},
            kMovement);
        // The save is committed before the hold is told, so the hold is no longer active.
        s().commit();
        hold.committed();
        EXPECT_FALSE(hold.active());
        // This read opens a new transaction after the commit, which the hold ends when the scope
        // closes without undoing the save.
        store.loadConsolidated(key(QStringLiteral("001")), kMovement); // read again after the save
    }
    EXPECT_FALSE(s().inTransaction());
    std::unique_ptr<Session> other = db.openAnother();
    // A fresh session sees the committed quantity 7, so the save was kept.
    EXPECT_EQ(test::rowsOf(*other, QStringLiteral("SELECT CAST(PRD_QT_P AS INTEGER) FROM S_PRD")),
              QStringList{QStringLiteral("7")});
    EXPECT_EQ(SheetStore(*other).loadConsolidated(key(QStringLiteral("001")), kMovement).size(),
              1u);
}

// A sheet with no stored line has no row to lock: two workstations typing
// the same new sheet would both insert its lines.
TEST_F(SheetStoreTest, NewSheetOpenAtAnotherWorkstationIsRefusedAtOnce) {
    // An individualised sheet is keyed by establishment, competence, sheet number, professional
    // and occupation.
    const IndividualisedSheetKey zei{kEstb, kCmp, QStringLiteral("004"),
                                     QStringLiteral("111111111111111"), QStringLiteral("225125")};
    // Both load kinds are tried on a sheet with no stored lines, so the lock cannot rest on line
    // rows.
    const struct Case {
        const char *name;
        std::function<void(SheetStore &)> open;
    } cases[] = {
        {"consolidated",
         [](SheetStore &st) { st.loadConsolidated(key(QStringLiteral("009")), kMovement); }},
        {"individualised", [&](SheetStore &st) { st.loadIndividualised(zei, kMovement); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Covers a session that ends with a rollback and one that ends with a commit. Both must
        // free the sheet.
        for (bool openedBefore : {false, true}) {
            SCOPED_TRACE(openedBefore ? "opened and left before" : "never opened");
            // A new session each round, so nothing held from the previous round carries over.
            std::unique_ptr<Session> other = db.openAnother();
            SheetStore otherStore(*other);
            // The other session opens the empty sheet first and keeps it open.
            c.open(otherStore);
            QElapsedTimer timer;
            timer.start();
            // This session's load of the same empty sheet fails with SheetLocked within the time
            // bound.
            EXPECT_THROW(c.open(store), SheetLocked);
            EXPECT_LT(timer.elapsed(), 5000);
            // Drops anything the refused load may have left open in this session.
            if (s().inTransaction())
                s().rollback();
            // Leaving the sheet (saving or not) frees it.
            if (openedBefore)
                other->rollback();
            else
                other->commit();
            // With the other session ended, the same load now succeeds.
            EXPECT_NO_THROW(c.open(store));
            // Releases this session's hold before the next round.
            s().rollback();
        }
    }
}

// A load refused because another workstation holds one of the sheet's
// lines lets go of the sheet's register row: the sheet stays free for the
// others, and a register row written for it is not committed later.
TEST_F(SheetStoreTest, ARefusedLoadReleasesTheRegisterRowItTook) {
    // The two stored rows give each case a line that another session can lock directly.
    const IndividualisedSheetKey zei{kEstb, kCmp, QStringLiteral("004"),
                                     QStringLiteral("111111111111111"), QStringLiteral("225125")};
    // Sheet 009's stored line, which the holder session will update and so lock.
    storeRow(QStringLiteral("ZEM"), QStringLiteral("009"), QStringLiteral("01"));
    // The stored line of the individualised sheet 004; it is found through its professional.
    storeRow(QStringLiteral("ZEI"), QStringLiteral("004"), QStringLiteral("01"), kMovement,
             zei.professionalNhi);
    s().commit();
    const struct Case {
        const char *name, *sheet;
        std::function<void(SheetStore &)> open;
    } cases[] = {
        {"consolidated", "009",
         [](SheetStore &st) { st.loadConsolidated(key(QStringLiteral("009")), kMovement); }},
        {"individualised", "004", [&](SheetStore &st) { st.loadIndividualised(zei, kMovement); }},
    };
    // Counts register rows in S_PRD_FOLHA for a sheet number. It matches on FOL_FLH only.
    auto registered = [&](const char *sheet) {
        return s().scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD_FOLHA WHERE FOL_FLH = :f"),
                          {QString::fromLatin1(sheet)});
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool openedBefore : {false, true}) {
            SCOPED_TRACE(openedBefore ? "opened and left before" : "never opened");
            // Starts each round with an empty, committed register.
            s().run(QStringLiteral("DELETE FROM S_PRD_FOLHA"));
            s().commit();
            // A load committed here leaves one committed register row for the sheet.
            if (openedBefore) {
                c.open(store);
                s().commit();
            }
            std::unique_ptr<Session> holder = db.openAnother();
            // Locks the sheet's stored lines through an uncommitted update, without taking the
            // register row.
            holder->run(QStringLiteral("UPDATE S_PRD SET PRD_QT_P = 4 WHERE PRD_FLH = :f"),
                        {QString::fromLatin1(c.sheet)});
            // This load reaches a held line and is refused.
            EXPECT_THROW(c.open(store), SheetLocked);
            holder->rollback();

            std::unique_ptr<Session> other = db.openAnother();
            SheetStore otherStore(*other);
            // Another session loads the sheet without a lock conflict, so the refused load did not
            // keep the register row.
            EXPECT_NO_THROW(c.open(otherStore));
            other->rollback();
            // Committing this session must not write a register row for the refused load.
            s().commit();
            // One row remains only where the earlier committed load wrote it.
            EXPECT_EQ(registered(c.sheet).toInt(), openedBefore ? 1 : 0);
        }
    }
}

// Ensures the lock check does not turn every database error into SheetLocked.
TEST_F(SheetStoreTest, OrdinaryDatabaseFailureIsNotReportedAsALock) {
    // The Empty shape gives a database without the production tables.
    test::TempDatabase bare(test::TempDatabase::Shape::Empty);
    SheetStore bareStore(bare.session());
    try {
        bareStore.loadConsolidated(key(QStringLiteral("001")), kMovement);
        // Reached only when the load does not throw at all.
        FAIL() << "a load without the table must fail";
    } catch (const SheetLocked &) {
        FAIL() << "a missing table is not a lock";
    } catch (const fb::DbError &e) {
        // The error must not report a lock conflict; its text is printed if it does.
        EXPECT_FALSE(e.isLockConflict()) << e.text().toStdString();
    }
}

// ---- listSheets / deleteSheet -----------------------------------------

TEST_F(SheetStoreTest, ConsolidatedSheetsAreListedAndDeletedOneByOne) {
    // Two sheets of the ZEM origin with two lines each.
    for (const char *flh : {"001", "002"})
        for (const char *seq : {"01", "02"})
            storeRow(QStringLiteral("ZEM"), QString::fromLatin1(flh), QString::fromLatin1(seq));
    // A row of sheet 001 under the older movement, which the listing must not show as a separate
    // sheet.
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("03"),
             QStringLiteral("202608")); // an older movement still belongs to the sheet
    // A ZEI row with sheet number 001, which must stay out of the ZEM listing and survive the
    // deletion.
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("01"), kMovement,
             QStringLiteral("123456789012345"));
    s().commit();

    // Consolidated listing cells: establishment, competence, sheet.
    const QStringList first{kEstb, kCmp, QStringLiteral("001")};
    const QStringList second{kEstb, kCmp, QStringLiteral("002")};
    // One entry per sheet, whatever the number of lines or movements, in ascending order.
    EXPECT_EQ(store.listSheets(QStringLiteral("ZEM")), (std::vector<QStringList>{first, second}));

    // Takes the listing cells of one sheet. It commits, and removes the sheet's rows of every
    // movement.
    store.deleteSheet(QStringLiteral("ZEM"), first);
    EXPECT_FALSE(s().inTransaction()) << "the deletion commits";
    EXPECT_EQ(store.listSheets(QStringLiteral("ZEM")), std::vector<QStringList>{second});
    // Sheet 001's three ZEM rows are gone; the ZEI row and sheet 002 remain.
    EXPECT_EQ(test::rowsOf(s(), QStringLiteral("SELECT PRD_ORG, PRD_FLH, PRD_SEQ FROM S_PRD "
                                               "ORDER BY PRD_ORG, PRD_FLH, PRD_SEQ")),
              (QStringList{QStringLiteral("ZEI|001|01"), QStringLiteral("ZEM|002|01"),
                           QStringLiteral("ZEM|002|02")}));
    // An origin other than the two the store knows is rejected.
    EXPECT_THROW(store.listSheets(QStringLiteral("XYZ")), std::invalid_argument);
    // A ZEM key needs all three cells, so two cells are rejected.
    EXPECT_THROW(store.deleteSheet(QStringLiteral("ZEM"), {kEstb, kCmp}), std::invalid_argument);
}

TEST_F(SheetStoreTest, IndividualisedSheetsOfDifferentProfessionalsAreSeparate) {
    const QString nhiA = QStringLiteral("111111111111111");
    const QString nhiB = QStringLiteral("222222222222222");
    // Professional B is inserted first, yet it is listed last because the listing orders by
    // professional.
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("01"), kMovement, nhiB);
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("01"), kMovement, nhiA);
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("02"), kMovement, nhiA);
    // The same professional and sheet with another occupation makes a separate sheet.
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("01"), kMovement, nhiA,
             QStringLiteral("322205"));
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("01"));
    s().commit();

    // Cells in the listing's column order: ESTB, Comp., NHI, CBO, Folha.
    const QStringList a{kEstb, kCmp, nhiA, QStringLiteral("225125"), QStringLiteral("001")};
    const QStringList a2{kEstb, kCmp, nhiA, QStringLiteral("322205"), QStringLiteral("001")};
    const QStringList b{kEstb, kCmp, nhiB, QStringLiteral("225125"), QStringLiteral("001")};
    // The listing orders by professional, then occupation, so the order is a, a2, b.
    EXPECT_EQ(store.listSheets(QStringLiteral("ZEI")), (std::vector<QStringList>{a, a2, b}));

    // Deletes both lines of professional A under occupation 225125 only.
    store.deleteSheet(QStringLiteral("ZEI"), a);
    EXPECT_EQ(store.listSheets(QStringLiteral("ZEI")), (std::vector<QStringList>{a2, b}));
    // The ZEM sheet 001 is untouched by the ZEI deletion.
    EXPECT_EQ(store.listSheets(QStringLiteral("ZEM")).size(), 1u);
}

// Checks that a deletion stopped by a lock undoes its own work but leaves the caller's earlier
// uncommitted work.
TEST_F(SheetStoreTest, FailedDeletionUndoesOnlyItself) {
    for (bool pendingBefore : {false, true}) {
        SCOPED_TRACE(pendingBefore ? "with earlier pending work" : "without pending work");
        // Clears the rows from the previous round; the commit below makes the two new lines
        // visible.
        exec(QStringLiteral("DELETE FROM S_PRD"));
        storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("01"));
        storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("02"));
        s().commit();
        // Another workstation holds line 02 only, so the deletion can reach
        // line 01 before it fails.
        std::unique_ptr<Session> other = db.openAnother();
        fb::Query &lock = other->query();
        lock.setSql(QStringLiteral("SELECT PRD_SEQ FROM S_PRD WHERE PRD_SEQ = '02' "
                                   "FOR UPDATE WITH LOCK"));
        // Fetching the row takes the lock, and the lock lasts until that session's transaction
        // ends.
        ASSERT_TRUE(lock.first());
        // Closing the cursor keeps the lock, since the transaction stays open.
        lock.close();
        // An uncommitted save of sheet 003 that the failed deletion must not undo.
        if (pendingBefore)
            store.saveSheet(
                {item(QStringLiteral("003"), QStringLiteral("01"), QStringLiteral("0301010072"))},
                kMovement);

        try {
            store.deleteSheet(QStringLiteral("ZEM"), {kEstb, kCmp, QStringLiteral("001")});
            ADD_FAILURE() << "the deletion should fail on the held line";
        } catch (const fb::DbError &e) {
            EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
        }
        // Earlier pending work is still pending; a transaction the deletion
        // opened is gone.
        EXPECT_EQ(s().inTransaction(), pendingBefore);
        EXPECT_EQ(test::rowsOf(s(), QStringLiteral("SELECT PRD_FLH, PRD_SEQ FROM S_PRD "
                                                   "ORDER BY PRD_FLH, PRD_SEQ")),
                  pendingBefore
                      ? QStringList({QStringLiteral("001|01"), QStringLiteral("001|02"),
                                     QStringLiteral("003|01")})
                      : QStringList({QStringLiteral("001|01"), QStringLiteral("001|02")}));
        other->commit();
        // Commits the pending save so that the deletion below starts without it.
        if (s().inTransaction())
            s().commit();
        // Now succeeds. The sheet 003 saved in the pending round is the one listing entry left.
        store.deleteSheet(QStringLiteral("ZEM"), {kEstb, kCmp, QStringLiteral("001")});
        EXPECT_EQ(store.listSheets(QStringLiteral("ZEM")).size(), pendingBefore ? 1u : 0u);
    }
}

} // namespace

namespace {

// One stored line's key columns.
struct KeyRow {
    // One pointer per key column of S_PRD; a null pointer stands for a NULL column.
    const char *org, *uid, *cmp, *nhimed, *cbo, *flh, *seq;
};

// Several establishments, competences, professionals and sheets of both
// origins, written out of order, with trailing blanks in some key values
// (each sheet spelled one way), sheets that differ only in a later column,
// missing (NULL) key values, a value ending in the last Latin-1 code and
// values with a blank inside.
const KeyRow kListingRows[] = {
    {"ZEM", "7654321", "202612", "", "225125", "002", "01"},
    {"ZEI", "7654321", "202611", "222222222222222", "225125", "001", "01"},
    {"ZEM", "1234567", "202611", "", "225125", "002", "02"},
    {"ZEM", "1234567", "202611", "", "225125", "001", "03"},
    {"ZEI", "1234567", "202612", "111111111111111", "322205", "003", "01"},
    {"ZEM", "12345  ", "202611", "", "225125", "01 ", "01"},
    {"ZEM", "1234567", "202611", "", "225125", "001", "01"},
    {"ZEI", "1234567", "202612", "111111111111111", "225125", "003", "02"},
    {"ZEM", "1234567", "202610", "", "225125", "010", "01"},
    {"ZEI", "1234567", "202612", "11111          ", "225125", "001", "01"},
    {"ZEI", "12345  ", "202612", "111111111111111", "2251  ", "002", "01"},
    {"ZEM", "7654321", "202612", "", "225125", "002", "02"},
    {"ZEI", "1234567", "202612", "111111111111111", "225125", "002", "01"},
    {"ZEI", "1234567", "202611", "111111111111111", "225125", "004", "01"},
    {"ZEM", "1234567", "202611", "", "225125", "002", "01"},
    {"ZEI", "1234567", "202612", "111111111111111", "225125", "002", "03"},
    {"ZEI", "7654321", "202611", "222222222222222", "225125", "01 ", "01"},
    {"ZEM", "7654321", "202612", "", "225125", "00\xff", "01"},
    {"ZEM", "7654321", "202612", "", "225125", "01", "01"},
    {"ZEM", "1234567", "202611", "", "225125", nullptr, "01"},
    {"ZEM", nullptr, "202611", "", "225125", "001", "01"},
    {"ZEI", "1234567", "202612", "111111111111111", nullptr, "001", "01"},
    {"ZEI", "1234567", "202612", nullptr, "225125", "001", "01"},
    {"ZEI", "1234567", "202612", nullptr, "225125", "002", "01"},
    {"ZEM", "7654321", "202612", "", "225125", "0", "01"},
    {"ZEM", "7654321", "202612", "", "225125", "0 1", "01"},
    {"ZEM", "7654321", "202612", "", "225125", "00", "01"},
};

// A null pointer gives a null QVariant, so the bound column is written as NULL rather than as an
// empty string.
QVariant keyValue(const char *v) {
    return v ? QVariant(QString::fromLatin1(v)) : QVariant();
}

// Writes only the key columns and the movement; every other column is left NULL.
void storeKeyRow(Session &session, const KeyRow &r) {
    session.run(
        QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO,"
                       " PRD_FLH, PRD_SEQ, PRD_MVM) VALUES (:org, :uid, :cmp, :nhimed, :cbo,"
                       " :flh, :seq, :mvm)"),
        {keyValue(r.org), keyValue(r.uid), keyValue(r.cmp), keyValue(r.nhimed), keyValue(r.cbo),
         keyValue(r.flh), keyValue(r.seq), kMovement});
}

// A listing as a plain SQL statement, with a map from the listing's cell order to the statement's
// column order.
struct PlainListing {
    const char *origin;
    const char *sql;
    // For ZEI the statement selects UID, CMP, FLH, NHIMED, CBO, while the listing gives ESTB,
    // Comp., NHI, CBO, Folha, hence {0, 1, 3, 4, 2}.
    std::vector<int> columnOfCell; // listing cell -> column of the plain statement
};

// The listings written as plain DISTINCT statements.
const PlainListing kPlainListings[] = {
    {"ZEM", "SELECT DISTINCT PRD_UID, PRD_CMP, PRD_FLH FROM S_PRD WHERE PRD_ORG = :org", {0, 1, 2}},
    {"ZEI",
     "SELECT DISTINCT PRD_UID, PRD_CMP, PRD_FLH, PRD_NHIMED, PRD_CBO FROM S_PRD "
     "WHERE PRD_ORG = :org ORDER BY PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH",
     {0, 1, 3, 4, 2}},
};

// Compares each store listing, cell by cell and in order, with the rows its plain statement
// returns from the same data.
TEST_F(SheetStoreTest, ListingsGiveTheRowsAndOrderOfThePlainDistinctStatements) {
    for (const KeyRow &r : kListingRows)
        storeKeyRow(s(), r);
    s().commit();

    for (const PlainListing &plain : kPlainListings) {
        const QString origin = QString::fromLatin1(plain.origin);
        SCOPED_TRACE(plain.origin);
        std::vector<QStringList> expected;
        // A separate query on the session's database connection, so the expected rows come
        // straight from SQL.
        fb::Query q(s().db());
        q.setSql(QString::fromLatin1(plain.sql));
        // Binds the origin to the statement's single parameter.
        q.bind(0, origin);
        for (q.open(); q.next();) {
            QStringList cells;
            for (int col : plain.columnOfCell)
                cells << (q.isNull(col) ? QString() : q.text(col));
            expected.push_back(cells);
        }
        q.close();
        // The fixture has several sheets per origin and keeps its blanks.
        ASSERT_GT(expected.size(), 4u);
        // Both order and content must match, including NULL and blank-padded values.
        EXPECT_EQ(store.listSheets(origin), expected);
    }
    // Trailing blanks come back as stored.
    const std::vector<QStringList> zem = store.listSheets(QStringLiteral("ZEM"));
    // The padded establishment "12345  " and sheet "01 " must appear untrimmed.
    EXPECT_NE(std::find(zem.begin(), zem.end(),
                        QStringList{QStringLiteral("12345  "), QStringLiteral("202611"),
                                    QStringLiteral("01 ")}),
              zem.end());
    s().commit();
}

// Read a page at a time, resuming after each page's last key, a listing
// gives the whole listing's sheets in its order, whatever the page size;
// an empty sheet number stays apart from a missing one.
TEST_F(SheetStoreTest, PagesOfAListingJoinIntoTheWholeListing) {
    // Adds two ZEI rows: one with an empty sheet number and one with a NULL sheet number.
    for (const KeyRow &r : kListingRows)
        storeKeyRow(s(), r);
    // An empty sheet number, which the paging must keep apart from the NULL one below.
    storeKeyRow(s(), {"ZEI", "1234567", "202612", "111111111111111", "225125", "", "01"});
    storeKeyRow(s(), {"ZEI", "1234567", "202612", "111111111111111", "225125", nullptr, "02"});
    s().commit();

    for (const char *origin : {"ZEM", "ZEI"}) {
        const QString o = QString::fromLatin1(origin);
        const std::vector<QStringList> whole = store.listSheets(o);
        // Page sizes of 1, 2, 3, one less than the whole, exactly the whole, and more than the
        // whole. These cover partial last pages, an exact fit and a single page.
        for (int size : {1, 2, 3, int(whole.size()) - 1, int(whole.size()), 100}) {
            SCOPED_TRACE(std::string(origin) + " pages of " + std::to_string(size));
            std::vector<QStringList> joined;
            // An empty resume key starts from the first sheet.
            QVariantList after;
            int pages = 0;
            for (bool more = true; more; ++pages) {
                // Returns at most the page size of sheets, after the given key, together with the
                // last key and whether more sheets follow.
                const SheetPage page = store.listSheetPage(o, after, size);
                ASSERT_LE(page.sheets.size(), size_t(size));
                // More can only be reported after a full page.
                ASSERT_TRUE(!page.more || page.sheets.size() == size_t(size));
                joined.insert(joined.end(), page.sheets.begin(), page.sheets.end());
                // The next page resumes after this page's last key.
                after = page.last;
                more = page.more;
                // Stops a loop that never ends if more stays true.
                ASSERT_LT(pages, 100) << "the pages do not come to an end";
            }
            EXPECT_EQ(joined, whole);
            // The page count is the sheet count divided by the size, rounded up, and at least one.
            // For example, 10 sheets in pages of 3 give (10 + 2) / 3 = 4. When the size equals the
            // count, a single full page must already report no more.
            EXPECT_EQ(pages, std::max<int>(1, int(whole.size() + size_t(size) - 1) / size));
        }
    }
    // A page size of zero is rejected.
    EXPECT_THROW(store.listSheetPage(QStringLiteral("ZEM"), {}, 0), std::invalid_argument);
    // A resume key holding only the establishment is not a whole key, so it is rejected.
    EXPECT_THROW(store.listSheetPage(QStringLiteral("ZEM"), {kEstb}, 5), std::invalid_argument);
    s().commit();
}

} // namespace

// ---- Production totals ------------------------------------------------

IndividualisedItem zeiItem(const QString &nhi, const QString &cbo, const QString &seq,
                           const QString &procedure, const QString &flag) {
    // Builds a patient line of sheet 001 for the given professional and occupation, then sets its
    // procedure and quantity flag.
    IndividualisedItem it = test::patientLine({kEstb, kCmp, QStringLiteral("001"), nhi, cbo}, seq);
    it.procedure = procedure;
    it.quantityFlag = flag;
    return it;
}

// After each write, the production totals must agree with a fresh count of the stored lines.
TEST_F(SheetStoreTest, SheetSavesAndDeletionsKeepTheProductionTotals) {
    const QString nhi = QStringLiteral("111111111111111");
    for (const char *flh : {"001", "002"})
        for (const char *seq : {"01", "02"})
            storeRow(QStringLiteral("ZEM"), QString::fromLatin1(flh), QString::fromLatin1(seq));
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("01"), kMovement, nhi);
    // Brings the totals in line with the rows stored above before the steps change them.
    rebuildProductionTotals(s());
    s().commit();

    // Setting the procedure flag to 1 marks the line as a line in error for the totals.
    auto erred = [](ConsolidatedItem it) {
        it.procedureFlag = QStringLiteral("1");
        return it;
    };
    const QString pa = QStringLiteral("0301010072");
    const struct Step {
        const char *name;
        std::function<void()> write;
    } steps[] = {
        {"a new sheet with a line in error",
         [&] {
             store.saveSheet({item(QStringLiteral("003"), QStringLiteral("01"), pa),
                              erred(item(QStringLiteral("003"), QStringLiteral("02"), pa)),
                              item(QStringLiteral("003"), QStringLiteral("03"), QString())},
                             kMovement);
         }},
        {"a stored sheet losing a line and another line's error",
         [&] {
             store.saveSheet({item(QStringLiteral("001"), QStringLiteral("01"), QString()),
                              item(QStringLiteral("001"), QStringLiteral("02"), pa)},
                             kMovement);
         }},
        {"a stored sheet losing every line",
         [&] {
             // Both lines of sheet 003 are blanked, so the sheet disappears from the totals.
             store.saveSheet({item(QStringLiteral("003"), QStringLiteral("01"), QString()),
                              item(QStringLiteral("003"), QStringLiteral("02"), QString())},
                             kMovement);
         }},
        {"an individualised sheet whose occupation is shorter than 6 characters",
         [&] {
             // Two lines under occupation "2251", which makes a second individualised sheet. The
             // line with quantity flag 7 counts as in error.
             store.saveSheet({zeiItem(nhi, QStringLiteral("2251"), QStringLiteral("01"), pa,
                                      QStringLiteral("0")),
                              zeiItem(nhi, QStringLiteral("2251"), QStringLiteral("02"), pa,
                                      QStringLiteral("7"))},
                             kMovement);
         }},
        {"a deleted sheet",
         [&] {
             // Deletes sheet 002 and commits by itself.
             store.deleteSheet(QStringLiteral("ZEM"), {kEstb, kCmp, QStringLiteral("002")});
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        // Compares the totals against a fresh count before any commit, inside the same transaction
        // as the write.
        test::expectTotalsMatchCount(s());
        // Saves leave their transaction open and the deletion does not, so the commit is done only
        // when one is open.
        if (s().inTransaction())
            s().commit();
    }
    const MonthOverview o = readMonthOverview(s());
    EXPECT_EQ(o.consolidated.lines, 1);
    EXPECT_EQ(o.consolidated.sheets, 1);
    EXPECT_EQ(o.individualised.lines, 3);
    EXPECT_EQ(o.individualised.sheets, 2) << "one sheet per occupation";
    EXPECT_EQ(o.individualised.errorLines, 2) << "the stored line and one of the new sheet";
}

// A database whose production is too old to be counted keeps no totals: a
// sheet's save writes its lines without them.
TEST_F(SheetStoreTest, ASheetIsSavedWhereNoTotalsAreKept) {
    // Without S_PRD_TOT the database keeps no totals.
    exec(QStringLiteral("DROP TABLE S_PRD_TOT"));
    s().commit();
    // The fixture's store would go on with its first answer about the totals, so a new store is
    // made after the table is dropped.
    SheetStore fresh(s()); // asks afresh whether the totals are kept
    fresh.saveSheet(
        {item(QStringLiteral("001"), QStringLiteral("01"), QStringLiteral("0301010072")),
         item(QStringLiteral("001"), QStringLiteral("02"), QStringLiteral("0301010072"))},
        kMovement);
    s().commit();
    // Both lines are written even though no totals are kept.
    EXPECT_EQ(rows().size(), 2);
    EXPECT_FALSE(productionTotalsKept(s()));
}

// A save writes under its sheet's lock up to the caller's commit: a lock
// lost since the load (the transaction ended) is taken back, or, when
// another workstation holds the sheet by then, the save is refused before
// it writes anything.
TEST_F(SheetStoreTest, SaveHoldsItsSheetUpToTheCommit) {
    // Each case loads a sheet, loses that lock, lets another session take the sheet, then saves.
    const QString nhi = QStringLiteral("111111111111111");
    const QString cbo = QStringLiteral("225125");
    const QString pa = QStringLiteral("0301010072");
    const IndividualisedSheetKey zei{kEstb, kCmp, QStringLiteral("001"), nhi, cbo};
    const struct Case {
        const char *name;
        std::function<void(SheetStore &)> load, save;
    } cases[] = {
        {"consolidated",
         [](SheetStore &st) { st.loadConsolidated(key(QStringLiteral("001")), kMovement); },
         [&](SheetStore &st) {
             st.saveSheet({item(QStringLiteral("001"), QStringLiteral("01"), pa)}, kMovement);
         }},
        {"individualised", [&](SheetStore &st) { st.loadIndividualised(zei, kMovement); },
         [&](SheetStore &st) {
             st.saveSheet({zeiItem(nhi, cbo, QStringLiteral("01"), pa, QStringLiteral("0"))},
                          kMovement);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM S_PRD"));
        s().commit();
        // Loads an empty sheet, then the rollback drops the lock, as an ended transaction would.
        c.load(store);
        s().rollback(); // the load's lock is gone
        std::unique_ptr<Session> other = db.openAnother();
        SheetStore otherStore(*other);
        // The other session now holds the sheet.
        c.load(otherStore);

        // The save must notice the other holder and throw before writing anything.
        EXPECT_THROW(c.save(store), SheetLocked);
        EXPECT_TRUE(rows().isEmpty());
        // Clears whatever the refused save may have left open.
        s().rollback();

        other->rollback();
        // With the sheet free again, the save takes the lock back and writes.
        c.save(store);
        // The lock the save took lasts until this session commits.
        EXPECT_THROW(c.load(otherStore), SheetLocked) << "held until the commit";
        other->rollback();
        s().commit();
        // After the commit, the other session can load the sheet.
        EXPECT_NO_THROW(c.load(otherStore));
        // The other session sees exactly the one committed line of the case's origin.
        EXPECT_EQ(test::rowsOf(*other, QStringLiteral("SELECT PRD_ORG, PRD_SEQ FROM S_PRD")),
                  QStringList{QString::fromLatin1(c.name) == QStringLiteral("consolidated")
                                  ? QStringLiteral("ZEM|01")
                                  : QStringLiteral("ZEI|01")});
        other->rollback();
    }

    // The lines of one save belong to one sheet.
    EXPECT_THROW(store.saveSheet({item(QStringLiteral("001"), QStringLiteral("01"), pa),
                                  item(QStringLiteral("002"), QStringLiteral("01"), pa)},
                                 kMovement),
                 std::invalid_argument);
    // A different occupation makes a different individualised sheet, so mixing it in is rejected.
    EXPECT_THROW(store.saveSheet({zeiItem(nhi, cbo, QStringLiteral("01"), pa, QStringLiteral("0")),
                                  zeiItem(nhi, QStringLiteral("2251"), QStringLiteral("02"), pa,
                                          QStringLiteral("0"))},
                                 kMovement),
                 std::invalid_argument);
    // Only the individualised line committed in the last case remains.
    EXPECT_EQ(rows().size(), 1) << "nothing more written";
}

// A whole sheet's save is one statement run in the engine, or a few when
// its lines do not fit one; it ends as its lines written one by one do: a
// consolidated line stored under an older movement is rewritten, an
// individualised one of another movement is not the sheet's, a line given
// twice is inserted once and then rewritten, a blank line deleted, and the
// lines of a sheet too long for one statement written in their order.
TEST_F(SheetStoreTest, AWholeSheetSaveEndsAsItsLinesWrittenOneByOne) {
    const QString nhi = QStringLiteral("111111111111111");
    const QString cbo = QStringLiteral("225125");
    const QString pa = QStringLiteral("0301010072");
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("03"),
             QStringLiteral("202608"));
    storeRow(QStringLiteral("ZEM"), QStringLiteral("001"), QStringLiteral("04"));
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("01"), kMovement, nhi);
    storeRow(QStringLiteral("ZEI"), QStringLiteral("001"), QStringLiteral("02"),
             QStringLiteral("202608"), nhi);
    s().commit();

    // The repeated line differs in quantity (9), so its second write is visible as a rewrite.
    auto twice = [](ConsolidatedItem it) {
        it.quantity = QStringLiteral("9");
        return it;
    };
    std::vector<ConsolidatedItem> consolidated{
        item(QStringLiteral("001"), QStringLiteral("03"), pa),
        item(QStringLiteral("001"), QStringLiteral("04"), QString()),
        item(QStringLiteral("001"), QStringLiteral("05"), pa),
        twice(item(QStringLiteral("001"), QStringLiteral("05"), pa)),
    };
    // Lines 10 to 99 written, blanked and written again, over more bytes
    // than one statement carries.
    for (int n = 0; n < 400; ++n)
        consolidated.push_back(item(QStringLiteral("001"), QString::number(10 + n % 90),
                                    n % 7 == 3 ? QString() : pa, QString::number(n % 120),
                                    QString::number(n)));
    const std::vector<IndividualisedItem> individualised{
        zeiItem(nhi, cbo, QStringLiteral("01"), pa, QStringLiteral("3")),
        zeiItem(nhi, cbo, QStringLiteral("02"), pa, QStringLiteral("0")),
        zeiItem(nhi, cbo, QStringLiteral("03"), pa, QStringLiteral("0")),
    };

    // Counts only the statements of the two whole-sheet saves.
    fb::resetCallCounts();
    store.saveSheet(consolidated, kMovement);
    store.saveSheet(individualised, kMovement);
    const fb::CallCounts calls = fb::callCounts();
    const QStringList saved = rows();
    // Undoes the whole-sheet saves so the same lines can be replayed one at a time from the same
    // starting rows.
    s().rollback();

    // Saving each line by itself must leave exactly the rows the whole-sheet save left.
    for (const ConsolidatedItem &it : consolidated)
        store.saveSheet({it}, kMovement);
    for (const IndividualisedItem &it : individualised)
        store.saveSheet({it}, kMovement);
    EXPECT_EQ(saved, rows());
    EXPECT_EQ(saved.size(), 6 + 90 - 13) << "13 of lines 10 to 99 end blank";

    // The consolidated lines take two statements, the individualised one;
    // and the store asks once whether the database keeps the totals.
    EXPECT_LE(calls.executions + calls.opens, 2u + 1u + 1u)
        << calls.executions << " executions, " << calls.opens << " opens";
}
