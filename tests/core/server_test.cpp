// Shared use through a Firebird server on loopback.  The test command starts
// a private server (scripts/fbserver) and sets ZEMREG_TEST_SERVER=1; its
// FIREBIRD variable points the client library at that server's own
// firebird.conf, so "localhost:" paths reach it on its own port.
#include "core/database_setup.h"
#include "core/settings.h"
#include "support/test_db.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;

namespace {
QString currentCompetence(Session &s) {
    fb::Query &q = s.query();
    q.close();
    q.setSql(QStringLiteral("select ctr_mvm from s_ctr"));
    const QString v = q.first() ? q.text(0) : QString();
    q.close();
    return v;
}
} // namespace

TEST(Server, LocalhostPathsGoThroughTheServer) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    test::TempDatabase db;
    db.session().Desconecta_Banco();
    Session remote(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
    remote.Define_Banco(QStringLiteral("localhost:") + db.folder());
    ASSERT_TRUE(remote.Conecta_Banco());
    EXPECT_EQ(currentCompetence(remote), QStringLiteral("202612"));

    Session wrong(test::TempDatabase::dbUser(), QStringLiteral("not-the-password"));
    wrong.Define_Banco(QStringLiteral("localhost:") + db.folder());
    EXPECT_FALSE(wrong.Conecta_Banco());
}

TEST(Server, StartupFallsBackToLocalhostWhenThePlainPathIsRefused) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    test::TempDatabase db;
    db.session().Desconecta_Banco();
    // A workstation without the embedded engine: the plain path fails and
    // the "localhost:" form reaches the database through the server.
    QTemporaryDir programDir;
    {
        // The server's administrator, whose password changes with each server.
        QFile ini(programDir.filePath(QStringLiteral("ZEMREG.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[IB]\r\nUSUARIO=%1\r\nSENHA=%2\r\n")
                      .arg(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword())
                      .toUtf8());
    }
    Settings settings(programDir.path());
    settings.setDatabaseFolder(db.folder());
    Session session(settings);
    session.db().setClientConfig(QStringLiteral("Providers = Remote"));
    session.Define_Banco(db.folder());
    EXPECT_FALSE(session.Conecta_Banco());
    ASSERT_TRUE(connectFromSettings(session, settings));
    EXPECT_EQ(session.databaseName(), QStringLiteral("localhost:") + db.file());
    EXPECT_EQ(currentCompetence(session), QStringLiteral("202612"));
}

TEST(Server, LockedRowIsRefusedAtOnceAcrossWorkstations) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    test::TempDatabase db;
    db.session().Desconecta_Banco();
    Session a(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
    Session b(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
    a.Define_Banco(QStringLiteral("localhost:") + db.folder());
    b.Define_Banco(QStringLiteral("localhost:") + db.folder());
    ASSERT_TRUE(a.Conecta_Banco());
    ASSERT_TRUE(b.Conecta_Banco());
    const QString sql = QStringLiteral("select * from s_ctr for update with lock");
    a.query().setSql(sql);
    a.query().open();
    ASSERT_TRUE(a.query().next());
    b.query().setSql(sql);
    try {
        b.query().open();
        b.query().next();
        FAIL() << "the second workstation should be refused";
    } catch (const fb::DbError &e) {
        EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
    }
}
