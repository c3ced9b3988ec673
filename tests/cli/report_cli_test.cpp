// The report command of the batch tool, run as a user would run it: the
// files it writes, its refusals and exit statuses.
#include "core/passwords.h"
#include "report_fixture.h"
#include "support/cli_runner.h"
#include "support/production_fixture.h"
#include "support/test_db.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

namespace {

// Each test gets a database with competence 202405, consolidated and individualised lines, and a
// user JOAO with password "J" and report rights, plus an empty output folder.
class ReportCli : public ::testing::Test {
  protected:
    // The embedded engine lets one process at a time open the file: the
    // database is filled here, closed, and then handed to the tool.
    void SetUp() override {
        db = std::make_unique<TempDatabase>();
        db->setCompetence(QStringLiteral("202405"));
        insertConsolidatedLines(db->session());
        insertIndividualisedLines(db->session());
        // JOAO may print the individualised report only.
        Session &s = db->session();
        // The password is stored hashed, the same form login checks expect.
        s.run(QStringLiteral("INSERT INTO SYSUAF (USERNAME, SENHA) VALUES ('JOAO', :h)"),
              {hashPassword(QStringLiteral("J"))});
        // The REL module row with a blank routine plus the IND routine row; there is no CON row,
        // which the access-denied case relies on for RELCON.
        s.run(QStringLiteral("INSERT INTO ACESSO VALUES ('JOAO', 'REL', ' ', ' ')"));
        s.run(QStringLiteral("INSERT INTO ACESSO VALUES ('JOAO', 'REL', 'IND', ' ')"));
        s.commit();
        db->session().Desconecta_Banco();
    }

    // Runs as master unless a test passes its own environment, as the JOAO cases do.
    CliResult cli(const QStringList &args, const CliEnvironment &env = asMestre()) {
        return runCli(QStringList{QStringLiteral("--db"), db->file()} + args, env);
    }
    QString out(const char *name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }

    std::unique_ptr<TempDatabase> db;
    QTemporaryDir dir;
};

TEST_F(ReportCli, TextReportIsTheScreensReport) {
    const CliResult r = cli({QStringLiteral("report"), QStringLiteral("consolidated"),
                             QStringLiteral("--out"), out("ZEM_CONS.TXT")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // The page count goes to standard output.
    EXPECT_TRUE(r.out.contains(QStringLiteral("folhas: 3")));
    // The expected file was written on 03/06/2024; the tool prints today.
    QByteArray expected = readFile(QStringLiteral(ZEM_TEST_DATA "/reports/consolidated_all.TXT"));
    // The fixed date is replaced with today's date in the same dd/MM/yyyy form, so the file can be
    // compared byte for byte.
    expected.replace("03/06/2024",
                     QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toLatin1());
    EXPECT_EQ(readFile(out("ZEM_CONS.TXT")), expected);
}

TEST_F(ReportCli, PdfReportWithItsOptions) {
    // JOAO logs in through environment variables and may print the individualised report. The
    // output must be a PDF, and it must be the only file in the folder.
    const CliResult r =
        cli({QStringLiteral("report"), QStringLiteral("individualised"), QStringLiteral("--out"),
             out("ZEI.pdf"), QStringLiteral("--estb"), QStringLiteral("1234560"),
             QStringLiteral("--errors-only"), QStringLiteral("--previa")},
            {{"ZEMREG_USER", "JOAO"}, {"ZEMREG_PASSWORD", "J"}});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(readFile(out("ZEI.pdf")).startsWith("%PDF-"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("ZEI.pdf")});
}

// Options that leave no line: the file has no page, and the tool says so.
TEST_F(ReportCli, NoLineToPrintIsSaid) {
    // An establishment with no lines under --errors-only still exits 0, says so on standard error,
    // and leaves an empty file.
    const CliResult r = cli({QStringLiteral("report"), QStringLiteral("consolidated"),
                             QStringLiteral("--out"), out("R.txt"), QStringLiteral("--estb"),
                             QStringLiteral("2222222"), QStringLiteral("--errors-only")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("o relatório não tem folhas")));
    EXPECT_EQ(readFile(out("R.txt")), QByteArray());
}

// Exit 2 for usage errors (unknown kind "monthly", a .doc output, no --out). Exit 1 for refusals
// (an establishment with no sheets, JOAO without RELCON). Exit 3 when the output's parent folder
// does not exist.
TEST_F(ReportCli, RefusalsLeaveNoFile) {
    const struct {
        QStringList args;
        bool asJoao;
        int exit;
        const char *message;
    } cases[] = {
        {{QStringLiteral("monthly")}, false, 2, nullptr},
        {{QStringLiteral("consolidated"), QStringLiteral("--out"), QStringLiteral("R.doc")},
         false,
         2,
         nullptr},
        {{QStringLiteral("consolidated")}, false, 2, nullptr},
        {{QStringLiteral("consolidated"), QStringLiteral("--out"), QStringLiteral("R.txt"),
          QStringLiteral("--estb"), QStringLiteral("9999999")},
         false,
         1,
         "O estabelecimento 9999999 não tem folhas de ZEM-C."},
        {{QStringLiteral("consolidated"), QStringLiteral("--out"), QStringLiteral("R.txt")},
         true,
         1,
         "Acesso negado: o usuário JOAO não tem direito à opção RELCON."},
        {{QStringLiteral("consolidated"), QStringLiteral("--out"),
          QStringLiteral("NAO/EXISTE/R.txt")},
         false,
         3,
         "Erro de entrada/saída no arquivo"},
        {{QStringLiteral("individualised"), QStringLiteral("--out"),
          QStringLiteral("NAO/EXISTE/R.pdf")},
         false,
         3,
         "Erro de entrada/saída no arquivo"},
    };
    for (const auto &c : cases) {
        QStringList args = c.args;
        // Any argument with a dot is taken as a file name and moved under dir, so
        // "NAO/EXISTE/R.txt" becomes a path through folders that do not exist; arguments like
        // 9999999 stay as they are.
        for (QString &a : args)
            if (a.contains(u'.'))
                a = QDir(dir.path()).filePath(a);
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliResult r =
            cli(QStringList{QStringLiteral("report")} + args,
                c.asJoao ? CliEnvironment{{"ZEMREG_USER", "JOAO"}, {"ZEMREG_PASSWORD", "J"}}
                         : asMestre());
        EXPECT_EQ(r.exit, c.exit) << r.err.toStdString();
        if (c.message) {
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        }
        // Checked after each case, so a file left by any one case fails that case's trace.
        EXPECT_TRUE(files().isEmpty());
    }
}

TEST_F(ReportCli, NoSheetOfTheKindRefusesTheReport) {
    {
        // A fresh database has no individualised sheets, so the report is refused with exit 1; the
        // block limits the database's lifetime to this run.
        TempDatabase empty;
        empty.session().Desconecta_Banco();
        const CliResult r =
            runCli({QStringLiteral("--db"), empty.file(), QStringLiteral("report"),
                    QStringLiteral("individualised"), QStringLiteral("--out"), out("R.txt")},
                   asMestre());
        EXPECT_EQ(r.exit, 1);
        EXPECT_TRUE(r.err.contains(
            QStringLiteral("Não existe folhas de ZEM-I, realize uma inclusão antes de imprimir")));
    }
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
