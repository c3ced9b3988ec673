// Two workstations on one sheet through a Firebird server on loopback.  The
// test command starts the server (scripts/fbserver) and sets
// ZEMREG_TEST_SERVER=1.
#include "entry/sheet_store.h"
#include "support/patient_line.h"
#include "support/qt_printers.h"
#include "support/test_db.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace zem;

namespace {

const QString kMovement = QStringLiteral("202612");
const ConsolidatedSheetKey kSheet{QStringLiteral("1234567"), QStringLiteral("202611"),
                                  QStringLiteral("001")};

// The save of a whole sheet: the 20 lines (a blank procedure removes its
// line) and the commit.
void saveSheet(Session &session, SheetStore &store, int quantityBase, int lines) {
    std::vector<ConsolidatedItem> items;
    for (int n = 1; n <= 20; ++n) {
        ConsolidatedItem it;
        it.sheet = kSheet.sheet;
        it.establishment = kSheet.establishment;
        it.competence = kSheet.competence;
        it.seq = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        it.procedure = n <= lines ? QStringLiteral("0301010072") : QString();
        it.cbo = QStringLiteral("225125");
        it.age = QString::number(n);
        it.quantity = QString::number(quantityBase + n);
        it.procedureFlag = it.cboFlag = it.ageFlag = it.quantityFlag = it.generalFlag =
            QStringLiteral("0");
        items.push_back(it);
    }
    store.saveSheet(items, kMovement);
    session.commit();
}

// The sheet's 20 lines stored, the embedded session closed: both
// workstations reach the database through the server.
void storeTwentyLines(test::TempDatabase &db) {
    SheetStore store(db.session());
    saveSheet(db.session(), store, 0, 20);
    db.session().Desconecta_Banco();
}

int quantitySum(const std::vector<ConsolidatedStoredLine> &lines) {
    int sum = 0;
    for (const auto &l : lines)
        sum += l.quantity;
    return sum;
}

} // namespace

TEST(SheetStoreServer, SecondWorkstationIsRefusedAtOnceAndSeesTheFirstOnesSave) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    test::TempDatabase db;
    storeTwentyLines(db);

    std::unique_ptr<Session> a = db.openThroughServer();
    std::unique_ptr<Session> b = db.openThroughServer();
    SheetStore storeA(*a), storeB(*b);

    ASSERT_EQ(storeA.loadConsolidated(kSheet, kMovement).size(), 20u);

    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(storeB.loadConsolidated(kSheet, kMovement), SheetLocked);
    const qint64 refusedAfter = timer.elapsed();
    // A waiting transaction would stay blocked until A ends its own.
    EXPECT_LT(refusedAfter, 5000) << "refused after " << refusedAfter << " ms";

    // A keeps its locks through B's attempt and saves: 19 lines with new
    // quantities, line 20 removed.
    ASSERT_NO_THROW(saveSheet(*a, storeA, 100, 19));

    const auto seen = storeB.loadConsolidated(kSheet, kMovement);
    EXPECT_EQ(seen.size(), 19u);
    int expected = 0;
    for (int n = 1; n <= 19; ++n)
        expected += 100 + n;
    EXPECT_EQ(quantitySum(seen), expected);
    b->rollback();
    EXPECT_EQ(test::rowsOf(*b, QStringLiteral("SELECT COUNT(*), MIN(PRD_SEQ), MAX(PRD_SEQ) "
                                              "FROM S_PRD")),
              QStringList{QStringLiteral("19|01|19")});
}

TEST(SheetStoreServer, IndividualisedSheetOpenInOneWorkstationIsRefusedInAnother) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    test::TempDatabase db;
    const IndividualisedSheetKey key{QStringLiteral("1234567"), QStringLiteral("202611"),
                                     QStringLiteral("001"), QStringLiteral("100000000000007"),
                                     QStringLiteral("225125")};
    auto item = [&](int n, const QString &quantity) {
        IndividualisedItem it =
            test::patientLine(key, QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        it.quantity = quantity;
        return it;
    };
    {
        SheetStore store(db.session());
        std::vector<IndividualisedItem> items;
        for (int n = 1; n <= 20; ++n)
            items.push_back(item(n, QStringLiteral("1")));
        store.saveSheet(items, kMovement);
        db.session().commit();
    }
    db.session().Desconecta_Banco();

    std::unique_ptr<Session> a = db.openThroughServer();
    std::unique_ptr<Session> b = db.openThroughServer();
    SheetStore storeA(*a), storeB(*b);
    ASSERT_EQ(storeA.loadIndividualised(key, kMovement).lines.size(), 20u);

    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(storeB.loadIndividualised(key, kMovement), SheetLocked);
    EXPECT_LT(timer.elapsed(), 5000);
    // The same sheet number of another professional is not held.
    IndividualisedSheetKey otherProfessional = key;
    otherProfessional.professionalNhi = QStringLiteral("800000000000001");
    EXPECT_NO_THROW(storeB.loadIndividualised(otherProfessional, kMovement));

    // A saves through B's attempt: nothing of A's sheet is lost.
    std::vector<IndividualisedItem> saved;
    for (int n = 1; n <= 20; ++n)
        saved.push_back(item(n, QStringLiteral("5")));
    storeA.saveSheet(saved, kMovement);
    a->commit();
    b->rollback();
    const IndividualisedLoad seen = storeB.loadIndividualised(key, kMovement);
    ASSERT_EQ(seen.lines.size(), 20u);
    for (const auto &l : seen.lines)
        EXPECT_EQ(l.quantity, 5) << l.seq.toStdString();
}

// Two workstations typing the same new sheet: the one whose load was
// refused cannot write it either, even straight through the store, until
// the other has saved; then it loads what the other saved.
TEST(SheetStoreServer, NewSheetIsSavedByTheWorkstationThatHoldsItOnly) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    test::TempDatabase db;
    db.session().Desconecta_Banco();
    std::unique_ptr<Session> a = db.openThroughServer();
    std::unique_ptr<Session> b = db.openThroughServer();
    SheetStore storeA(*a), storeB(*b);
    auto lines = [](int quantityBase) {
        std::vector<ConsolidatedItem> items;
        for (int n = 1; n <= 2; ++n) {
            ConsolidatedItem it;
            it.sheet = kSheet.sheet;
            it.establishment = kSheet.establishment;
            it.competence = kSheet.competence;
            it.seq = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
            it.procedure = QStringLiteral("0301010072");
            it.cbo = QStringLiteral("225125");
            it.age = QStringLiteral("30");
            it.quantity = QString::number(quantityBase + n);
            it.procedureFlag = it.cboFlag = it.ageFlag = it.quantityFlag = it.generalFlag =
                QStringLiteral("0");
            items.push_back(it);
        }
        return items;
    };

    ASSERT_TRUE(storeA.loadConsolidated(kSheet, kMovement).empty());
    EXPECT_THROW(storeB.loadConsolidated(kSheet, kMovement), SheetLocked);
    b->rollback();
    EXPECT_THROW(storeB.saveSheet(lines(10), kMovement), SheetLocked);
    b->rollback();

    storeA.saveSheet(lines(0), kMovement);
    a->commit();
    EXPECT_EQ(quantitySum(storeB.loadConsolidated(kSheet, kMovement)), 1 + 2);
    b->rollback();
}

// A line the other workstation is rewriting without holding the sheet (as
// the consistency run rewrites judgements), met by a save whose load's
// locks have gone, fails the save as a database error, not as a sheet held
// elsewhere, and leaves every line of the sheet as it was: the save is one
// statement, undone whole.
TEST(SheetStoreServer, ALineLockedElsewhereFailsTheWholeSave) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    test::TempDatabase db;
    storeTwentyLines(db);
    std::unique_ptr<Session> a = db.openThroughServer();
    std::unique_ptr<Session> b = db.openThroughServer();
    SheetStore storeA(*a);

    std::vector<ConsolidatedItem> items;
    for (const ConsolidatedStoredLine &l : storeA.loadConsolidated(kSheet, kMovement)) {
        ConsolidatedItem it{kSheet.sheet,
                            kSheet.establishment,
                            kSheet.competence,
                            l.seq,
                            l.procedure,
                            l.cbo,
                            l.age,
                            QString::number(l.quantity + 100),
                            l.procedureFlag,
                            l.cboFlag,
                            l.ageFlag,
                            l.quantityFlag,
                            QStringLiteral("0")};
        items.push_back(it);
    }
    ASSERT_EQ(items.size(), 20u);
    a->rollback(); // the load's locks are gone; the save takes the sheet back
    b->run(QStringLiteral("UPDATE S_PRD SET PRD_FLPA = '1' WHERE PRD_SEQ = '15'"));
    try {
        storeA.saveSheet(items, kMovement);
        FAIL() << "line 15 is another transaction's";
    } catch (const SheetLocked &) {
        FAIL() << "the sheet itself is free";
    } catch (const fb::DbError &e) {
        EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
    }
    EXPECT_EQ(test::rowsOf(*a, QStringLiteral("SELECT CAST(SUM(PRD_QT_P) AS INTEGER) FROM S_PRD")),
              QStringList{QStringLiteral("210")})
        << "lines 1 to 14 are not left rewritten";
    a->rollback();
    b->rollback();
}
