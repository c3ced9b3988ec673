#include "platform/fb/query.h"
#include "platform/fb/services.h"
#include "support/test_db.h"
#include <QDir>
#include <gtest/gtest.h>

using namespace zem;

// The verbose output of a backup fills the service's output buffer long
// before the backup ends, so the service runs until its output is read;
// once it is read and the service has stopped, it no longer runs.
TEST(ServiceManager, TellsWhetherTheServiceStillRuns) {
    test::TempDatabase db;
    db.session().Desconecta_Banco();
    fb::ServiceManager svc;
    svc.attach(QString(), {test::TempDatabase::dbUser(), test::TempDatabase::dbPassword()});
    fb::BackupRequest request;
    request.file = QDir(db.folder()).filePath(QStringLiteral("b.GDK"));
    svc.start(fb::backupParameters(db.file(), request));
    EXPECT_TRUE(svc.isRunning());
    int lines = 0;
    svc.readOutput([&](const QString &) { ++lines; });
    EXPECT_GT(lines, 20);
    EXPECT_TRUE(svc.waitUntilStopped(60000));
    EXPECT_FALSE(svc.isRunning());
}

// Through the private server: the maintenance shutdown is refused while
// another attachment is open, and once in force admits one attachment at
// a time until the database is brought back to normal use.
TEST(ServiceManager, MaintenanceShutdownHoldsTheDatabaseForOneAttachment) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    test::TempDatabase db;
    db.session().Desconecta_Banco();
    const fb::Credentials credentials{test::TempDatabase::dbUser(),
                                      test::TempDatabase::dbPassword()};
    const auto attach = [&] {
        auto a = std::make_unique<fb::Database>();
        a->setName(QStringLiteral("localhost:") + db.file());
        a->setCredentials(credentials);
        a->connect();
        return a;
    };
    const auto mode = [](fb::Database &a) {
        fb::Query q(a);
        q.setSql(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"));
        const qint64 m = q.first() ? q.toInt(0) : -1;
        q.close();
        return m;
    };
    fb::ServiceManager svc;
    svc.attach(QStringLiteral("localhost"), credentials);

    auto other = attach();
    EXPECT_THROW(svc.shutDownForMaintenance(db.file()), fb::DbError);
    EXPECT_EQ(mode(*other), 0);
    other->disconnect(false);

    svc.shutDownForMaintenance(db.file());
    auto first = attach();
    EXPECT_EQ(mode(*first), 2); // single-user maintenance
    EXPECT_THROW(attach(), fb::DbError);
    first->disconnect(false);

    svc.bringOnline(db.file());
    auto a = attach();
    auto b = attach();
    EXPECT_EQ(mode(*b), 0);
    // Already in normal use: refused.
    EXPECT_THROW(svc.bringOnline(db.file()), fb::DbError);
}
