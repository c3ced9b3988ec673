#include "admin/backup_restore.h"
#include "core/backup_stamp.h"
#include "core/settings.h"
#include "support/test_db.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using zem::test::TempDatabase;

namespace {

void run(Session &s, const QString &sql) {
    s.run(sql);
    s.commit();
}

QStringList production(Session &s) {
    fb::Query &q = s.query();
    q.close();
    q.setSql(QStringLiteral(
        "SELECT PRD_UID, PRD_FLH, PRD_SEQ, PRD_QT_P FROM S_PRD ORDER BY PRD_FLH, PRD_SEQ"));
    q.open();
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1/%2/%3/%4")
                    .arg(q.text(0), q.text(1), q.text(2))
                    .arg(q.toDouble(3));
    q.close();
    return rows;
}

void storeTwoLines(Session &s) {
    run(s, QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_FLH, PRD_SEQ, PRD_QT_P, PRD_ORG) "
                          "VALUES ('1234560', '001', '01', 3, 'ZEM')"));
    run(s, QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_FLH, PRD_SEQ, PRD_QT_P, PRD_ORG) "
                          "VALUES ('1234560', '001', '02', 5, 'ZEM')"));
}

} // namespace

TEST(Backup, OfferedOnlyWhileProductionIsStored) {
    TempDatabase db;
    EXPECT_FALSE(backupOffered(db.session()));
    storeTwoLines(db.session());
    EXPECT_TRUE(backupOffered(db.session()));
}

TEST(BackupRestore, RestoreGivesBackTheRowsOfTheBackup) {
    TempDatabase db;
    storeTwoLines(db.session());
    const QStringList before = production(db.session());
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");

    QStringList backupLines;
    QString error;
    ASSERT_TRUE(backupDatabase(
        db.session(), gdk, [&](const QString &l) { backupLines << l; }, &error))
        << error.toStdString();
    EXPECT_TRUE(QFile::exists(gdk));
    EXPECT_FALSE(backupLines.isEmpty()); // verbose: the service's progress lines
    EXPECT_TRUE(db.session().isConnected());

    run(db.session(), QStringLiteral("DELETE FROM S_PRD"));
    run(db.session(), QStringLiteral("UPDATE S_CTR SET CTR_MVM = '209912'"));
    // Work left pending is committed before the database is replaced; the
    // restore then brings back the state of the backup.
    fb::Query &q = db.session().query();
    q.setSql(QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_ORG) VALUES ('9999999', 'ZEI')"));
    q.exec();
    q.close();

    QStringList restoreLines;
    ASSERT_TRUE(restoreDatabase(
        db.session(), gdk, [&](const QString &l) { restoreLines << l; }, &error))
        << error.toStdString();
    EXPECT_FALSE(restoreLines.isEmpty());
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(production(db.session()), before);
    q.setSql(QStringLiteral("SELECT CTR_MVM FROM S_CTR"));
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.text(0), QStringLiteral("202612")); // the competence of the backup, not 209912
    q.close();
}

// The moment of a completed backup is committed on its own: work the
// session left pending stays pending, and a backup taken before that
// moment brings back the earlier one when restored.
TEST(BackupRestore, ACompletedBackupRecordsItsMomentApartFromPendingWork) {
    TempDatabase db;
    Session &s = db.session();
    EXPECT_FALSE(lastBackup(s).isValid());
    storeTwoLines(s);
    s.run(QStringLiteral("DELETE FROM S_PRD WHERE PRD_SEQ = '02'")); // left pending
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    QString error;
    ASSERT_TRUE(backupDatabase(s, gdk, nullptr, &error)) << error.toStdString();
    const QDateTime recorded = lastBackup(s);
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, QDateTime::currentDateTime());
    s.rollback();
    EXPECT_EQ(production(s).size(), 2); // the pending delete was not committed
    EXPECT_EQ(lastBackup(s), recorded);

    // A failed backup records nothing.
    run(s, QStringLiteral("UPDATE S_CTR SET CTR_DTBKP = '20240102030405'"));
    EXPECT_FALSE(
        backupDatabase(s, db.folder() + QStringLiteral("/no/such/x.GDK"), nullptr, &error));
    EXPECT_EQ(backupStampText(lastBackup(s)), QStringLiteral("20240102030405"));

    // The control row held by the session's own pending work: the backup
    // completes; its moment cannot be written and the old one stays.
    s.run(QStringLiteral("UPDATE S_CTR SET CTR_NOME = 'PENDENTE'"));
    ASSERT_TRUE(backupDatabase(s, gdk, nullptr, &error)) << error.toStdString();
    s.rollback();
    EXPECT_EQ(backupStampText(lastBackup(s)), QStringLiteral("20240102030405"));

    // A restore brings back the moment the backup file holds.
    run(s, QStringLiteral("UPDATE S_CTR SET CTR_DTBKP = '20250101000000'"));
    ASSERT_TRUE(restoreDatabase(s, gdk, nullptr, &error)) << error.toStdString();
    EXPECT_EQ(backupStampText(lastBackup(s)), QStringLiteral("20240102030405"));
}

TEST(BackupRestore, FailuresCarryTheServerTextAndKeepTheSessionWorking) {
    TempDatabase db;
    storeTwoLines(db.session());
    QString error;
    EXPECT_FALSE(backupDatabase(db.session(), db.folder() + QStringLiteral("/no/such/folder/x.GDK"),
                                nullptr, &error));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    EXPECT_FALSE(restoreDatabase(db.session(), db.folder() + QStringLiteral("/missing.GDK"),
                                 nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    // Reconnected to the database as it was: the rows are still there.
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(production(db.session()).size(), 2);
}

TEST(BackupFolder, RememberedWithTheValueItHad) {
    QTemporaryDir dir;
    Settings settings(dir.path());
    rememberBackupFolder(settings); // absent: the program's folder is written
    Settings reread(dir.path());
    EXPECT_EQ(QDir(reread.backup()).absolutePath(), QDir(dir.path()).absolutePath());
    QFile ini(settings.iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().toUpper().contains("BACKUP="));
}

TEST(BackupRestore, ATruncatedBackupIsRefusedAndTheDatabaseStaysAsItWas) {
    TempDatabase db;
    storeTwoLines(db.session());
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    QString error;
    ASSERT_TRUE(backupDatabase(db.session(), gdk, nullptr, &error)) << error.toStdString();
    run(db.session(), QStringLiteral("DELETE FROM S_PRD WHERE PRD_SEQ = '02'"));
    QFile file(gdk);
    ASSERT_TRUE(file.resize(file.size() / 3));

    EXPECT_FALSE(restoreDatabase(db.session(), gdk, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(production(db.session()), QStringList{QStringLiteral("1234560/001/01/3")});
    // The trial database beside it is gone.
    EXPECT_EQ(QDir(db.folder()).entryList(QDir::Files).filter(QStringLiteral("restauracao")),
              QStringList());
}

// Server mode: the services of a Firebird server on loopback ("host:path"
// names), run by the test command with ZEMREG_TEST_SERVER=1.
TEST(BackupRestoreServer, BackupThenRestoreThroughTheServer) {
    if (qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER") != 1)
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    TempDatabase db;
    storeTwoLines(db.session());
    db.session().Desconecta_Banco();
    Session remote(TempDatabase::dbUser(), TempDatabase::dbPassword());
    remote.Define_Banco(QStringLiteral("localhost:") + db.folder());
    ASSERT_TRUE(remote.Conecta_Banco());
    const QStringList before = production(remote);
    const QString gdk = db.folder() + QStringLiteral("/servidor.GDK");
    QString error;
    QStringList lines;
    ASSERT_TRUE(backupDatabase(
        remote, gdk, [&](const QString &l) { lines << l; }, &error))
        << error.toStdString();
    EXPECT_FALSE(lines.isEmpty());

    run(remote, QStringLiteral("DELETE FROM S_PRD"));
    ASSERT_TRUE(restoreDatabase(remote, gdk, nullptr, &error)) << error.toStdString();
    ASSERT_TRUE(remote.isConnected());
    EXPECT_EQ(production(remote), before);
    EXPECT_EQ(QDir(db.folder()).entryList(QDir::Files).filter(QStringLiteral("restauracao")),
              QStringList());
}
