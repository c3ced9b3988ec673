// Two workstations importing through one Firebird server on loopback: the
// staging table is one for all of them.  The test command starts the
// server (scripts/fbserver) and sets ZEMREG_TEST_SERVER=1.
#include "import/duplicate_review.h"
#include "import/staging_lock.h"
#include "import_fixture.h"

using namespace zem;
using namespace zem::test;

namespace {

class StagingServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!serverAvailable())
            GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
        db.setCompetence(QStringLiteral("202405"));
        db.session().Desconecta_Banco();
        first = db.openThroughServer();
        second = db.openThroughServer();
    }

    QString file(const char *name, const std::vector<RemittanceLine> &lines) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeFile(path, remittance("202405", lines));
        return path;
    }

    // Every stored line's establishment, sheet and line.
    QStringList production() {
        auto look = db.openThroughServer();
        return rowsOf(*look, QStringLiteral("SELECT PRD_UID, PRD_FLH, PRD_SEQ FROM S_PRD "
                                            "ORDER BY PRD_UID, PRD_FLH, PRD_SEQ"));
    }

    TempDatabase db;
    std::unique_ptr<Session> first, second;
    QTemporaryDir dir;
};

} // namespace

// A remittance held back for the review at one workstation is not emptied
// out of the staging table by an import at another: that import is refused
// while the first one runs, and goes through once it has ended.
TEST_F(StagingServer, AnImportWaitsForTheOneUnderwayAtAnotherWorkstation) {
    const QString held = file("HELD.MAI", {consolidated("001", "01"), consolidated("001", "01"),
                                           consolidated("001", "02")});
    const QString other = file("OTHER.MAI", {withUid(consolidated("005", "01"), "7654321")});
    ImportResult meanwhile;
    ImportHooks hooks;
    hooks.review = [&](BulletinKind) {
        meanwhile = importRemittance(*second, other, QStringLiteral("202405"));
        saveNonDuplicates(*first);
    };
    const ImportResult r = importRemittance(*first, held, QStringLiteral("202405"), hooks);
    EXPECT_EQ(r.heldBack.size(), 1u);
    EXPECT_EQ(meanwhile.outcome, ImportOutcome::Busy);
    EXPECT_EQ(meanwhile.message, stagingBusyMessage());
    const QStringList reviewed{QStringLiteral("1234560|001|01"), QStringLiteral("1234560|001|02")};
    EXPECT_EQ(production(), reviewed);

    const ImportResult later = importRemittance(*second, other, QStringLiteral("202405"));
    EXPECT_TRUE(later.moved) << later.message.toStdString();
    EXPECT_EQ(production(), reviewed + QStringList{QStringLiteral("7654321|005|01")});
    expectTotalsMatchCount(*second);
}

// Nor does the review's save at another workstation move lines of an
// import still under way.
TEST_F(StagingServer, TheReviewSaveWaitsForAnImportUnderwayAtAnotherWorkstation) {
    const QString path =
        file("REMESSA.MAI", {consolidated("001", "01"), consolidated("001", "02")});
    BatchResult meanwhile;
    ImportHooks hooks;
    hooks.progress = [&](qint64 done, qint64) {
        if (done == 1)
            meanwhile = saveNonDuplicates(*second);
    };
    EXPECT_TRUE(importRemittance(*first, path, QStringLiteral("202405"), hooks).moved);
    EXPECT_EQ(meanwhile.ending, BatchResult::Ending::Refused);
    EXPECT_EQ(meanwhile.message, stagingBusyMessage());
    EXPECT_EQ(production(),
              (QStringList{QStringLiteral("1234560|001|01"), QStringLiteral("1234560|001|02")}));
    expectTotalsMatchCount(*first);
}
