#include "export/consistency_run.h"

#include "core/production_totals.h"

#include "export_kit.h"
#include "support/production_fixture.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

namespace {

// The shared individualised line, on the procedure of the individualised
// bulletin and without ICD-10 code, on sheet 001, line 01.
ProductionRow individualised() {
    ProductionRow r = individualisedRow();
    r.pa = procIndividualised();
    r.flh = QStringLiteral("001");
    r.seq = QStringLiteral("01");
    r.nmpac = QStringLiteral("MARIA");
    r.cid = QString();
    r.qtd = 1.0;
    r.naut = QVariant();
    return r;
}

// One database for the suite; each test starts with an empty S_PRD.
class ConsistencyRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        shared = new TempDatabase;
        writeExportKit(shared->session());
        setControl(shared->session(), QStringLiteral("202405"));
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override { clearProduction(db.session()); }
    QString text(const QString &sql) {
        fb::Query q(db.session().db());
        q.setSql(sql);
        const QString v = q.first() ? q.text(0) : QStringLiteral("<none>");
        q.close();
        return v;
    }
    static TempDatabase *shared;
    TempDatabase &db = *shared;
};
TempDatabase *ConsistencyRun::shared = nullptr;

} // namespace

TEST_F(ConsistencyRun, PurgesBeforeTheRetentionWindow) {
    struct Case {
        const char *current, *oldestKept, *firstPurged;
    } cases[] = {
        {"202405", "202401", "202312"}, // May keeps January
        {"202403", "202311", "202310"}, // across the year boundary
        {"202401", "202309", "202308"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current);
        clearProduction(db.session());
        ProductionRow kept, purged;
        kept.cmp = QString::fromLatin1(c.oldestKept);
        purged.cmp = QString::fromLatin1(c.firstPurged);
        purged.seq = QStringLiteral("02");
        insertProduction(db.session(), {kept, purged});

        const ConsistencyResult r = runConsistency(db.session(), QString::fromLatin1(c.current));
        EXPECT_EQ(r.purged, 1);
        EXPECT_EQ(r.records, 1);
        EXPECT_EQ(earliestKeptCompetence(QString::fromLatin1(c.current)),
                  QString::fromLatin1(c.oldestKept));
        EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("1=1")),
                  QStringList{QStringLiteral("0 0 0 0 0 0 0 0")}); // the kept line was judged
        expectTotalsMatchCount(db.session());
    }
}

TEST_F(ConsistencyRun, ConsolidatedJudgements) {
    // Told apart by quantity (flagsWhere orders by it).
    ProductionRow zero, aboveMax, unknown, wrongDigit;
    zero.qtd = 0.0;
    aboveMax.qtd = 50.0; // consolidated lines do not check the maximum
    aboveMax.seq = QStringLiteral("02");
    unknown.qtd = 60.0;
    unknown.pa = procUnknown();
    unknown.seq = QStringLiteral("03");
    wrongDigit.qtd = 70.0;
    wrongDigit.pa = procAnyKind().left(9) + QLatin1Char(procAnyKind().at(9) == u'1' ? '2' : '1');
    wrongDigit.seq = QStringLiteral("04");
    for (ProductionRow *r : {&zero, &aboveMax, &unknown, &wrongDigit})
        r->setAllFlags(QStringLiteral("9"));
    insertProduction(db.session(), {zero, aboveMax, unknown, wrongDigit});

    runConsistency(db.session(), QStringLiteral("202405"));
    //                 FLPA FLCBO FLCA FLIDA FLQT FLER FLMUN FLCID
    EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("PRD_ORG = 'ZEM'")),
              (QStringList{QStringLiteral("0 0 0 0 1 0 0 0"), QStringLiteral("0 0 0 0 0 0 0 0"),
                           QStringLiteral("1 0 0 0 0 0 0 0"), QStringLiteral("4 0 0 0 0 0 0 0")}));
    expectTotalsMatchCount(db.session());
}

TEST_F(ConsistencyRun, IndividualisedJudgements) {
    ProductionRow sound = individualised();
    sound.idade = QStringLiteral("7");
    ProductionRow noDate = individualised(); // 0302...: no attendance date needed
    noDate.pa = procNoDate();
    noDate.dtaten = QString();
    noDate.qtd = 2.0;
    ProductionRow noDateNeeded = individualised();
    noDateNeeded.dtaten = QString();
    noDateNeeded.qtd = 3.0;
    ProductionRow badCharacter = individualised();
    badCharacter.caten = QStringLiteral("07");
    badCharacter.ibge = QStringLiteral("999999");
    badCharacter.qtd = 4.0;
    insertProduction(db.session(),
                     {sound, noDate, noDateNeeded, badCharacter}); // flags null, as imported

    runConsistency(db.session(), QStringLiteral("202405"));
    EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("PRD_ORG = 'ZEI'")),
              (QStringList{QStringLiteral("0 0 0 0 0 0 0 0"), QStringLiteral("0 0 0 0 0 0 0 0"),
                           QStringLiteral("0 0 0 0 0 9 0 0"), QStringLiteral("0 0 1 0 0 0 1 0")}));
    EXPECT_EQ(text(QStringLiteral("SELECT PRD_IDADE FROM S_PRD WHERE PRD_QT_P = 1")),
              QStringLiteral("007"));
    expectTotalsMatchCount(db.session());
}

TEST_F(ConsistencyRun, SecondRunChangesNothing) {
    ProductionRow zem, zei = individualised();
    zem.qtd = 0.0;
    insertProduction(db.session(), {zem, zei});
    const ConsistencyResult first = runConsistency(db.session(), QStringLiteral("202405"));
    const QStringList flags = flagsWhere(db.session(), QStringLiteral("1=1"));
    const ConsistencyResult second = runConsistency(db.session(), QStringLiteral("202405"));
    EXPECT_EQ(first.rewritten, 2);
    EXPECT_EQ(second.rewritten, 0);
    EXPECT_EQ(second.records, 2);
    EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("1=1")), flags);
}

TEST_F(ConsistencyRun, OtherOriginsAreWalkedAndLeftAlone) {
    ProductionRow other;
    other.org = QStringLiteral("XXX");
    other.flags[0] = QStringLiteral("7");
    insertProduction(db.session(), {other});
    const ConsistencyResult r = runConsistency(db.session(), QStringLiteral("202405"));
    EXPECT_EQ(r.records, 1);
    EXPECT_EQ(r.rewritten, 0);
    EXPECT_EQ(r.errorFree, 0);
    EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("1=1")),
              QStringList{QStringLiteral("7 - - - - - - -")});
    expectTotalsMatchCount(db.session());
}

TEST_F(ConsistencyRun, RecordsSharingTheirIdentityAreJudgedApart) {
    ProductionRow a, b; // same origin, establishment, competence, sheet and line
    a.qtd = 0.0;
    b.qtd = 2.0;
    insertProduction(db.session(), {a, b});
    const ConsistencyResult r = runConsistency(db.session(), QStringLiteral("202405"));
    EXPECT_EQ(r.errorFree, 1);
    EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("1=1")),
              (QStringList{QStringLiteral("0 0 0 0 1 0 0 0"), QStringLiteral("0 0 0 0 0 0 0 0")}));
}

TEST_F(ConsistencyRun, CommitsAndReportsProgress) {
    insertProduction(db.session(), {ProductionRow{}, individualised()});
    std::vector<std::pair<qint64, qint64>> calls;
    runConsistency(db.session(), QStringLiteral("202405"),
                   [&](qint64 done, qint64 total) { calls.emplace_back(done, total); });
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), std::make_pair(qint64(0), qint64(2)));
    EXPECT_EQ(calls.back(), std::make_pair(qint64(2), qint64(2)));
    EXPECT_FALSE(db.session().inTransaction());
    auto other = db.openAnother();
    EXPECT_EQ(flagsWhere(*other, QStringLiteral("1=1")),
              (QStringList{QStringLiteral("0 0 0 0 0 0 0 0"), QStringLiteral("0 0 0 0 0 0 0 0")}));
}

TEST_F(ConsistencyRun, EmptyTableEndsAtOnce) {
    std::vector<std::pair<qint64, qint64>> calls;
    const ConsistencyResult r =
        runConsistency(db.session(), QStringLiteral("202405"),
                       [&](qint64 d, qint64 t) { calls.emplace_back(d, t); });
    EXPECT_EQ(r.records, 0);
    EXPECT_EQ(calls, (std::vector<std::pair<qint64, qint64>>{{0, 0}}));
}

TEST_F(ConsistencyRun, LockedRecordStopsTheRunAndUndoesIt) {
    // A line with an error is written on its own; a clear one never judged
    // is written with the others by one update at the end.
    for (const double quantity : {0.0, 1.0}) {
        SCOPED_TRACE(quantity);
        clearProduction(db.session());
        ProductionRow old, locked;
        old.cmp = QStringLiteral("202312"); // would be purged
        locked.qtd = quantity;
        locked.seq = QStringLiteral("02");
        insertProduction(db.session(), {old, locked});
        auto other = db.openAnother(); // holds the line as an open sheet would
        fb::Query hold(other->db());
        hold.setSql(
            QStringLiteral("SELECT * FROM S_PRD WHERE PRD_SEQ = '02' FOR UPDATE WITH LOCK"));
        hold.open();
        ASSERT_TRUE(hold.next());

        try {
            runConsistency(db.session(), QStringLiteral("202405"));
            ADD_FAILURE() << "the run went over a locked record";
        } catch (const fb::DbError &e) {
            EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
        }
        EXPECT_FALSE(db.session().inTransaction());
        hold.close();
        other->rollback();
        EXPECT_EQ(productionCount(db.session()), 2); // the purge was undone
        EXPECT_EQ(
            flagsWhere(db.session(), QStringLiteral("1=1")),
            (QStringList{QStringLiteral("- - - - - - - -"), QStringLiteral("- - - - - - - -")}));
        expectTotalsMatchCount(db.session());
    }
}

TEST_F(ConsistencyRun, ALineChangedByAnotherWorkstationDuringTheRunIsNeverClearedUnjudged) {
    // Three clear lines never judged, told apart by quantity.
    ProductionRow a, b, c;
    a.qtd = 1.0;
    b.qtd = 2.0;
    b.seq = QStringLiteral("02");
    c.qtd = 3.0;
    c.seq = QStringLiteral("03");
    insertProduction(db.session(), {a, b, c});

    // Another workstation gives the second line an error, leaving it never
    // judged, once the run has read it.
    auto other = db.openAnother();
    bool changed = false;
    runConsistency(db.session(), QStringLiteral("202405"), [&](qint64 done, qint64) {
        if (done != 2 || changed)
            return;
        changed = true;
        fb::Query q(other->db());
        q.setSql(QStringLiteral("UPDATE S_PRD SET PRD_QT_P = 0 WHERE PRD_QT_P = 2"));
        q.exec();
        q.close();
        other->commit();
    });
    ASSERT_TRUE(changed);

    EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("PRD_QT_P <> 0")),
              (QStringList{QStringLiteral("0 0 0 0 0 0 0 0"), QStringLiteral("0 0 0 0 0 0 0 0")}));
    // Either judged by the run after the change or left for the next run;
    // never written as clear on the judgement of what it held before.
    const QStringList changedLine = flagsWhere(db.session(), QStringLiteral("PRD_QT_P = 0"));
    EXPECT_TRUE(changedLine == QStringList{QStringLiteral("- - - - - - - -")} ||
                changedLine == QStringList{QStringLiteral("0 0 0 0 1 0 0 0")})
        << changedLine.join(u'|').toStdString();
    expectTotalsMatchCount(db.session());
}

// A month of sheet saves leaves a change row each in the totals; the run
// folds them into a row per group, the totals still equal to a count.
TEST_F(ConsistencyRun, FoldsTheChangeRowsOfTheTotals) {
    Session &s = db.session();
    insertProduction(s, {ProductionRow{}, individualised()});
    rebuildProductionTotals(s);
    for (int i = 0; i < 600; ++i) {
        ProductionTotals change;
        change[productionGroup(QStringLiteral("ZEM"), QStringLiteral("1234560"))].lines =
            i % 2 ? -1 : 1;
        recordProductionChange(s, change);
    }
    s.commit();

    runConsistency(s, QStringLiteral("202405"));
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD_TOT")).toInt(), 2)
        << "a row for each of the two groups";
    expectTotalsMatchCount(s);
}

// Whatever made the totals drift (a writer past them, a fold counted
// twice), the run that reads every line leaves them equal to a count.
TEST_F(ConsistencyRun, TotalsThatDriftedAreRebuilt) {
    ProductionRow purged;
    purged.cmp = QStringLiteral("202312");
    purged.seq = QStringLiteral("02");
    insertProduction(db.session(), {ProductionRow{}, purged, individualised()});
    ProductionTotals drift;
    drift[productionGroup(QStringLiteral("ZEM"), QStringLiteral("1234560"))].lines = 3;
    drift[productionGroup(QStringLiteral("ZEI"), QStringLiteral("1234560"))].errorLines = 1;
    drift[productionGroup(QStringLiteral("ZEM"), QStringLiteral("7654321"))].lines = 2; // no line
    recordProductionChange(db.session(), drift);
    db.session().commit();

    runConsistency(db.session(), QStringLiteral("202405"));
    expectTotalsMatchCount(db.session());
}
