// The batch tool meeting a cut link to the private test server: it says
// the connection was lost and exits 3, and the database keeps its state.
#include "export_kit.h"
#include "support/cli_runner.h"
#include "support/loopback_relay.h"
#include "support/production_fixture.h"
#include "support/test_db.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

namespace {

TEST(CutLinkCli, ConsistencyThroughACutLinkExitsThreeSayingTheConnectionWasLost) {
    if (!serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    TempDatabase db;
    writeExportKit(db.session());
    setControl(db.session(), QStringLiteral("202405"));
    std::vector<ProductionRow> rows(60);
    for (size_t n = 0; n < rows.size(); ++n)
        rows[n].seq = QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0'));
    insertProduction(db.session(), rows);
    db.session().Desconecta_Banco();

    // The tool reaches the server with the credentials of its settings file.
    QTemporaryDir config;
    QDir(config.path()).mkpath(QStringLiteral("zemreg"));
    QFile ini(config.filePath(QStringLiteral("zemreg/ZEMREG.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[IB]\r\nUSUARIO=%1\r\nSENHA=%2\r\n")
                  .arg(TempDatabase::dbUser(), TempDatabase::dbPassword())
                  .toUtf8());
    ini.close();
    const QByteArray home = config.path().toUtf8();
    CliEnvironment env = asMestre();
    env.push_back({"XDG_CONFIG_HOME", home.constData()});

    LoopbackRelay relay(qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER_PORT"));
    const QString target = QStringLiteral("127.0.0.1/%1:").arg(relay.port()) + db.file();
    const QStringList args{QStringLiteral("--db"), target, QStringLiteral("consist")};
    // A whole run judges every line, and measures the traffic; a second
    // run, which finds them judged, is cut halfway through that.
    const CliResult whole = runCli(args, env);
    ASSERT_EQ(whole.exit, 0) << whole.err.toStdString();
    const long long traffic = relay.bytesToServer() + relay.bytesToClient();
    const QStringList judged =
        rowsOf(*db.openThroughServer(), QStringLiteral("SELECT * FROM S_PRD"));

    relay.cutAfter(traffic / 2);
    const CliResult cut = runCli(args, env);
    EXPECT_TRUE(relay.cut());
    EXPECT_EQ(cut.exit, 3);
    EXPECT_TRUE(cut.err.contains(QStringLiteral("A conexão com o servidor foi perdida")))
        << cut.err.toStdString();
    EXPECT_EQ(rowsOf(*db.openThroughServer(), QStringLiteral("SELECT * FROM S_PRD")), judged);
}

} // namespace
