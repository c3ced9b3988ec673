#include "platform/fb/client.h"
#include "platform/fb/services.h"
#include "support/test_db.h"
#include <QDir>
#include <gtest/gtest.h>
#include <ibase.h>

using namespace zem;

namespace {

// A verbose backup of db into file, as the backup screen asks for it.
QByteArray backupRequest(const QString &database, const QString &file) {
    fb::client::OwnedStatus owned;
    fb::client::Status *st = &owned.get();
    Firebird::IXpbBuilder *spb =
        fb::client::util()->getXpbBuilder(st, Firebird::IXpbBuilder::SPB_START, nullptr, 0);
    spb->insertTag(st, isc_action_svc_backup);
    spb->insertString(st, isc_spb_dbname, database.toLocal8Bit().constData());
    spb->insertString(st, isc_spb_bkp_file, file.toLocal8Bit().constData());
    spb->insertTag(st, isc_spb_verbose);
    QByteArray out(reinterpret_cast<const char *>(spb->getBuffer(st)),
                   int(spb->getBufferLength(st)));
    spb->dispose();
    return out;
}

} // namespace

// The verbose output of a backup fills the service's output buffer long
// before the backup ends, so the service runs until its output is read;
// once it is read and the service has stopped, it no longer runs.
TEST(ServiceManager, TellsWhetherTheServiceStillRuns) {
    test::TempDatabase db;
    db.session().Desconecta_Banco();
    fb::ServiceManager svc;
    svc.attach(QString(), {test::TempDatabase::dbUser(), test::TempDatabase::dbPassword()});
    svc.start(backupRequest(db.file(), QDir(db.folder()).filePath(QStringLiteral("b.GDK"))));
    EXPECT_TRUE(svc.isRunning());
    int lines = 0;
    svc.readOutput([&](const QString &) { ++lines; });
    EXPECT_GT(lines, 20);
    EXPECT_TRUE(svc.waitUntilStopped(60000));
    EXPECT_FALSE(svc.isRunning());
}
