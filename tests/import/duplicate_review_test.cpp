/*
 * Tests the review of duplicate lines left in staging after importBytes. A kind whose staged lines
 * carry duplicate marks is held back for review, and the other kind moves to S_PRD.
 * duplicateGroups lists each held-back key with its count, and saveNonDuplicates stores the
 * unmarked staged lines and empties staging. Some tests hold a row lock from a second connection,
 * so that emptying staging fails after the insert into S_PRD, and then check that nothing of the
 * failed save or move becomes durable.
 */
#include "import/duplicate_review.h"
#include "import/staging.h"
#include "import_fixture.h"

using namespace zem;
using namespace zem::test;

namespace {

const QString kSuccess =
    QStringLiteral("Atenção! Importação foi, feita com sucesso!\rPor favor, execute a rotina de "
                   "CONSISTENCIA");

// Joins a group's key fields and total with '|'; nhimed and cbo are added only when nhimed is
// non-empty, for example "ZEI|1234560|202405|002|01|100000000000007|225125|1".
QString describe(const DuplicateGroup &g) {
    QStringList parts{g.org, g.uid, g.cmp, g.flh, g.seq};
    if (!g.nhimed.isEmpty())
        parts << g.nhimed << g.cbo;
    parts << QString::number(g.total);
    return parts.join(u'|');
}

// The described groups of one kind, in the order duplicateGroups returns them.
QStringList groups(Session &s, BulletinKind kind) {
    QStringList out;
    for (const DuplicateGroup &g : duplicateGroups(s, kind))
        out << describe(g);
    return out;
}

} // namespace

using DuplicateReview = ImportFixture;

TEST_F(DuplicateReview, KeyRepeatedInsideTheFileKeepsItsFirstLine) {
    std::vector<BulletinKind> reviewed;
    ImportHooks hooks;
    // Records each kind that the import offers for review.
    hooks.review = [&](BulletinKind k) { reviewed.push_back(k); };
    const ImportResult r = importBytes(
        remittance("202405", {consolidated("001", "01", "1"), consolidated("001", "02", "2"),
                              consolidated("001", "01", "3"), consolidated("001", "01", "4"),
                              individualised("005", "01")}),
        hooks);
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(reviewed, std::vector<BulletinKind>{BulletinKind::Consolidated});
    EXPECT_EQ(r.heldBack, reviewed);
    // The individualised kind had no duplicates: it moved at once.
    EXPECT_EQ(production(), QStringList{QStringLiteral("ZEI|005|01|1")});
    EXPECT_EQ(prompter_.messages(), std::vector<QString>{kSuccess});
    EXPECT_EQ(
        staged(),
        QStringList({QStringLiteral("ZEM|001|01|1|N|N|N"), QStringLiteral("ZEM|001|02|2|N|N|N"),
                     QStringLiteral("ZEM|001|01|3|S|S|N"), QStringLiteral("ZEM|001|01|4|S|S|N")}));
    // The total 2 counts only the two marked lines, not the first one that is kept.
    EXPECT_EQ(groups(session(), BulletinKind::Consolidated),
              QStringList{QStringLiteral("ZEM|1234560|202405|001|01|2")});
    EXPECT_TRUE(groups(session(), BulletinKind::Individualised).isEmpty());

    prompter_.clear();
    ASSERT_TRUE(stagingHasLines(session()));
    prompter_.tell(saveNonDuplicates(session()));
    EXPECT_FALSE(session().inTransaction());
    EXPECT_EQ(prompter_.messages(), std::vector<QString>{kSuccess});
    EXPECT_EQ(production(),
              QStringList({QStringLiteral("ZEI|005|01|1"), QStringLiteral("ZEM|001|01|1"),
                           QStringLiteral("ZEM|001|02|2")}));
    EXPECT_FALSE(stagingHasLines(session()));
    expectTotalsMatchCount(session());
}

TEST_F(DuplicateReview, KeyAlreadyInProductionIsNeverSaved) {
    // Stored rows have quantity 9, so production() tells them apart from the imported rows, which
    // have 1.
    exec(QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_QT_P) "
                        "VALUES ('ZEM', '1234560', '202405', '001', '01', 9)"));
    exec(QStringLiteral(
        "INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH, PRD_SEQ, "
        "PRD_QT_P) VALUES ('ZEI', '1234560', '202405', '100000000000007', '225125', '002', '01', "
        "9)"));
    rebuildProductionTotals(session());
    session().commit();
    // sameProfessional matches the stored ZEI key; otherProfessional differs from it only in
    // nhimed.
    RemittanceLine sameProfessional = individualised("002", "01");
    RemittanceLine otherProfessional = individualised("002", "01", "800000000000001");
    const ImportResult r = importBytes(remittance(
        "202405", {consolidated("001", "01", "5"), consolidated("001", "01", "6"),
                   consolidated("003", "01", "7"), sameProfessional, otherProfessional}));
    // Both kinds are held back and nothing moves, and no message is shown while lines wait for
    // review.
    EXPECT_EQ(r.heldBack, (std::vector<BulletinKind>{BulletinKind::Consolidated,
                                                     BulletinKind::Individualised}));
    EXPECT_FALSE(r.moved);
    EXPECT_TRUE(prompter_.messages().empty());
    // Every staged line with a key of S_PRD is marked, so TOTAL counts them all.
    EXPECT_EQ(groups(session(), BulletinKind::Consolidated),
              QStringList{QStringLiteral("ZEM|1234560|202405|001|01|2")});
    // Only sameProfessional matches the stored ZEI key, so the total is 1.
    EXPECT_EQ(groups(session(), BulletinKind::Individualised),
              QStringList{QStringLiteral("ZEI|1234560|202405|002|01|100000000000007|225125|1")});

    prompter_.tell(saveNonDuplicates(session()));
    EXPECT_EQ(production(),
              QStringList({QStringLiteral("ZEI|002|01|1"), QStringLiteral("ZEI|002|01|9"),
                           QStringLiteral("ZEM|001|01|9"), QStringLiteral("ZEM|003|01|7")}));
    expectTotalsMatchCount(session());
}

TEST_F(DuplicateReview, ConsolidatedAndIndividualisedLinesNeverDuplicateEachOther) {
    RemittanceLine ind = individualised("001", "01");
    // Same sheet and line in different kinds: nothing is marked, and both kinds move at once.
    const ImportResult r = importBytes(remittance("202405", {consolidated("001", "01"), ind}));
    EXPECT_TRUE(r.heldBack.empty());
    EXPECT_EQ(production(),
              QStringList({QStringLiteral("ZEI|001|01|1"), QStringLiteral("ZEM|001|01|1")}));
    expectTotalsMatchCount(session());
}

TEST_F(DuplicateReview, HeldBackGroupsStayForALaterReview) {
    importBytes(remittance("202405", {consolidated("001", "01"), consolidated("001", "01")}));
    // Leaving the review and coming back from the menu shows the same groups.
    const QStringList first = groups(session(), BulletinKind::Consolidated);
    EXPECT_EQ(first, QStringList{QStringLiteral("ZEM|1234560|202405|001|01|1")});
    auto other = db_->openAnother();
    // A second connection sees the same groups, so the held-back state lives in the database and
    // not in the importing session.
    EXPECT_EQ(groups(*other, BulletinKind::Consolidated), first);
}

TEST_F(DuplicateReview, EmptyStagingOffersNothingToSave) {
    EXPECT_FALSE(stagingHasLines(session()));
    EXPECT_TRUE(groups(session(), BulletinKind::Consolidated).isEmpty());
    EXPECT_TRUE(groups(session(), BulletinKind::Individualised).isEmpty());
}

TEST_F(DuplicateReview, AFailureAfterTheInsertLeavesTheStagedLinesAndNothingPending) {
    importBytes(
        remittance("202405", {consolidated("001", "01", "1"), consolidated("001", "01", "2"),
                              consolidated("002", "01", "3")}));
    ASSERT_TRUE(stagingHasLines(session()));
    // Another workstation holds a staged line: the insert into S_PRD goes
    // through, the emptying of the staging table then meets the lock.
    auto other = db_->openAnother();
    fb::Query &lock = other->query();
    lock.setSql(
        QStringLiteral("UPDATE S_PRD_TEMP SET LINHA_DUP_EX = LINHA_DUP_EX WHERE LINHA_TXT = 3"));
    lock.exec();

    prompter_.clear();
    // The lock makes the save throw fb::DbError, and the save shows no message.
    EXPECT_THROW(saveNonDuplicates(session()), fb::DbError);
    EXPECT_TRUE(prompter_.messages().empty());
    other->rollback();
    session().commit(); // whatever commits next must not make half a save durable
    // The insert is undone together with the failed delete: production is still empty and all
    // three lines remain staged.
    EXPECT_TRUE(production().isEmpty());
    EXPECT_EQ(staged().size(), 3);
}

TEST_F(DuplicateReview, AKindMovedWithoutReviewLeavesStagingInTheSameCommit) {
    // An earlier line of the month, stored before the remittance.
    exec(QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_QT_P) "
                        "VALUES ('ZEM', '7654321', '202405', '009', '01', 9)"));
    session().commit();
    // Lines are staged with a StagingWriter and committed, so moveKind below starts from staging
    // alone.
    StagingWriter staging(session(), QStringLiteral("202405"));
    qint64 number = 0;
    for (const RemittanceLine &line : {consolidated("001", "01", "1"),
                                       consolidated("002", "01", "2"), individualised("001", "01")})
        ASSERT_TRUE(staging.stage(transmission::readLine(lineRecord(line).chopped(2)), ++number));
    ASSERT_EQ(staging.finish(), 0);
    session().commit();

    // The deletion from the staging table fails after the insert into
    // S_PRD went through: another workstation holds a staged line.
    auto other = db_->openAnother();
    fb::Query &lock = other->query();
    lock.setSql(QStringLiteral("UPDATE S_PRD_TEMP SET LINHA_DUP_EX = LINHA_DUP_EX WHERE PRD_ORG = "
                               "'ZEM' AND LINHA_TXT = 2"));
    lock.exec();
    EXPECT_THROW(moveKind(session(), BulletinKind::Consolidated), fb::DbError);
    other->rollback();
    session().commit(); // whatever commits next must not make half a move durable
    // Only the row stored earlier remains; none of the half-done move was committed.
    EXPECT_EQ(production(), QStringList{QStringLiteral("ZEM|009|01|9")});
    EXPECT_EQ(staged().size(), 3);

    // The review's save then stores each staged line once, and keeps the
    // earlier line.
    EXPECT_EQ(saveNonDuplicates(session()).message, kSuccess);
    EXPECT_EQ(production(),
              QStringList({QStringLiteral("ZEI|001|01|1"), QStringLiteral("ZEM|001|01|1"),
                           QStringLiteral("ZEM|002|01|2"), QStringLiteral("ZEM|009|01|9")}));
    EXPECT_FALSE(stagingHasLines(session()));
}

TEST_F(DuplicateReview, ASaveDuringTheFirstReviewLeavesNothingForTheSecondKind) {
    std::vector<BulletinKind> reviewed;
    ImportHooks hooks;
    // Saves from inside the first review, as the review's save button would.
    hooks.review = [&](BulletinKind k) {
        reviewed.push_back(k);
        prompter_.tell(saveNonDuplicates(session())); // "&Gravar" in the review the import opened
    };
    const ImportResult r = importBytes(
        remittance("202405", {consolidated("001", "01"), consolidated("001", "01"),
                              individualised("002", "01"), individualised("002", "01")}),
        hooks);
    // The individualised pass finds the staging table empty: nothing to
    // review, nothing left to move, and the import's own success message.
    EXPECT_EQ(reviewed, std::vector<BulletinKind>{BulletinKind::Consolidated});
    EXPECT_TRUE(r.moved);
    // Two success messages: one from the save inside the review, one from the import itself.
    EXPECT_EQ(prompter_.messages(), (std::vector<QString>{kSuccess, kSuccess}));
    EXPECT_EQ(production(),
              QStringList({QStringLiteral("ZEI|002|01|1"), QStringLiteral("ZEM|001|01|1")}));
    EXPECT_FALSE(stagingHasLines(session()));
}
