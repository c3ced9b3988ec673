// The consist and export commands of the batch tool, run as a user would
// run them: exit statuses, messages, and what lands on disk and in S_PRD.
#include "export_kit.h"
#include "support/cli_runner.h"
#include "support/production_fixture.h"
#include "support/test_db.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

namespace {

// Keeps only what these tests check from a tool run: the exit status and the standard error text.
struct CliRun {
    int status;
    QString err;
};

// Each test starts from a fresh database that holds the export kit, control competence 202405 and
// exactly one production row, plus an empty temporary folder for output.
class ExportCli : public ::testing::Test {
  protected:
    // The embedded engine lets one process at a time open the file: the
    // database is filled here, closed, and then handed to the tool.
    void SetUp() override {
        db = std::make_unique<TempDatabase>();
        writeExportKit(db->session());
        // This competence is the one the transmission file header is expected to begin with
        // ("#ZEM#202405") after an export.
        setControl(db->session(), QStringLiteral("202405"));
        ProductionRow line;
        line.qtd = 2.0;
        // With exactly one row, production() starts at 1; a completed export is expected to take
        // it to 0, and every refusal must leave it at 1.
        insertProduction(db->session(), {line});
        db->session().Desconecta_Banco();
    }

    // Every run gets --db with the fixture's database file and runs as the default master user
    // from asMestre; callers pass the command and its options.
    CliRun cli(const QStringList &args) {
        const CliResult r =
            runCli(QStringList{QStringLiteral("--db"), db->file()} + args, asMestre());
        return {r.exit, r.err};
    }

    // Reconnects only to count and disconnects again, so the next cli call can open the file; a
    // failed connection is recorded, but the count is still attempted.
    qint64 production() {
        EXPECT_TRUE(db->session().Conecta_Banco());
        const qint64 n = productionCount(db->session());
        db->session().Desconecta_Banco();
        return n;
    }

    // Builds paths inside the output folder, used both as --backup targets and to check the names
    // the tool wrote.
    QString out(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    std::unique_ptr<TempDatabase> db;
    // Also passed as --dir, so files the tool writes land here; the refusal test checks that it
    // stays empty.
    QTemporaryDir folder;
};

} // namespace

// A full export named AB: the transmission file PAAB----.MAI and the report RELEXP.PRN appear in
// the folder, the backup is non-empty, and the production table is emptied.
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

// Exit 1 marks a refusal by the tool (no --backup, or two separated files with the same name);
// exit 2 marks a usage error (a name with a dot, or --name together with --pab). The third case
// has a null message, and contains() with an empty string is true, so only its status is checked.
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
    // Checked once after all cases, so this single check shows that no case left a file or removed
    // the production row.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(production(), 1);
}

TEST_F(ExportCli, UnwritableFolderIsAnInputOutputFailure) {
    // --dir names a folder that does not exist: exit 3, the message names the transmission file
    // that could not be written, and production is untouched.
    const CliRun r = cli({QStringLiteral("export"), QStringLiteral("--dir"), out("nao-existe"),
                          QStringLiteral("--name"), QStringLiteral("AB"),
                          QStringLiteral("--backup"), out("COPIA.GDK")});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("PAAB----.MAI"))) << r.err.toStdString();
    EXPECT_EQ(production(), 1);
}

// A transmission file of the same name is replaced only with --overwrite.
TEST_F(ExportCli, AnExistingFileIsReplacedOnlyWithOverwrite) {
    // Written with CRLF and later compared byte for byte, so any rewrite during the refused run
    // would show.
    const QByteArray earlier("earlier export\r\n");
    QFile f(out("PAAB----.MAI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(earlier);
    f.close();
    const QStringList args{
        QStringLiteral("export"), QStringLiteral("--dir"), folder.path(),
        QStringLiteral("--name"), QStringLiteral("AB"),    QStringLiteral("--backup"),
        out("COPIA.GDK")};

    // Without --overwrite the run is refused with exit 1; the message gives the folder in native
    // separators and points to --overwrite.
    const CliRun refused = cli(args);
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("O arquivo PAAB----.MAI já existe na pasta ") +
                                     QDir::toNativeSeparators(folder.path()) +
                                     QStringLiteral(" e não será substituído.")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--overwrite")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    f.close();
    EXPECT_FALSE(QFile::exists(out("COPIA.GDK"))) << "refused before the backup";
    EXPECT_EQ(production(), 1);

    // The same arguments plus --overwrite replace the file with a new export whose header starts
    // with the control competence, and production is emptied.
    const CliRun replaced = cli(args + QStringList{QStringLiteral("--overwrite")});
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("#ZEM#202405"));
    EXPECT_EQ(production(), 0);
}

// At start-up the tool puts aside, with a line on standard error, the files
// an export left in the data folder's EXPORTA without being recorded (its
// note names them), and leaves the other files there alone.
TEST_F(ExportCli, StartUpPutsAsideTheFilesOfAnUnrecordedExport) {
    // Serves as XDG_DATA_HOME, so the tool's data folder, and its EXPORTA, are the ones created
    // here.
    QTemporaryDir home;
    const QString exports = home.filePath(QStringLiteral("zemreg/EXPORTA"));
    ASSERT_TRUE(QDir().mkpath(exports));
    const QByteArray lines("#ZEM#202405 left by a killed run\r\n");
    // Both files get the same content, but only PAAB----.MAI is listed in the note, so only it is
    // expected to be renamed.
    for (const char *name : {"PAAB----.MAI", "PAXY----.MAI"}) {
        QFile f(QDir(exports).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
    }
    // A hidden note whose line is the SHA-256 hex of the content followed by a file name.
    QFile note(QDir(exports).filePath(QStringLiteral(".ZEMREG-EXPORTACAO-7")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(QCryptographicHash::hash(lines, QCryptographicHash::Sha256).toHex() +
               " PAAB----.MAI\n");
    note.close();
    const QByteArray dataHome = home.path().toLocal8Bit();
    CliEnvironment env = asMestre();
    env.emplace_back("XDG_DATA_HOME", dataHome.constData());

    // The renaming happens at start-up, so a plain status command is enough to trigger it.
    const CliResult r = runCli({QStringLiteral("--db"), db->file(), QStringLiteral("status")}, env);
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Renomeados para *.INCOMPLETO: PAAB----.MAI.")))
        << r.err.toStdString();
    // Hidden files are included, yet the expected list has no note, so the tool must also have
    // removed the note; PAXY----.MAI stays under its own name.
    EXPECT_EQ(
        QDir(exports).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList{QStringLiteral("PAAB----.MAI.INCOMPLETO"), QStringLiteral("PAXY----.MAI")}));
}

TEST_F(ExportCli, ConsistJudgesAndCommits) {
    // A bare consist succeeds, and the one production row's flags come back as eight zeros; an
    // extra positional argument is a usage error with exit 2.
    const CliRun r = cli({QStringLiteral("consist")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Consistência Concluida!")));
    // The tool has closed the database, so the test can reconnect to read the flags.
    ASSERT_TRUE(db->session().Conecta_Banco());
    EXPECT_EQ(flagsWhere(db->session(), QStringLiteral("1=1")),
              QStringList{QStringLiteral("0 0 0 0 0 0 0 0")});
    db->session().Desconecta_Banco();
    EXPECT_EQ(cli({QStringLiteral("consist"), QStringLiteral("extra")}).status, 2);
}
