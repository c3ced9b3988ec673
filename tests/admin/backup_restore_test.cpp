#include "admin/backup_file.h"
#include "admin/backup_restore.h"
#include "core/backup_stamp.h"
#include "core/production_totals.h"
#include "core/settings.h"
#include "core/upgrades.h"
#include "platform/fb/query.h"
#include "support/backup_calls.h"
#include "support/production_fixture.h"
#include "support/test_db.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

using namespace zem;
using zem::test::backupTo;
using zem::test::restoreFrom;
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

// A restore that asks nothing (the question is the caller's).
bool restore(Session &s, const QString &gdk, QString *error, ServiceLineSink onLine = nullptr) {
    RestoreOptions options;
    options.onLine = std::move(onLine);
    return restoreFrom(s, gdk, options, error) == Outcome::Done;
}

// Files of the folder other than the database and the backups named.
QStringList leftovers(const QString &folder, const QStringList &known) {
    QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString &k : known)
        names.removeAll(k);
    return names;
}

mode_t modeOf(const QString &path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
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
    ASSERT_TRUE(backupTo(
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

    // The restored database keeps the file mode the old one had.
    ASSERT_TRUE(QFile::setPermissions(db.file(), QFile::ReadOwner | QFile::WriteOwner));
    QStringList restoreLines;
    ASSERT_TRUE(restore(db.session(), gdk, &error, [&](const QString &l) { restoreLines << l; }))
        << error.toStdString();
    EXPECT_EQ(modeOf(db.file()), mode_t(0600));
    EXPECT_FALSE(restoreLines.isEmpty());
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(production(db.session()), before);
    q.setSql(QStringLiteral("SELECT CTR_MVM FROM S_CTR"));
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.text(0), QStringLiteral("202612")); // the competence of the backup, not 209912
    q.close();
}

// The record of exports travels in a backup, and a backup made before the
// record existed still restores, its database then given the record's
// tables by the upgrade with every line kept.
TEST(BackupRestore, TheExportRecordTravelsAndAnOlderBackupIsUpgraded) {
    TempDatabase db;
    Session &s = db.session();
    storeTwoLines(s);
    const QStringList lines = production(s);
    run(s, QStringLiteral("INSERT INTO S_EXPORTACAO (EXP_ID, EXP_CMP) VALUES "
                          "(NEXT VALUE FOR S_EXPORTACAO_GEN, '202611')"));
    const QString current = db.folder() + QStringLiteral("/atual.GDK");
    const QString older = db.folder() + QStringLiteral("/antiga.GDK");
    QString error;
    ASSERT_TRUE(backupTo(s, current, nullptr, &error)) << error.toStdString();
    run(s, QStringLiteral("DROP TABLE S_EXPORTACAO_ARQ"));
    run(s, QStringLiteral("DROP TABLE S_EXPORTACAO"));
    run(s, QStringLiteral("DROP SEQUENCE S_EXPORTACAO_GEN"));
    ASSERT_TRUE(backupTo(s, older, nullptr, &error)) << error.toStdString();

    ASSERT_TRUE(restore(s, current, &error)) << error.toStdString();
    EXPECT_EQ(test::rowsOf(s, QStringLiteral("SELECT EXP_CMP FROM S_EXPORTACAO")),
              QStringList{QStringLiteral("202611")});

    ASSERT_TRUE(restore(s, older, &error)) << error.toStdString();
    EXPECT_FALSE(tableExists(s, QStringLiteral("S_EXPORTACAO")));
    QString label = QStringLiteral("0105");
    ASSERT_TRUE(Atualiza_Banco(
        s, [](BoxKind, const QString &) {}, label));
    EXPECT_TRUE(tableExists(s, QStringLiteral("S_EXPORTACAO")));
    EXPECT_TRUE(tableExists(s, QStringLiteral("S_EXPORTACAO_ARQ")));
    EXPECT_EQ(production(s), lines);
}

// Lines written past the totals go into the backup with totals that do
// not count them; the restored database counts them again.
TEST(BackupRestore, TheRestoredTotalsCountTheRestoredLines) {
    TempDatabase db;
    storeTwoLines(db.session());
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    QString error;
    ASSERT_TRUE(backupTo(db.session(), gdk, nullptr, &error)) << error.toStdString();
    ASSERT_TRUE(restore(db.session(), gdk, &error)) << error.toStdString();
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(readProductionTotals(db.session()).size(), 1u);
    zem::test::expectTotalsMatchCount(db.session());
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
    ASSERT_TRUE(backupTo(s, gdk, nullptr, &error)) << error.toStdString();
    const QDateTime recorded = lastBackup(s);
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, QDateTime::currentDateTime());
    s.rollback();
    EXPECT_EQ(production(s).size(), 2); // the pending delete was not committed
    EXPECT_EQ(lastBackup(s), recorded);

    // A failed backup records nothing.
    run(s, QStringLiteral("UPDATE S_CTR SET CTR_DTBKP = '20240102030405'"));
    EXPECT_FALSE(backupTo(s, db.folder() + QStringLiteral("/no/such/x.GDK"), nullptr, &error));
    EXPECT_EQ(backupStampText(lastBackup(s)), QStringLiteral("20240102030405"));

    // The control row held by the session's own pending work: the backup
    // completes; its moment cannot be written and the old one stays.
    s.run(QStringLiteral("UPDATE S_CTR SET CTR_NOME = 'PENDENTE'"));
    ASSERT_TRUE(backupTo(s, gdk, nullptr, &error)) << error.toStdString();
    s.rollback();
    EXPECT_EQ(backupStampText(lastBackup(s)), QStringLiteral("20240102030405"));

    // A restore brings back the moment the backup file holds.
    run(s, QStringLiteral("UPDATE S_CTR SET CTR_DTBKP = '20250101000000'"));
    ASSERT_TRUE(restore(s, gdk, &error)) << error.toStdString();
    EXPECT_EQ(backupStampText(lastBackup(s)), QStringLiteral("20240102030405"));
}

TEST(BackupRestore, FailuresCarryTheServerTextAndKeepTheSessionWorking) {
    TempDatabase db;
    storeTwoLines(db.session());
    QString error;
    EXPECT_FALSE(backupTo(db.session(), db.folder() + QStringLiteral("/no/such/folder/x.GDK"),
                          nullptr, &error));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    EXPECT_FALSE(restore(db.session(), db.folder() + QStringLiteral("/missing.GDK"), &error));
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
    ASSERT_TRUE(backupTo(db.session(), gdk, nullptr, &error)) << error.toStdString();
    run(db.session(), QStringLiteral("DELETE FROM S_PRD WHERE PRD_SEQ = '02'"));
    QFile file(gdk);
    ASSERT_TRUE(file.resize(file.size() / 3));

    EXPECT_FALSE(restore(db.session(), gdk, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(production(db.session()), QStringList{QStringLiteral("1234560/001/01/3")});
    // The trial database beside it is gone.
    EXPECT_EQ(leftovers(db.folder(), {QStringLiteral("ZEMREG.GDB"), QStringLiteral("copia.GDK")}),
              QStringList());
}

// A backup takes its name only once complete: while the service writes,
// at every line it reports up to its last, the older file of that name is
// as it was and the backup grows under a temporary name, private from the
// start; then the complete backup replaces it, readable and writable by
// its owner only.  A complete backup that cannot take the name is kept,
// and the message says where.
TEST(Backup, ReplacesTheOlderFileOnlyWhenComplete) {
    TempDatabase db;
    storeTwoLines(db.session());
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    const QByteArray older = "backup anterior";
    QFile file(gdk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(older);
    file.close();
    const QStringList known{QStringLiteral("ZEMREG.GDB"), QStringLiteral("copia.GDK")};
    const auto contents = [&] {
        QFile f(gdk);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    QString error;
    int lines = 0;
    ASSERT_TRUE(backupTo(
        db.session(), gdk,
        [&](const QString &line) {
            ++lines;
            EXPECT_EQ(contents(), older) << line.toStdString();
            if (line.contains(QStringLiteral("closing file"))) {
                const QStringList partial = leftovers(db.folder(), known);
                ASSERT_EQ(partial.size(), 1);
                EXPECT_GT(QFileInfo(db.folder() + u'/' + partial[0]).size(), older.size());
                EXPECT_EQ(modeOf(db.folder() + u'/' + partial[0]), mode_t(0600));
            }
        },
        &error))
        << error.toStdString();
    EXPECT_GT(lines, 10);
    EXPECT_NE(contents(), older);
    EXPECT_EQ(modeOf(gdk), mode_t(0600));
    EXPECT_EQ(leftovers(db.folder(), known), QStringList());
    ASSERT_TRUE(restore(db.session(), gdk, &error)) << error.toStdString();
    EXPECT_EQ(production(db.session()).size(), 2);

    // A folder in the way of the chosen name: the complete backup stays
    // under its temporary name, which the message gives.
    ASSERT_TRUE(QDir(db.folder()).mkdir(QStringLiteral("pasta.GDK")));
    EXPECT_FALSE(
        backupTo(db.session(), db.folder() + QStringLiteral("/pasta.GDK"), nullptr, &error));
    const QStringList kept = leftovers(db.folder(), known);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith(QStringLiteral("pasta.GDK."))) << kept[0].toStdString();
    EXPECT_TRUE(error.contains(kept[0])) << error.toStdString();
    EXPECT_EQ(modeOf(db.folder() + u'/' + kept[0]), mode_t(0600));
}

// A backup of a database that is not one of this program's is refused
// with what it lacks, before any question, and the database is untouched.
TEST(Restore, AForeignBackupIsRefusedNamingWhatIsMissing) {
    struct Case {
        const char *what;
        TempDatabase::Shape shape;
        const char *change; // run on the foreign database before its backup
        QString message;
    };
    const QString tail = QStringLiteral(".\rO banco de dados atual não foi alterado.");
    const QString head =
        QStringLiteral("O arquivo escolhido não é um backup de um banco de dados do ZEMREG: ");
    const Case cases[] = {
        {"the empty template", TempDatabase::Shape::Empty, nullptr,
         head + QStringLiteral("faltam a tabela S_CTR, a tabela SYSUAF e a tabela S_PRD") + tail},
        {"control row deleted", TempDatabase::Shape::Current, "DELETE FROM S_CTR",
         head + QStringLiteral("falta a linha de controle da tabela S_CTR") + tail},
        {"no users", TempDatabase::Shape::Current, "DROP TABLE SYSUAF",
         head + QStringLiteral("falta a tabela SYSUAF") + tail},
    };
    TempDatabase db;
    storeTwoLines(db.session());
    const QStringList before = production(db.session());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDatabase foreign(c.shape);
        if (c.change)
            run(foreign.session(), QString::fromLatin1(c.change));
        const QString gdk = db.folder() + QStringLiteral("/outro.GDK");
        QString error;
        ASSERT_TRUE(backupTo(foreign.session(), gdk, nullptr, &error)) << error.toStdString();

        RestoreOptions options;
        bool asked = false;
        options.confirm = [&](const BackupIdentity &) { return asked = true; };
        EXPECT_EQ(restoreFrom(db.session(), gdk, options, &error), Outcome::Failed);
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(asked);
        ASSERT_TRUE(db.session().isConnected());
        EXPECT_EQ(production(db.session()), before);
        EXPECT_EQ(
            leftovers(db.folder(), {QStringLiteral("ZEMREG.GDB"), QStringLiteral("outro.GDK")}),
            QStringList());
    }
}

// The question gets the competence and installation the backup holds;
// No leaves the database as it was, Yes replaces it.
TEST(Restore, TheQuestionNamesTheBackupAndNoKeepsTheDatabase) {
    TempDatabase db;
    storeTwoLines(db.session());
    run(db.session(), QStringLiteral("UPDATE S_CTR SET CTR_MVM = '202611', CTR_NOME = 'CLINICA "
                                     "BOA VISTA'"));
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    QString error;
    ASSERT_TRUE(backupTo(db.session(), gdk, nullptr, &error)) << error.toStdString();
    run(db.session(), QStringLiteral("DELETE FROM S_PRD"));
    run(db.session(), QStringLiteral("UPDATE S_CTR SET CTR_MVM = '202612', CTR_NOME = 'OUTRA'"));

    for (const bool yes : {false, true}) {
        std::vector<BackupIdentity> asked;
        RestoreOptions options;
        options.confirm = [&](const BackupIdentity &backup) {
            asked.push_back(backup);
            return yes;
        };
        EXPECT_EQ(restoreFrom(db.session(), gdk, options, &error),
                  yes ? Outcome::Done : Outcome::Cancelled);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].competence, QStringLiteral("202611"));
        EXPECT_EQ(asked[0].installation, QStringLiteral("CLINICA BOA VISTA"));
        ASSERT_TRUE(db.session().isConnected());
        EXPECT_EQ(production(db.session()).size(), yes ? 2 : 0);
        EXPECT_EQ(test::rowsOf(db.session(), QStringLiteral("SELECT CTR_NOME FROM S_CTR")),
                  QStringList{yes ? QStringLiteral("CLINICA BOA VISTA") : QStringLiteral("OUTRA")});
        EXPECT_EQ(
            leftovers(db.folder(), {QStringLiteral("ZEMREG.GDB"), QStringLiteral("copia.GDK")}),
            QStringList());
    }
}

// Up to the moment the new database takes its place, the old one is
// complete and opens; a failure of the replacing pass leaves it so.
TEST(Restore, AFailedReplacingPassLeavesTheOldDatabaseWithAllItsLines) {
    TempDatabase db;
    storeTwoLines(db.session());
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    QString error;
    ASSERT_TRUE(backupTo(db.session(), gdk, nullptr, &error)) << error.toStdString();
    run(db.session(), QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_FLH, PRD_SEQ, PRD_QT_P, "
                                     "PRD_ORG) VALUES ('1234560', '002', '01', 7, 'ZEM')"));
    const QStringList before = production(db.session());
    ASSERT_EQ(before.size(), 3);

    RestoreOptions options;
    options.replacing = [&] {
        EXPECT_FALSE(db.session().isConnected());
        EXPECT_EQ(production(*db.openAnother()), before);
        throw std::runtime_error("falha simulada");
    };
    EXPECT_EQ(restoreFrom(db.session(), gdk, options, &error), Outcome::Failed);
    EXPECT_EQ(error, QStringLiteral("O banco de dados não pôde ser substituído: falha simulada\rO "
                                    "banco de dados anterior foi mantido."));
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(production(db.session()), before);
    db.session().Desconecta_Banco();
    EXPECT_EQ(production(*db.openAnother()), before);
    EXPECT_EQ(leftovers(db.folder(), {QStringLiteral("ZEMREG.GDB"), QStringLiteral("copia.GDK")}),
              QStringList());
}

// Replacing a database others still use would leave them writing into the
// old file: refused, as the server refuses it.
TEST(Restore, RefusedWhileAnotherConnectionUsesTheDatabase) {
    TempDatabase db;
    storeTwoLines(db.session());
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    QString error;
    ASSERT_TRUE(backupTo(db.session(), gdk, nullptr, &error)) << error.toStdString();
    const std::unique_ptr<Session> other = db.openAnother();
    run(*other, QStringLiteral("DELETE FROM S_PRD WHERE PRD_SEQ = '02'"));

    RestoreOptions options;
    options.replacing = [] { ADD_FAILURE() << "replaced while in use"; };
    EXPECT_EQ(restoreFrom(db.session(), gdk, options, &error), Outcome::Failed);
    EXPECT_EQ(error, QStringLiteral("O banco de dados está em uso por outras conexões: feche o "
                                    "ZEMREG nas outras estações antes da restauração."));
    ASSERT_TRUE(db.session().isConnected());
    EXPECT_EQ(production(db.session()).size(), 1);
    EXPECT_EQ(production(*other).size(), 1);
}

// A restored database is never open to other users, whatever mode the
// old file had: it keeps the old file's owner and group access only.
TEST(Restore, TheRestoredDatabaseIsClosedToOtherUsers) {
    TempDatabase db;
    storeTwoLines(db.session());
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    QString error;
    ASSERT_TRUE(backupTo(db.session(), gdk, {}, &error)) << error.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(db.file()).constData(), 0644), 0);
    ASSERT_TRUE(restore(db.session(), gdk, &error)) << error.toStdString();
    EXPECT_EQ(modeOf(db.file()), mode_t(0640));
}

// A server on another machine writes on its own disk: the backup takes the
// chosen name there directly, even when this machine has a folder of the
// same name (this one), where nothing is reserved nor left behind.
TEST(BackupFileNames, AServerOnAnotherMachineWritesTheChosenNameDirectly) {
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("copia.GDK"));
    {
        BackupFile file(chosen, BackupWriter::ServerElsewhere);
        file.prepare();
        EXPECT_EQ(file.serviceName(), chosen);
        EXPECT_NO_THROW(file.publish());
    }
    EXPECT_EQ(leftovers(dir.path(), {}), QStringList());
}

// A server taken for this machine's whose file cannot be seen here (it
// answers from another disk): the staged file is looked for after the
// service, and the failure says where the server kept the backup.
TEST(BackupFileNames, AStagedFileThisMachineDoesNotSeeIsReportedWhereTheServerKeptIt) {
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("copia.GDK"));
    BackupFile file(chosen, BackupWriter::ServerOnThisMachine);
    file.prepare();
    const QString staged = file.serviceName();
    ASSERT_NE(staged, chosen);
    try {
        file.publish(); // the service wrote nothing here
        ADD_FAILURE() << "published a file this machine does not have";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("O servidor gravou o backup no disco dele, com o nome "
                                           "%1, e não nesta máquina: renomeie-o lá para %2.")
                                .arg(staged, chosen));
    }
    EXPECT_EQ(leftovers(dir.path(), {}), QStringList());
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
    ASSERT_TRUE(backupTo(
        remote, gdk, [&](const QString &l) { lines << l; }, &error))
        << error.toStdString();
    EXPECT_FALSE(lines.isEmpty());
    // Written by the server on this machine: made private here.
    EXPECT_EQ(modeOf(gdk), mode_t(0600));

    run(remote, QStringLiteral("DELETE FROM S_PRD"));
    ASSERT_TRUE(restore(remote, gdk, &error)) << error.toStdString();
    ASSERT_TRUE(remote.isConnected());
    EXPECT_EQ(production(remote), before);
    zem::test::expectTotalsMatchCount(remote); // the lines were stored past the totals
    EXPECT_EQ(
        leftovers(db.folder(), {QStringLiteral("ZEMREG.GDB"), QStringLiteral("servidor.GDK")}),
        QStringList());
}

// Another workstation's attempt to attach during a restore through the
// server: true when it got in and wrote a line.
bool anotherWorkstationWrites(const QString &serverName) {
    fb::Database other;
    other.setName(serverName);
    other.setCredentials({TempDatabase::dbUser(), TempDatabase::dbPassword()});
    try {
        other.connect();
        fb::Query q(other);
        q.setSql(QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_FLH, PRD_SEQ, PRD_QT_P, PRD_ORG) "
                                "VALUES ('7654321', '009', '01', 1, 'ZEM')"));
        q.exec();
        q.close();
        other.commit();
        other.disconnect(false);
        return true;
    } catch (const fb::DbError &) {
        return false;
    }
}

// Through the server the database is held in maintenance for the whole
// replacement: while the safety backup runs the server admits no other
// attachment, and between the services a workstation starting the program
// lets go at once.  The database afterwards is the backup's alone.
TEST(BackupRestoreServer, NoOtherWorkstationGetsInDuringTheReplacement) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    TempDatabase db;
    storeTwoLines(db.session());
    db.session().Desconecta_Banco();
    const QString serverName = QStringLiteral("localhost:") + db.file();
    const std::unique_ptr<Session> remote = db.openThroughServer();
    const QStringList before = production(*remote);
    const QString gdk = db.folder() + QStringLiteral("/servidor.GDK");
    QString error;
    ASSERT_TRUE(backupTo(*remote, gdk, nullptr, &error)) << error.toStdString();
    run(*remote, QStringLiteral("DELETE FROM S_PRD"));

    int triedDuringSafetyBackup = 0;
    RestoreOptions options;
    options.onLine = [&](const QString &line) {
        // The backup service's lines ("gbak:writing ...") come only from
        // the safety backup: the trial and the replacement are restores.
        if (line.contains(QStringLiteral("writing")) && triedDuringSafetyBackup < 3) {
            ++triedDuringSafetyBackup;
            EXPECT_FALSE(anotherWorkstationWrites(serverName)) << line.toStdString();
        }
    };
    options.replacing = [&] { EXPECT_THROW(db.openThroughServer(), std::runtime_error); };
    ASSERT_EQ(restoreFrom(*remote, gdk, options, &error), Outcome::Done) << error.toStdString();
    EXPECT_EQ(triedDuringSafetyBackup, 3);
    ASSERT_TRUE(remote->isConnected());
    EXPECT_EQ(production(*remote), before);
    // Back in normal use: other workstations attach again.
    EXPECT_TRUE(anotherWorkstationWrites(serverName));
}

// Through the server a replacing pass that fails says what became of the
// database: one the pass never reached is kept as it is (nothing put back
// over it); one it reached is put back from the safety backup; one that
// cannot be put back stays in maintenance, and the message gives the
// safety backup's path, which is kept.  A workstation starting meanwhile
// is let in at no point.
TEST(BackupRestoreServer, AFailedReplacingPassSaysWhatBecameOfTheDatabase) {
    if (!test::serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    enum class Fault { BeforeItBegan, HalfWay, HalfWaySafetyDamaged };
    const struct {
        const char *what;
        Fault fault;
        QString ending;
    } cases[] = {
        {"before it began", Fault::BeforeItBegan,
         QStringLiteral("O banco de dados não pôde ser substituído: falha simulada\rO banco de "
                        "dados anterior foi mantido.")},
        {"half-way", Fault::HalfWay,
         QStringLiteral(
             "\rO banco de dados anterior foi reposto a partir da sua cópia de segurança.")},
        {"half-way, safety backup damaged", Fault::HalfWaySafetyDamaged,
         QStringLiteral("e ficou fora de uso (em manutenção); a sua cópia de segurança está em ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDatabase db;
        storeTwoLines(db.session());
        db.session().Desconecta_Banco();
        const std::unique_ptr<Session> remote = db.openThroughServer();
        const QString gdk = db.folder() + QStringLiteral("/servidor.GDK");
        QString error;
        ASSERT_TRUE(backupTo(*remote, gdk, nullptr, &error)) << error.toStdString();
        run(*remote, QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_FLH, PRD_SEQ, PRD_QT_P, "
                                    "PRD_ORG) VALUES ('1234560', '002', '01', 7, 'ZEM')"));
        const QStringList before = production(*remote);

        QString safety;
        RestoreOptions options;
        options.replacing = [&] {
            EXPECT_THROW(db.openThroughServer(), std::runtime_error);
            const QStringList made = leftovers(
                db.folder(), {QStringLiteral("ZEMREG.GDB"), QStringLiteral("servidor.GDK")});
            ASSERT_EQ(made.size(), 1);
            safety = db.folder() + u'/' + made[0];
            EXPECT_TRUE(made[0].startsWith(QStringLiteral("ZEMREG.GDB.seguranca-")));
            if (c.fault == Fault::BeforeItBegan)
                throw std::runtime_error("falha simulada");
            QFile file(gdk);
            ASSERT_TRUE(file.resize(file.size() / 3));
            if (c.fault == Fault::HalfWaySafetyDamaged) {
                QFile kept(safety);
                ASSERT_TRUE(kept.resize(kept.size() / 3));
            }
        };
        EXPECT_EQ(restoreFrom(*remote, gdk, options, &error), Outcome::Failed);
        if (c.fault == Fault::HalfWaySafetyDamaged) {
            EXPECT_TRUE(error.contains(c.ending + safety)) << error.toStdString();
            EXPECT_TRUE(QFile::exists(safety));
            // In maintenance: no workstation, this one included, gets in.
            EXPECT_FALSE(remote->isConnected());
            EXPECT_THROW(db.openThroughServer(), std::runtime_error);
            continue;
        }
        EXPECT_TRUE(error.endsWith(c.ending)) << error.toStdString();
        ASSERT_TRUE(remote->isConnected());
        EXPECT_EQ(production(*remote), before);
        EXPECT_EQ(production(*db.openThroughServer()), before); // in normal use again
        EXPECT_EQ(
            leftovers(db.folder(), {QStringLiteral("ZEMREG.GDB"), QStringLiteral("servidor.GDK")}),
            QStringList());
    }
}
