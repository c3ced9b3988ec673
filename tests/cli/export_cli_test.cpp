// The consist and export commands of the batch tool, run as a user would
// run them: exit statuses, messages, and what lands on disk and in S_PRD.
#include "export_kit.h"
#include "support/cli_runner.h"
#include "support/production_fixture.h"
#include "support/test_db.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

namespace {

struct CliRun {
    int status;
    QString err;
};

class ExportCli : public ::testing::Test {
  protected:
    // The embedded engine lets one process at a time open the file: the
    // database is filled here, closed, and then handed to the tool.
    void SetUp() override {
        db = std::make_unique<TempDatabase>();
        writeExportKit(db->session());
        setControl(db->session(), QStringLiteral("202405"));
        ProductionRow line;
        line.qtd = 2.0;
        insertProduction(db->session(), {line});
        db->session().desconectaBanco();
    }

    CliRun cli(const QStringList &args) {
        const CliResult r =
            runCli(QStringList{QStringLiteral("--db"), db->file()} + args, asMestre());
        return {r.exit, r.err};
    }

    qint64 production() {
        EXPECT_TRUE(db->session().conectaBanco());
        const qint64 n = productionCount(db->session());
        db->session().desconectaBanco();
        return n;
    }

    QString out(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    std::unique_ptr<TempDatabase> db;
    QTemporaryDir folder;
};

} // namespace

TEST_F(ExportCli, ExportWithBackupWritesTheFilesAndEmptiesProduction) {
    const CliRun r = cli({QStringLiteral("export"), QStringLiteral("--dir"), folder.path(),
                          QStringLiteral("--name"), QStringLiteral("AB"),
                          QStringLiteral("--backup"), out("COPIA.GDK")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Exportação Concluida!")));
    EXPECT_TRUE(QFile::exists(out("PAAB----.MAI")));
    EXPECT_TRUE(QFile::exists(out("RELEXP.PRN")));
    EXPECT_GT(QFileInfo(out("COPIA.GDK")).size(), 0);
    EXPECT_EQ(production(), 0);
}

TEST_F(ExportCli, RefusalsAndUsageErrorsChangeNothing) {
    struct Case {
        QStringList args;
        int status;
        QString message;
    } cases[] = {
        {{QStringLiteral("--name"), QStringLiteral("AB")},
         1,
         QStringLiteral("Backup cancelado pelo usuario!")},
        {{QStringLiteral("--name"), QStringLiteral("A.B"), QStringLiteral("--backup"),
          out("C.GDK")},
         2,
         QStringLiteral("Nome de arquivo inválido")},
        {{QStringLiteral("--name"), QStringLiteral("AB"), QStringLiteral("--pab"),
          QStringLiteral("CD"), QStringLiteral("--backup"), out("C.GDK")},
         2,
         QString()},
        {{QStringLiteral("--pab"), QStringLiteral("AB"), QStringLiteral("--mac"),
          QStringLiteral("AB"), QStringLiteral("--backup"), out("C.GDK")},
         1,
         QStringLiteral("Os arquivos separados devem possuir nomes diferentes!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = cli(
            QStringList{QStringLiteral("export"), QStringLiteral("--dir"), folder.path()} + c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(production(), 1);
}

TEST_F(ExportCli, UnwritableFolderIsAnInputOutputFailure) {
    const CliRun r = cli({QStringLiteral("export"), QStringLiteral("--dir"), out("nao-existe"),
                          QStringLiteral("--name"), QStringLiteral("AB"),
                          QStringLiteral("--backup"), out("COPIA.GDK")});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("PAAB----.MAI"))) << r.err.toStdString();
    EXPECT_EQ(production(), 1);
}

TEST_F(ExportCli, ConsistJudgesAndCommits) {
    const CliRun r = cli({QStringLiteral("consist")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Consistência Concluida!")));
    ASSERT_TRUE(db->session().conectaBanco());
    EXPECT_EQ(flagsWhere(db->session(), QStringLiteral("1=1")),
              QStringList{QStringLiteral("0 0 0 0 0 0 0 0")});
    db->session().desconectaBanco();
    EXPECT_EQ(cli({QStringLiteral("consist"), QStringLiteral("extra")}).status, 2);
}
