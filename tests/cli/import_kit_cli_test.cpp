/*
 * Runs the import-kit command of the command-line tool against kits written into a temporary
 * folder, and checks its exit status, its messages and the kit version left in S_CDN. writeKit
 * builds a kit folder of four tables. run lets go of the test's connection, runs the tool, and
 * then reconnects so kitVersion can query. The single test takes one database through a good
 * import, a missing table, a truncated table and a removed competence, so each step sees the state
 * the earlier ones left.
 */
#include "fixtures/kit_writer.h"
#include "support/cli_runner.h"
#include "support/qt_printers.h"
#include "support/test_db.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// zemreg-cli import-kit runs the engine against a database the test has
// let go of (the embedded engine holds a database for one process).
class CliImportKit : public ::testing::Test {
  protected:
    // One row per table; the CDN_DSCR of the table 55 row ("202403a") is the version kitVersion
    // reads back after a successful import.
    QString writeKit(const char *name) {
        const QString folder = QDir(dir.path()).filePath(QString::fromLatin1(name));
        zem::test::KitWriter w(folder);
        w.pa->addNamed({{"PA_ID", "030101001"}, {"PA_DV", "7"}, {"PA_CMP", "202403"}});
        w.cdn->addNamed({{"CDN_TB", "55"}, {"CDN_IT", "1"}, {"CDN_DSCR", "202403a"}});
        w.cid->addNamed({{"CD_COD", "A00"}});
        w.cadmun->addNamed({{"CODUF", "35"}, {"CODMUNIC", "5030"}});
        return folder;
    }

    struct Run {
        int exitCode;
        QString err;
    };
    Run run(const QString &folder) {
        // The test's session must be closed before the tool runs, because the embedded engine lets
        // only one process hold the database; the connection is reopened right after, and a
        // failure there is recorded but the result is still returned.
        db.session().desconectaBanco();
        const zem::test::CliResult done = zem::test::runCli(
            {QStringLiteral("--db"), db.file(), QStringLiteral("import-kit"), folder},
            zem::test::asMestre(), QStringLiteral(ZEMREG_CLI_PATH), dir.path());
        Run r{done.exit, done.err};
        EXPECT_TRUE(db.session().conectaBanco());
        return r;
    }

    // Returns an empty string when table 55 has no row; the value is trimmed in case the column is
    // blank-padded.
    QString kitVersion() {
        fb::Query &q = db.session().query();
        q.close();
        q.setSql(QStringLiteral("SELECT CDN_DSCR FROM S_CDN WHERE CDN_TB = '55'"));
        const QString v = q.first() ? q.text(0).trimmed() : QString();
        q.close();
        return v;
    }

    QTemporaryDir dir;
    zem::test::TempDatabase db;
};

TEST_F(CliImportKit, ExitStatusAndMessagesFollowTheOutcome) {
    Run r = run(writeKit("good"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Importação Concluida!"))) << r.err.toStdString();
    EXPECT_EQ(kitVersion(), QStringLiteral("202403a"));

    // With S_CDN.DBF removed, the tool refuses with exit 1 and names the missing file under the
    // kit folder.
    const QString missing = writeKit("missing");
    QFile::remove(QDir(missing).filePath(QStringLiteral("S_CDN.DBF")));
    r = run(missing);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Arquivo ") + missing +
                               QStringLiteral("/S_CDN.DBF não encontrado!")))
        << r.err.toStdString();

    const QString damaged = writeKit("damaged");
    const QString cid = QDir(damaged).filePath(QStringLiteral("S_CID.DBF"));
    // Cutting 10 bytes off S_CID.DBF makes reading fail: exit 3 with a read error that names the
    // file, and the version stays "202403a", so the failed import leaves the earlier kit's S_CDN
    // as it was.
    QFile::resize(cid, QFileInfo(cid).size() - 10);
    r = run(damaged);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Read:Arquivo ") + cid)) << r.err.toStdString();
    EXPECT_EQ(kitVersion(), QStringLiteral("202403a"));

    fb::Query &q = db.session().query();
    // Emptying S_CTR removes the current competence; it is committed so the tool sees it, and then
    // even a well-formed kit is refused with exit 1.
    q.setSql(QStringLiteral("DELETE FROM S_CTR"));
    q.exec();
    q.close();
    db.session().commit();
    r = run(writeKit("nocompetence"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Informe a Competência Atual!")))
        << r.err.toStdString();
}

} // namespace
