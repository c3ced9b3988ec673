// The import-remittance command with a file that disagrees with its
// header: refused, then imported with --ignore-control.
#include "import/remittance_writer.h"
#include "support/cli_runner.h"
#include "support/production_fixture.h"
#include "support/test_db.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

TEST(ImportRemittanceCli, AFileThatDisagreesWithItsHeaderNeedsIgnoreControl) {
    TempDatabase db;
    setControl(db.session(), QStringLiteral("202405"));
    db.session().Desconecta_Banco();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("REMESSA.MAI"));
    RemittanceLine second;
    second.seq = "02";
    QByteArray bytes = remittance("202405", {RemittanceLine{}, second});
    bytes.replace(11, 6, "000009"); // the record count of another writer
    writeFile(file, bytes);
    auto run = [&](const QStringList &args) {
        return runCli(
            QStringList{QStringLiteral("--db"), db.file(), QStringLiteral("import-remittance")} +
                args,
            asMestre());
    };

    CliResult r = run({file});
    EXPECT_EQ(r.exit, 1) << r.err.toStdString();
    const QString all = r.out + r.err;
    EXPECT_TRUE(all.contains(QStringLiteral("Registros: declarados 000009, encontrados 000003")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("--ignore-control"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Linhas lidas"))) << all.toStdString();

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
