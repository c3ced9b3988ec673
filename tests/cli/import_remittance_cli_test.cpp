// The import-remittance command: a file that disagrees with its header
// (refused, then imported with --ignore-control), lines waiting for the
// review (kept unless --discard-held).
#include "import/remittance_writer.h"
#include "support/cli_runner.h"
#include "support/production_fixture.h"
#include "support/test_db.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

TEST(ImportRemittanceCli, AFileThatDisagreesWithItsHeaderNeedsIgnoreControl) {
    // The control is set while the test holds the database, which is then closed so the tool can
    // open it.
    TempDatabase db;
    setControl(db.session(), QStringLiteral("202405"));
    db.session().Desconecta_Banco();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("REMESSA.MAI"));
    RemittanceLine second;
    second.seq = "02";
    // Six bytes at offset 11 are overwritten; the expected message shows them as the declared
    // record count. The tool finds 000003 records in a file of a header and two lines.
    QByteArray bytes = remittance("202405", {RemittanceLine{}, second});
    bytes.replace(11, 6, "000009"); // the record count of another writer
    writeFile(file, bytes);
    // Each run prepends --db and the command, and runs as the master user.
    auto run = [&](const QStringList &args) {
        return runCli(
            QStringList{QStringLiteral("--db"), db.file(), QStringLiteral("import-remittance")} +
                args,
            asMestre());
    };

    // Refused with exit 1; the messages may go to either stream, so both are joined. The absence
    // of "Linhas lidas" shows the import never started.
    CliResult r = run({file});
    EXPECT_EQ(r.exit, 1) << r.err.toStdString();
    const QString all = r.out + r.err;
    EXPECT_TRUE(all.contains(QStringLiteral("Registros: declarados 000009, encontrados 000003")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("--ignore-control"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Linhas lidas"))) << all.toStdString();

    // With --ignore-control, both lines are read and included, and production holds 2 rows.
    r = run({QStringLiteral("--ignore-control"), file});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Linhas lidas: 2; incluídas: 2")))
        << r.out.toStdString();
    ASSERT_TRUE(db.session().Conecta_Banco());
    EXPECT_EQ(productionCount(db.session()), 2);
}

// A line that could not be inserted makes the import incomplete: the batch
// tool says how many and exits as refused, the other lines kept.
TEST(ImportRemittanceCli, ALineLeftOutEndsAsRefusedWithTheCounts) {
    TempDatabase db;
    setControl(db.session(), QStringLiteral("202405"));
    db.session().Desconecta_Banco();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("REMESSA.MAI"));
    RemittanceLine bad;
    bad.seq = "02";
    // "00001A" is not a whole quantity, so this line fails at S_PRD_TEMP. The other two lines are
    // kept, and the tool exits 1 with "1 ... de 3".
    bad.qt = "00001A"; // not a whole quantity
    RemittanceLine third;
    third.seq = "03";
    writeFile(file, remittance("202405", {RemittanceLine{}, bad, third}));

    const CliResult r = runCli(
        {QStringLiteral("--db"), db.file(), QStringLiteral("import-remittance"), file}, asMestre());
    EXPECT_EQ(r.exit, 1) << r.err.toStdString();
    const QString all = r.out + r.err;
    EXPECT_TRUE(all.contains(QStringLiteral("Erro ao incluir dados na tabela: S_PRD_TEMP")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("1 linha(s) não incluída(s) de 3 lida(s)")))
        << all.toStdString();
    ASSERT_TRUE(db.session().Conecta_Banco());
    EXPECT_EQ(productionCount(db.session()), 2);
}

// Lines of an earlier remittance waiting for the review: the batch tool
// does not empty them out unless --discard-held is given.
TEST(ImportRemittanceCli, LinesWaitingForTheReviewNeedDiscardHeld) {
    TempDatabase db;
    setControl(db.session(), QStringLiteral("202405"));
    // A staged row marked LINHA_DUP = 'S' stands for an earlier remittance still waiting for the
    // duplicate review.
    db.session().run(
        QStringLiteral("INSERT INTO S_PRD_TEMP (PRD_ORG, LINHA_DUP) VALUES ('ZEM', 'S')"));
    db.session().Desconecta_Banco();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("REMESSA.MAI"));
    writeFile(file, remittance("202405", {RemittanceLine{}}));
    auto run = [&](const QStringList &args) {
        return runCli(
            QStringList{QStringLiteral("--db"), db.file(), QStringLiteral("import-remittance")} +
                args,
            asMestre());
    };
    // Counts the rows in S_PRD_TEMP, connecting and disconnecting around the query so the tool can
    // open the file.
    auto staged = [&] {
        EXPECT_TRUE(db.session().Conecta_Banco());
        const qint64 n =
            db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD_TEMP")).toLongLong();
        db.session().Desconecta_Banco();
        return n;
    };

    // Without --discard-held the import is refused with exit 1, and the waiting row is still
    // there.
    CliResult r = run({file});
    EXPECT_EQ(r.exit, 1) << r.err.toStdString();
    const QString all = r.out + r.err;
    EXPECT_TRUE(all.contains(QStringLiteral("Uma remessa importada aguarda a revisão das "
                                            "duplicadas (1 linhas)")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("--discard-held"))) << all.toStdString();
    EXPECT_EQ(staged(), 1);

    // With --discard-held the staged row is gone, and the file's single line reaches production.
    r = run({QStringLiteral("--discard-held"), file});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(staged(), 0);
    ASSERT_TRUE(db.session().Conecta_Banco());
    EXPECT_EQ(productionCount(db.session()), 1);
}
