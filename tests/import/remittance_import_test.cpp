/*
 * Runs importRemittance through ImportFixture on remittance files built by the test writer, then
 * checks the result's outcome and counters, the prompter's messages and the rows left in the
 * staging table S_PRD_TEMP and the production table S_PRD. The cases cover a clean round trip with
 * progress, every line-end form, refused headers, lines outside the competence window and their
 * error report, a report that cannot be written, one line that cannot be staged, an empty file,
 * lines held for the duplicate review, and a file that cannot be opened. The fixture's SetUp
 * empties both tables and sets competence 202405 once per test, so loops that run several imports
 * delete S_PRD themselves between cases.
 */
#include "import/duplicate_review.h"
#include "import_fixture.h"
#include "transmission/transmission_layout.h"
#include <QDir>
#include <QFile>

using namespace zem;
using namespace zem::test;
namespace tr = zem::transmission;

namespace {

// The exact text the prompter must hold after an import that goes through, compared whole, so any
// change to its wording breaks every test that uses it.
const QString kSuccess =
    QStringLiteral("Atenção! Importação foi, feita com sucesso!\rPor favor, execute a rotina de "
                   "CONSISTENCIA");
// Shown in an error box for each line the staging insert rejects, before the import goes on with
// the next line.
const QString kInsertFailed = QStringLiteral("Erro ao incluir dados na tabela: S_PRD_TEMP");

// Returns its argument unchanged, so a braced list can stand where EXPECT_EQ needs a
// std::vector<QString> to compare against the prompter's messages.
std::vector<QString> texts(const std::vector<QString> &v) {
    return v;
}

} // namespace

using RemittanceImport = ImportFixture;

TEST_F(RemittanceImport, RoundTripBringsTheSameLinesBackWithEmptyFlags) {
    // Each line fills fields with values other than the writer's defaults, so the byte comparison
    // at the end proves those fields survive the import.
    RemittanceLine ageFive = consolidated("001", "01", "2");
    ageFive.idade = "5";
    RemittanceLine oldest = consolidated("002", "03", "12");
    oldest.cmp = "202401"; // the earliest accepted competence
    RemittanceLine patient = individualised("7", "3");
    patient.nmpac = "JOSE DE SOUZA";
    patient.raca = "05";
    patient.etnia = "X123";
    patient.naut = "1234567890123";
    const QByteArray file = remittance("202405", {ageFive, oldest, patient});

    std::vector<std::pair<qint64, qint64>> progress;
    ImportHooks hooks;
    // Records every (done, total) pair the import reports; the total is the body's line count,
    // known before any line is staged.
    hooks.progress = [&](qint64 done, qint64 total) { progress.emplace_back(done, total); };
    const ImportResult r = importBytes(file, hooks);

    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.staged, 3);
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(prompter_.messages(), texts({kSuccess}));
    // One report per staged line, so three lines give {1,3}, {2,3} and {3,3}.
    EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_FALSE(session().inTransaction()); // everything committed
    // Staging is emptied once its lines have been moved into production.
    EXPECT_TRUE(staged().isEmpty());

    // Written back with the same layout, the stored rows give the file's
    // line records byte for byte: every field came back unchanged.
    fb::Query &q = session().query();
    // The fixture's shared query is closed first, as exec does, before its SQL is replaced.
    q.close();
    // This order puts the rows in the order their lines were written, which the byte comparison
    // below needs.
    q.setSql(QStringLiteral("SELECT * FROM S_PRD ORDER BY PRD_ORG DESC, PRD_FLH"));
    q.open();
    QByteArray back;
    while (q.next()) {
        appendRowAsLine(back, q);
        EXPECT_EQ(q.text(QStringLiteral("PRD_MVM")), QStringLiteral("202405"));
        // All eight flags stay NULL and PRD_MVM takes the competence, which leaves every line for
        // the consistency run to judge.
        for (const char *flag : {"PRD_FLPA", "PRD_FLCBO", "PRD_FLCA", "PRD_FLIDA", "PRD_FLQT",
                                 "PRD_FLER", "PRD_FLMUN", "PRD_FLCID"})
            EXPECT_TRUE(q.isNull(QString::fromLatin1(flag))) << flag;
    }
    q.close();
    // The header runs up to the first CR LF; skipping it and those two bytes leaves the body,
    // which must equal the rows written back.
    EXPECT_EQ(back, file.mid(file.indexOf("\r\n") + 2));
}

TEST_F(RemittanceImport, EveryFormOfLineEndReadsEveryLine) {
    // A two-line CR LF file, rewritten below into the other line-end forms.
    const QByteArray crlf =
        remittance("202405", {consolidated("001", "01", "3"), consolidated("001", "02", "4")});
    struct Case {
        const char *form;
        QByteArray bytes;
    } cases[] = {
        {"CR LF", crlf},
        {"LF", QByteArray(crlf).replace("\r\n", "\n")},
        {"CR", QByteArray(crlf).replace("\r\n", "\r")},
        {"no end on the last line", crlf.chopped(2)},
    };
    // SetUp runs once per test, not once per case, so each case empties S_PRD itself.
    for (const Case &c : cases) {
        exec(QStringLiteral("DELETE FROM S_PRD"));
        session().commit();
        prompter_.clear();
        const ImportResult r = importBytes(c.bytes);
        EXPECT_EQ(r.outcome, Outcome::Done) << c.form;
        // Only body lines are counted, so every form gives 2.
        EXPECT_EQ(r.lines, 2) << c.form;
        EXPECT_EQ(production(),
                  QStringList({QStringLiteral("ZEM|001|01|3"), QStringLiteral("ZEM|001|02|4")}))
            << c.form;
    }
}

TEST_F(RemittanceImport, HeaderRefusalsStageNothing) {
    struct Case {
        QByteArray header;
        Outcome outcome;
        const char *message;
    } cases[] = {
        {"#SIA#202405", Outcome::Refused,
         "Atenção, Arquivo gerado pelo VORTEL não deve ser importado\" \rImportação Cancelada"},
        {"#NX", Outcome::Refused,
         "Atenção, Arquivo gerado pelo MIRANDEL não deve ser importado\" \rImportação Cancelada"},
        {"#M", Outcome::Refused,
         "Atenção, Arquivo gerado pelo TOLKAS não deve ser importado\" \rImportação Cancelada"},
        {"#ZEX#202405", Outcome::Refused,
         "Atenção, O Cabeçalho do arquivo esta corrompido!\" \rImportação Cancelada"},
        {"#ZEM#202404000002", Outcome::Refused,
         "Atenção, A competência do arquivo é diferente da competência atual!\rImportação "
         "Cancelada"},
        {"#ZEM#2024", Outcome::Refused,
         "Atenção, A competência do arquivo é diferente da competência atual!\rImportação "
         "Cancelada"},
    };
    // Each header is followed by one sound line, so the refusal comes from the header alone.
    for (const Case &c : cases) {
        prompter_.clear();
        const ImportResult r =
            importBytes(c.header + "\r\n" + lineRecord(consolidated("001", "01")));
        EXPECT_EQ(r.outcome, c.outcome) << c.header.constData();
        EXPECT_EQ(prompter_.messages(), texts({QString::fromUtf8(c.message)}))
            << c.header.constData();
        // A refused header leaves nothing in staging or in production.
        EXPECT_TRUE(staged().isEmpty());
        EXPECT_TRUE(production().isEmpty());
    }
}

// With competence 202405, 202401 is accepted while 202312 and 202406 fall outside the window.
TEST_F(RemittanceImport, LinesOutsideTheWindowRejectTheWholeFileWithAReport) {
    RemittanceLine accepted = consolidated("009", "01");
    accepted.cmp = "202401";
    RemittanceLine december = consolidated("001", "01");
    december.cmp = "202312";
    RemittanceLine decemberAgain =
        consolidated("001", "02"); // same competence, unit and sheet: one text
    decemberAgain.cmp = "202312";
    RemittanceLine june = individualised("002", "01");
    june.cmp = "202406";
    const ImportResult r =
        importBytes(remittance("202405", {accepted, december, june, decemberAgain}));

    EXPECT_EQ(r.outcome, Outcome::Refused);
    EXPECT_FALSE(session().inTransaction());
    // Three lines are rejected but the report holds two rows, because both December lines share
    // competence, unit and sheet and so give a single row.
    EXPECT_EQ(r.rejected, 3);
    EXPECT_EQ(
        prompter_.messages(),
        texts({QStringLiteral("Não foi possivel importar o arquivo!\rrelatorio gerado no arquivo : "
                              "erro_REMESSA.MAI.txt !")}));
    EXPECT_EQ(prompter_.calls().back().box, BoxKind::Error);
    EXPECT_EQ(r.errorReportPath, dir_.path() + QStringLiteral("/Erro_REMESSA.MAI.txt"));
    QFile report(r.errorReportPath);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_EQ(report.readAll(),
              QByteArray("DUPLICIDADE OU COMP.INVALIDA ENCONTRADA NO ZEM - IMPORTACAO CANCELADA\r\n"
                         "COMPET.  ESTB    FLH - NHI.PROF.     CBO PROF.\r\n"
                         "202312  1234560    001\r\n"
                         "202406  1234560    002   100000000000007   225125\r\n"));
    // A single rejected line refuses the whole file, and the line that was accepted is rolled back
    // with the rest.
    EXPECT_TRUE(staged().isEmpty()); // the accepted line was rolled back too
    EXPECT_TRUE(production().isEmpty());
}

TEST_F(RemittanceImport, AReportThatCannotBeWrittenIsNotAnnouncedAsWritten) {
    RemittanceLine december = consolidated("001", "01");
    december.cmp = "202312";
    // A folder with the report's name makes the report impossible to write, which turns the
    // outcome from Refused into Failed.
    QDir(dir_.path())
        .mkdir(QStringLiteral("Erro_REMESSA.MAI.txt")); // a folder takes the report's name
    const ImportResult r = importBytes(remittance("202405", {december}));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.rejected, 1);
    ASSERT_EQ(prompter_.messages().size(), 1u);
    EXPECT_TRUE(prompter_.messages()[0].startsWith(
        QStringLiteral("Não foi possivel importar o arquivo!\rErro ao gravar")));
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(RemittanceImport, ALineThatCannotBeStagedFailsAloneAndTheRestGoesOn) {
    // The middle quantity "00001A" is rejected by the staging insert; the import ends Partial, its
    // error box comes before the success message, and the lines on either side still reach
    // production.
    const ImportResult r = importBytes(
        remittance("202405", {consolidated("001", "01", "3"), consolidated("001", "02", "00001A"),
                              consolidated("001", "03", "4")}));
    EXPECT_EQ(r.outcome, Outcome::Partial);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(prompter_.messages(), texts({kInsertFailed, kSuccess}));
    EXPECT_EQ(prompter_.calls().front().box, BoxKind::Error);
    EXPECT_EQ(production(),
              QStringList({QStringLiteral("ZEM|001|01|3"), QStringLiteral("ZEM|001|03|4")}));
}

TEST_F(RemittanceImport, EmptyFileEndsWithTheSuccessMessage) {
    // A file with no header at all still ends Done, with no lines and the success message.
    const ImportResult r = importBytes(QByteArray());
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.lines, 0);
    EXPECT_EQ(prompter_.messages(), texts({kSuccess}));
    EXPECT_TRUE(production().isEmpty());
}

// Lines a previous import left waiting for the duplicate review are only
// replaced by an import that goes through, and only when the user agrees
// to discard them: a cancelled start, a refusal to discard (the batch
// tool's, or the screen's question answered No), a refused file or a file
// that cannot be opened keeps them.
TEST_F(RemittanceImport, LinesWaitingForTheReviewStayUntilAnImportGoesThrough) {
    // A line marked LINHA_DUP 'S' and committed stands for a previous import's line that waits for
    // the duplicate review.
    exec(QStringLiteral("INSERT INTO S_PRD_TEMP (PRD_ORG, LINHA_DUP) VALUES ('ZEM', 'S')"));
    session().commit();
    QString asked;
    ImportHooks cancel;
    // Answering No to the opening question cancels the import before any message is shown, and the
    // held line stays.
    cancel.confirmStart = [&](const QString &q) {
        asked = q;
        return false;
    };
    ImportResult r = importBytes(remittance("202405", {consolidated("001", "01")}), cancel);
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(asked, QStringLiteral("Atenção, deseja realmente fazer importações dos dados!"));
    EXPECT_TRUE(prompter_.messages().empty());
    EXPECT_EQ(staged().size(), 1);
    EXPECT_TRUE(production().isEmpty());

    // Without a confirmDiscardHeld hook, nobody can agree to the discard, so the import is refused
    // and reports the number of held lines.
    r = importBytes(remittance("202405", {consolidated("001", "01")})); // nobody to ask
    EXPECT_EQ(r.outcome, Outcome::Refused);
    EXPECT_EQ(r.heldLines, 1);
    EXPECT_EQ(r.message, QStringLiteral("Uma remessa importada aguarda a revisão das duplicadas "
                                        "(1 linhas): grave a revisão (Importação > Produção "
                                        "Duplicada ZEM/ZEI) antes de importar outra remessa."));
    EXPECT_EQ(staged().size(), 1);

    // One hook answers from this flag, so the same ImportHooks can refuse now and agree later.
    bool discard = false;
    ImportHooks ask;
    ask.confirmDiscardHeld = [&](const QString &q) {
        asked = q;
        return discard;
    };
    r = importBytes(remittance("202405", {consolidated("001", "01")}), ask);
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(asked, QStringLiteral("Uma remessa importada aguarda a revisão das duplicadas "
                                    "(1 linhas).\rA nova importação descarta essas linhas. "
                                    "Deseja continuar?"));
    EXPECT_EQ(staged().size(), 1);

    discard = true;
    // The discard is agreed but the file's competence is refused, and the held line survives, so
    // agreeing alone does not empty staging.
    r = importBytes(remittance("202312", {consolidated("001", "01")}), ask); // another competence
    EXPECT_EQ(r.outcome, Outcome::Refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("A competência do arquivo é diferente")));
    EXPECT_EQ(staged().size(), 1);

    // Only an import that goes through replaces the held line; the consolidated default quantity 1
    // reaches production.
    r = importBytes(remittance("202405", {consolidated("001", "01")}), ask);
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_TRUE(staged().isEmpty());
    EXPECT_EQ(production(), QStringList({QStringLiteral("ZEM|001|01|1")}));
}

TEST_F(RemittanceImport, AFileThatCannotBeOpenedSaysSo) {
    // The path is never written, so opening it fails and the outcome is Failed with a single error
    // message.
    const ImportResult r = importPath(dir_.path() + QStringLiteral("/nada.MAI"));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(prompter_.messages(), texts({QStringLiteral("Erro ao abrir o arquivo!")}));
}
