// Two workstations importing through one Firebird server on loopback: the
// staging table is one for all of them.  The test command starts the
// server (scripts/fbserver) and sets ZEMREG_TEST_SERVER=1.
#include "import/duplicate_review.h"
#include "import/staging_lock.h"
#include "import_fixture.h"
#include <QRegularExpression>
#include <QSysInfo>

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

    // The busy text, naming the holder (every session of the test runs on
    // this workstation) and the minute it took the lock.
    static void expectBusyNamingThisWorkstation(const QString &message) {
        const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
        const QString holder = QStringLiteral("\rEstação: %1 (usuário %2), desde ")
                                   .arg(QSysInfo::machineHostName(), user);
        EXPECT_TRUE(message.startsWith(stagingBusyMessage() + holder)) << message.toStdString();
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("desde \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d\\.$"))
                .match(message)
                .hasMatch())
            << message.toStdString();
    }

    TempDatabase db;
    std::unique_ptr<Session> first, second;
    QTemporaryDir dir;
};

} // namespace

// A remittance held back for the review at one workstation is not emptied
// out of the staging table by an import at another: while the review is
// open, that import is refused for the lines waiting for it (the lock is
// not held across the review), and goes through once they are saved.
TEST_F(StagingServer, AnImportWaitsForTheReviewOpenAtAnotherWorkstation) {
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
    EXPECT_EQ(meanwhile.outcome, Outcome::Refused);
    EXPECT_EQ(meanwhile.heldLines, 3);
    EXPECT_EQ(meanwhile.message, heldLinesRefusal(3));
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
    EXPECT_EQ(meanwhile.outcome, Outcome::Busy);
    expectBusyNamingThisWorkstation(meanwhile.message);
    EXPECT_EQ(production(),
              (QStringList{QStringLiteral("1234560|001|01"), QStringLiteral("1234560|001|02")}));
    expectTotalsMatchCount(*first);
}

// The lock fails closed: a failure other than another holder (here the
// lock's own attachment refused by the server) refuses the import and the
// review's save with the database's message, and nothing is done.
TEST_F(StagingServer, ALockThatCannotBeTakenRefusesWithTheDatabasesMessage) {
    const QString path = file("REMESSA.MAI", {consolidated("001", "01")});
    // The session stays attached; attachments made from now on are refused.
    second->db().setCredentials({TempDatabase::dbUser(), QStringLiteral("errada")});
    const std::function<void()> jobs[] = {
        [&] { importRemittance(*second, path, QStringLiteral("202405")); },
        [&] { saveNonDuplicates(*second); },
    };
    for (const auto &job : jobs) {
        try {
            job();
            ADD_FAILURE() << "the work went on without the lock";
        } catch (const fb::DbError &e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("password"))) << e.text().toStdString();
            EXPECT_FALSE(e.text().contains(stagingBusyMessage()));
        }
    }
    EXPECT_TRUE(production().isEmpty());
}

// A database from before the sheet register has nothing to lock with: the
// import goes on without the lock, as it did before the register.
TEST_F(StagingServer, AnOldDatabaseWithoutTheRegisterImportsWithoutTheLock) {
    first->run(QStringLiteral("DROP TABLE S_PRD_FOLHA"));
    first->commit();
    const QString path = file("REMESSA.MAI", {consolidated("001", "01")});
    const ImportResult r = importRemittance(*second, path, QStringLiteral("202405"));
    EXPECT_TRUE(r.moved) << r.message.toStdString();
    EXPECT_EQ(production(), QStringList{QStringLiteral("1234560|001|01")});
}

// The lock is let go before the review opens: while one workstation's
// review stays open, the review's save at another goes through.
TEST_F(StagingServer, AReviewLeftOpenDoesNotBlockTheSaveElsewhere) {
    const QString path = file("REMESSA.MAI", {consolidated("001", "01"), consolidated("001", "01"),
                                              consolidated("001", "02")});
    BatchResult saved;
    ImportHooks hooks;
    hooks.review = [&](BulletinKind) { saved = saveNonDuplicates(*second); };
    const ImportResult r = importRemittance(*first, path, QStringLiteral("202405"), hooks);
    EXPECT_EQ(r.heldBack.size(), 1u);
    EXPECT_EQ(saved.outcome, Outcome::Done) << saved.message.toStdString();
    EXPECT_EQ(production(),
              (QStringList{QStringLiteral("1234560|001|01"), QStringLiteral("1234560|001|02")}));
    EXPECT_FALSE(stagingHasLines(*first));
}
