/*
 * Runs the batch tool against new and temporary databases and checks its messages and exit
 * statuses. In these cases 0 is success, 1 a refusal or a failed login, 2 a usage error, and 3 a
 * failure to connect or to upgrade. Further tests show that a failed upgrade step leaves the
 * schema state at the last step that succeeded, and that without --db the database folder is read
 * from the settings file beside the executable.
 */
#include "support/cli_runner.h"
#include "support/file_mode.h"
#include "support/test_db.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using test::CliResult;
using test::runCli;

// create builds the database already upgraded to 0105, with the initial password k. The status run
// after it logs in as lowercase mestre with that password.
TEST(Cli, CreateMakesACurrentDatabaseAndRefusesAnExistingFile) {
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/NOVO.GDB");
    CliResult r = runCli({QStringLiteral("--db"), db, QStringLiteral("create"),
                          QStringLiteral("--initial-password"), QStringLiteral("k")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("OK. BANCO DE DADOS ATUALIZADO COM SUCESSO - 0105")));
    EXPECT_EQ(test::modeOf(db), 0600); // to hold patient data

    r = runCli({QStringLiteral("--db"), db, QStringLiteral("status")},
               {{"ZEMREG_USER", "mestre"}, {"ZEMREG_PASSWORD", "k"}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Estado do banco: 0105")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Registros de produção: 0")));

    // A second create on the same path is refused with exit 1.
    r = runCli({QStringLiteral("--db"), db, QStringLiteral("create")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("já existe!")));
}

TEST(Cli, LoginUsageAndConnectionFailuresHaveTheirExitStatus) {
    test::TempDatabase db;
    // Disconnected so the tool can open the file through its own connection.
    db.session().Desconecta_Banco();
    const QString file = db.file();
    // Each case has its own arguments, extra environment, expected exit status and a piece of
    // stderr. With no credentials given, the message names the missing ZEMREG_USER; a file that
    // does not exist gives exit 3.
    struct Case {
        QStringList args;
        std::vector<std::pair<const char *, const char *>> env;
        int exit;
        const char *message;
    } cases[] = {
        {{QStringLiteral("--db"), file, QStringLiteral("status")},
         {{"ZEMREG_USER", "MESTRE"}, {"ZEMREG_PASSWORD", "Q"}},
         1,
         "Senha Inválida"},
        {{QStringLiteral("--db"), file, QStringLiteral("status")},
         {{"ZEMREG_USER", "ANA"}, {"ZEMREG_PASSWORD", "Q"}},
         1,
         "Usuário não cadastrado"},
        {{QStringLiteral("--db"), file, QStringLiteral("status")}, {}, 2, "ZEMREG_USER"},
        {{QStringLiteral("--db"), file, QStringLiteral("nada")},
         {},
         2,
         "Comando desconhecido: nada"},
        {{QStringLiteral("--db"), db.folder() + QStringLiteral("/NAO.GDB"),
          QStringLiteral("status")},
         {{"ZEMREG_USER", "MESTRE"}, {"ZEMREG_PASSWORD", "Z"}},
         3,
         "ERRO ao conectar"},
    };
    for (const Case &c : cases) {
        const CliResult r = runCli(c.args, c.env);
        EXPECT_EQ(r.exit, c.exit) << c.message << " / " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}

TEST(Cli, AFailingUpgradeStepStopsWithItsMessage) {
    // Starts at 0103 and drops S_PRD, so the upgrade to 0104 succeeds and the next step, which
    // needs S_PRD, fails.
    test::TempDatabase db(test::TempDatabase::Shape::NewAt0103);
    fb::Query &q = db.session().query();
    q.setSql(QStringLiteral("drop table s_prd"));
    q.exec();
    q.close();
    db.session().commit();
    db.session().Desconecta_Banco();
    const CliResult r = runCli({QStringLiteral("--db"), db.file(), QStringLiteral("status")},
                               {{"ZEMREG_USER", "MESTRE"}, {"ZEMREG_PASSWORD", "Z"}});
    EXPECT_EQ(r.exit, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("SUCESSO - 0104"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("S_PRD"))) << r.err.toStdString();
    // The failed step is retried at the next start: the state stays at 0104.
    Session s(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
    s.defineFile(db.file());
    ASSERT_TRUE(s.Conecta_Banco());
    s.query().setSql(QStringLiteral("select ctr_tab from s_ctr"));
    ASSERT_TRUE(s.query().first());
    EXPECT_EQ(s.query().text(0), QStringLiteral("0104"));
    s.query().close();
}

TEST(Cli, WithoutDbTheSettingsFileNamesTheDatabase) {
    // The batch tool reads ZEMREG.ini beside itself; run a copy from a folder of ours.
    QTemporaryDir bin;
    test::TempDatabase db;
    db.session().Desconecta_Banco();
    const QString cli = bin.path() + QStringLiteral("/zemreg-cli");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEMREG_CLI_PATH), cli));
    QFile ini(bin.path() + QStringLiteral("/ZEMREG.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // A settings file with section IB, CRLF line ends, and BANCO holding the database folder.
    ini.write("[IB]\r\nBANCO=" + db.folder().toLocal8Bit() + "\r\n");
    ini.close();
    CliResult r = runCli({QStringLiteral("status")},
                         {{"ZEMREG_USER", "MESTRE"}, {"ZEMREG_PASSWORD", "Z"}}, cli);
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    // The status shown comes from the database the settings file names.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Competência: 202612 (DEZ/2026)")));

    // "BANCO" present but empty: nothing is tried.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // With BANCO empty, the run fails with the connection status, 3.
    ini.write("[IB]\r\nBANCO=\r\n");
    ini.close();
    r = runCli({QStringLiteral("status")}, {{"ZEMREG_USER", "MESTRE"}, {"ZEMREG_PASSWORD", "Z"}},
               cli);
    EXPECT_EQ(r.exit, 3);
}
