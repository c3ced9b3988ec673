// backup and restore in the batch tool: the restore's question answered by
// --yes, and a settings file that cannot take the backup folder.
#include "support/cli_runner.h"
#include "support/test_db.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using test::CliResult;
using test::runCli;

namespace {

// A copy of the batch tool in a folder of the test's own, so that the
// ZEMREG.ini it writes beside itself is the test's.
class BackupCli : public ::testing::Test {
  protected:
    // Stores one sheet, 001, and an installation name that the restore question quotes, committed
    // so that the tool's own connection sees them.
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZEMREG_CLI_PATH), cli()));
        db.session().run(QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_FLH, PRD_SEQ, PRD_ORG) "
                                        "VALUES ('1234560', '001', '01', 'ZEM')"));
        db.session().run(QStringLiteral("UPDATE S_CTR SET CTR_NOME = 'CLINICA BOA VISTA'"));
        db.session().commit();
        db.session().Desconecta_Banco(); // the tool opens it with an engine of its own
    }
    QString cli() const { return bin.path() + QStringLiteral("/zemreg-cli"); }
    // Every run gets the database path and the credentials from test::asMestre(). Without --yes,
    // any question gets the tool's default answer.
    CliResult zemreg(QStringList args) {
        return runCli(QStringList{QStringLiteral("--db"), db.file()} + args, test::asMestre(),
                      cli());
    }
    // Opens a new session each time, so the rows are read as the tool left them on disk; returns
    // the sheet numbers in order.
    QStringList lines() {
        Session s(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
        s.defineFile(db.file());
        EXPECT_TRUE(s.Conecta_Banco());
        return test::rowsOf(s, QStringLiteral("SELECT PRD_FLH FROM S_PRD ORDER BY PRD_FLH"));
    }
    // Adds sheet 002 after the backup, so the table shows 001 and 002 before a restore and only
    // 001 after one.
    void storeSecondSheet() {
        Session s(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
        s.defineFile(db.file());
        ASSERT_TRUE(s.Conecta_Banco());
        s.run(QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_FLH, PRD_SEQ, PRD_ORG) "
                             "VALUES ('1234560', '002', '01', 'ZEM')"));
        s.commit();
    }

    QTemporaryDir bin;
    test::TempDatabase db;
};

} // namespace

TEST_F(BackupCli, RestoreReplacesTheDatabaseOnlyWhenYesAnswersItsQuestion) {
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    CliResult r = zemreg({QStringLiteral("backup"), gdk});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // Only the owner may read or write the backup file.
    EXPECT_EQ(QFile::permissions(gdk),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    storeSecondSheet();

    const QString question =
        QStringLiteral("O backup escolhido é da competência DEZ/2026, instalação \"CLINICA BOA "
                       "VISTA\".\nO banco de dados atual será substituído por ele. Deseja "
                       "continuar?");
    r = zemreg({QStringLiteral("restore"), gdk});
    // Without --yes the question is answered with its default, Não: the tool cancels with exit 1
    // and both sheets stay.
    EXPECT_EQ(r.exit, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(question + QStringLiteral(" [Não]"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Backup/restore cancelado!")));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("001"), QStringLiteral("002")}));

    // With --yes the answer is Sim, and the database is replaced by the backup holding only sheet
    // 001.
    r = runCli({QStringLiteral("--db"), db.file(), QStringLiteral("--yes"),
                QStringLiteral("restore"), gdk},
               test::asMestre(), cli());
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(question + QStringLiteral(" [Sim]"))) << r.err.toStdString();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("001")});
}

// The job is done all the same: a warning, and exit 0.
TEST_F(BackupCli, AFolderThatCannotBeRememberedWarnsAndEndsWell) {
    // A directory takes the name of the settings file, so the backup folder cannot be written
    // there.
    ASSERT_TRUE(QDir(bin.path()).mkdir(QStringLiteral("ZEMREG.ini")));
    const QString warning =
        QStringLiteral("A pasta de backup não pôde ser gravada no arquivo de configuração %1.")
            .arg(bin.path() + QStringLiteral("/ZEMREG.ini"));
    const QString gdk = db.folder() + QStringLiteral("/copia.GDK");
    CliResult r = zemreg({QStringLiteral("backup"), gdk});
    // The backup itself succeeds: exit 0, the warning on stderr, the backup path on stdout.
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(warning)) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Backup: ") + gdk));

    storeSecondSheet();
    r = runCli({QStringLiteral("--db"), db.file(), QStringLiteral("--yes"),
                QStringLiteral("restore"), gdk},
               test::asMestre(), cli());
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    // The restore also tries to write the folder, warns in the same way, and still replaces the
    // database.
    EXPECT_TRUE(r.err.contains(warning)) << r.err.toStdString();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("001")});
}
