/*
 * Tests zem::KitImport, which loads a folder of six DBF files into the tables S_PA, S_CDN,
 * S_PACID, S_PACBO, S_CID and CADMUN. Most tests build a Kit of named-field rows, write it with
 * KitWriter into the fixture's temporary folder and run the import on a TempDatabase session. The
 * competence passed is the one currentCompetence reads, and query results are compared as
 * "|"-joined rows. The cases cover column conversions, keeping only the latest competence,
 * deleting rows the kit lacks, refusals and failures that must leave the previous data, batched
 * writes matching row-by-row ones, and progress reporting.
 */
#include "fixtures/kit_writer.h"
#include "reference/kit_import.h"
#include "support/qt_printers.h"
#include "support/test_db.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using zem::KitProgress;
using zem::test::DbfWriter;
using zem::test::KitWriter;
using zem::test::Row;

namespace {

// The records of one kit, file by file.
struct Kit {
    // One list per kit file. Each Row is a list of field-name and value pairs that the writer
    // places by name.
    QList<Row> pa, cdn, pacid, pacbo, cid, cadmun;
};

// A complete S_PA record with plain defaults. Tests append pairs to change a field, and the
// expected rows show that a later pair for the same name replaces the earlier one, as when
// PA_TOTAL 0001000 becomes 0001234.
Row procedure(const char *id, const char *cmp, const char *dc = "CONSULTA MEDICA") {
    return {{"PA_ID", id},      {"PA_DV", "1"},          {"PA_CMP", cmp},       {"PA_DC", dc},
            {"PA_RUB", "0101"}, {"PA_TOTAL", "0001000"}, {"PA_IDADEMX", "999"}, {"PA_IDADEMN", "0"},
            {"PA_SEXO", "A"},   {"PA_QTDMAX", "10"},     {"PA_DOC", "C"},       {"PA_CPX", "1"},
            {"PA_CTF", "6"},    {"PA_IDEZEM", "S"},      {"PA_NHIPCN", "N"},    {"PA_CNRAC", "N"},
            {"PA_EXIGCBO", "N"}};
}

// A small kit of competence 202403 with a row for every table.
Kit baseKit() {
    Kit k;
    k.pa = {procedure("030101001", "202403"), procedure("030101002", "202403")};
    // The description of the CDN_TB 55 row, 202403a, is what the import reports as the kit
    // version; see CodeListsAreFilteredStrippedAndGiveTheKitVersion.
    k.cdn = {{{"CDN_TB", "50"}, {"CDN_IT", "225125"}, {"CDN_DSCR", "MEDICO CLINICO"}},
             {{"CDN_TB", "55"}, {"CDN_IT", "1"}, {"CDN_DSCR", "202403a"}}};
    // PACID_PA has ten characters and the stored key keeps nine, so this links to procedure
    // 030101001.
    k.pacid = {{{"PACID_PA", "0301010010"},
                {"PACID_CID", "A00 "},
                {"PACID_PRIN", "S"},
                {"PACID_CMP", "202403"}}};
    k.pacbo = {{{"PACBO_PA", "030101001"}, {"PACBO_CBO", "225125"}, {"PACBO_CMP", "202403"}}};
    k.cid = {{{"CD_COD", "A00 "},
              {"OPC", "0"},
              {"CAT", "S"},
              {"SUBCAT", "N"},
              {"CD_DESCR", "COLERA"},
              {"RESTRSEXO", "5"}}};
    k.cadmun = {{{"CODUF", "35"},
                 {"CODMUNIC", "5030"},
                 {"NOME", "SAO PAULO"},
                 {"CONDIC", "GP"},
                 {"DTHABIL", "200001"}}};
    return k;
}

class KitImport : public ::testing::Test {
  protected:
    // Writes every row into the six files under dir/name and finishes the writer before the folder
    // is returned for import.
    QString writeKit(const Kit &k, const QString &name = QStringLiteral("kit")) {
        const QString folder = QDir(dir.path()).filePath(name);
        KitWriter w(folder);
        for (const Row &r : k.pa)
            w.pa->addNamed(r);
        for (const Row &r : k.cdn)
            w.cdn->addNamed(r);
        for (const Row &r : k.pacid)
            w.pacid->addNamed(r);
        for (const Row &r : k.pacbo)
            w.pacbo->addNamed(r);
        for (const Row &r : k.cid)
            w.cid->addNamed(r);
        for (const Row &r : k.cadmun)
            w.cadmun->addNamed(r);
        w.finish();
        return folder;
    }

    zem::KitImport::Result import(const QString &folder) {
        // A new KitImport for each call, given the competence that currentCompetence reads from
        // the same session.
        zem::KitImport kit(db.session());
        return kit.run(folder, zem::KitImport::currentCompetence(db.session()));
    }

    void importOk(const Kit &k) {
        const auto r = import(writeKit(k));
        ASSERT_EQ(r.outcome, zem::Outcome::Done) << r.message.toStdString();
    }

    // Every row of a statement, columns joined by "|".
    QStringList rows(const QString &sql) { return zem::test::rowsOf(db.session(), sql); }

    // The whole reference data, for before/after comparisons.
    QStringList snapshot(zem::Session &s) {
        QStringList all;
        // Each table's rows come in a fixed order, and each table is closed by "--" so a row
        // cannot move from one table to another unnoticed. The Session parameter lets a second
        // connection be compared too.
        for (const char *sql :
             {"SELECT * FROM S_PA ORDER BY PA_ID", "SELECT * FROM S_CDN ORDER BY CDN_TB, CDN_IT",
              "SELECT * FROM S_PACID ORDER BY 1, 2", "SELECT * FROM S_PACBO ORDER BY 1, 2",
              "SELECT * FROM S_CID ORDER BY CD_COD", "SELECT * FROM CADMUN ORDER BY 1, 2"})
            all << zem::test::rowsOf(s, QString::fromLatin1(sql)) << QStringLiteral("--");
        return all;
    }

    QTemporaryDir dir;
    // A fresh database for each test, reached through db.session(); openAnother gives a second
    // connection to it.
    zem::test::TempDatabase db;
};

TEST_F(KitImport, ProcedureColumnsFollowTheMapping) {
    Kit k = baseKit();
    // The accented bytes of the description are expected back as plain letters, padded with blanks
    // to the column width.
    Row r = procedure("030101003", "202403", "AVALIA\xC7\xC3O P\xC9 DIAB\xC9TICO");
    r.append(Row::value_type("PA_TOTAL", "0001234"));
    r.append(Row::value_type("PA_IDADEMX", "abc")); // not a number: 0
    r.append(Row::value_type("PA_QTDMAX", " "));    // blank: 0
    r.append(Row::value_type("PA_IDADEMN", "12"));
    k.pa = {r};
    importOk(k);
    // PA_TOTAL 0001234 reads as 12.34, with two implied decimals, and the same value fills PA_SA
    // and PA_SP. PA_CPX and PA_CTF come back padded to two characters, PA_AUX holds one blank and
    // PA_TPCC stays NULL.
    EXPECT_EQ(
        rows(QStringLiteral(
            "SELECT PA_ID, PA_DV, PA_DC, PA_RUB, PA_DOC, PA_SEXO, PA_IDEZEM, PA_NHIPCN, PA_CNRAC,"
            " PA_TOTAL, PA_SA, PA_SP, PA_IDADEMX, PA_IDADEMN, PA_QTDMAX, PA_CPX, PA_CTF, "
            "PA_EXIGCBO,"
            " PA_AUX, PA_TPCC FROM S_PA")),
        QStringList{QStringLiteral(
            "030101003|1|AVALIACAO PE DIABETICO                                      |"
            "0101|C|A|S|N|N|12.34|12.34|0|0|12|0|1 |6 |N| |<null>")});
}

TEST_F(KitImport, CboRequirementIsReadFrom201008On) {
    // Before competence 201008 the stored requirement is S whatever the file says. From 201008 on
    // the field is stored, with a blank read as S. 199912 checks that the comparison is on the
    // whole year and month.
    struct Case {
        const char *cmp, *field, *stored;
    } cases[] = {{"201007", "N", "S"},
                 {"201008", "N", "N"},
                 {"201008", " ", "S"},
                 {"202403", "N", "N"},
                 {"199912", "N", "S"}};
    int i = 0;
    for (const Case &c : cases) {
        Kit k = baseKit();
        Row r = procedure("030101001", c.cmp);
        r.append(Row::value_type("PA_EXIGCBO", c.field));
        k.pa = {r};
        // The link files are emptied, so the kit holds this one procedure besides the code lists,
        // CIDs and municipality.
        k.pacid.clear();
        k.pacbo.clear();
        // The folders k0, k1, … stay apart, while the database keeps its rows between passes, each
        // of which imports the same procedure.
        const auto res = import(writeKit(k, QStringLiteral("k%1").arg(i++)));
        ASSERT_EQ(res.outcome, zem::Outcome::Done) << res.message.toStdString();
        EXPECT_EQ(rows(QStringLiteral("SELECT PA_EXIGCBO FROM S_PA")),
                  QStringList{QString::fromLatin1(c.stored)})
            << c.cmp << " '" << c.field << "'";
    }
}

TEST_F(KitImport, CboRequirementFieldMissingFromTheFileGivesS) {
    const QString folder = writeKit(baseKit());
    // Rewrite S_PA.DBF without the PA_EXIGCBO field.
    auto layout = zem::test::paLayout();
    layout.removeLast();
    {
        // Overwrites the S_PA.DBF the kit writer made.
        DbfWriter w(QDir(folder).filePath(QStringLiteral("S_PA.DBF")), layout);
        Row r = procedure("030101001", "202403");
        r.removeLast();
        w.addNamed(r);
    }
    ASSERT_EQ(import(folder).outcome, zem::Outcome::Done);
    // An absent field is treated like a blank one, which from 201008 on gives S.
    EXPECT_EQ(rows(QStringLiteral("SELECT PA_EXIGCBO FROM S_PA")),
              QStringList{QStringLiteral("S")});
}

TEST_F(KitImport, OnlyTheLatestCompetenceIsLoadedAndOlderCompatibilityRowsAreSwept) {
    // A first kit of 202402 leaves compatibility rows that the next kit lacks.
    Kit old = baseKit();
    // The 202402 procedure and its links are imported first, so the second import has older rows
    // to remove.
    old.pa = {procedure("030101009", "202402")};
    old.pacid = {{{"PACID_PA", "030101009"}, {"PACID_CID", "B00"}, {"PACID_CMP", "202402"}}};
    old.pacbo = {{{"PACBO_PA", "030101009"}, {"PACBO_CBO", "111111"}, {"PACBO_CMP", "202402"}}};
    importOk(old);

    // Two competences in S_PA.DBF; the largest sits in the last record.
    Kit k = baseKit();
    // kitCompetence must come out as 202403 although it appears only in the last S_PA record, and
    // the two 202402 procedures are not stored.
    k.pa = {procedure("030101001", "202402"), procedure("030101002", "202402"),
            procedure("030101003", "202403")};
    // Once cut, both 202403 PACID rows reduce to 030101003 and A001, so they share a key. The
    // 202402 link is dropped like its procedure.
    k.pacid = {{{"PACID_PA", "0301010030"}, {"PACID_CID", "A001X"}, {"PACID_CMP", "202403"}},
               {{"PACID_PA", "030101009"}, {"PACID_CID", "B00"}, {"PACID_CMP", "202402"}},
               {{"PACID_PA", "0301010030"}, {"PACID_CID", "A001"}, {"PACID_CMP", "202403"}}};
    k.pacbo = {{{"PACBO_PA", "030101003"}, {"PACBO_CBO", "225125"}, {"PACBO_CMP", "202403"}},
               {{"PACBO_PA", "030101009"}, {"PACBO_CBO", "111111"}, {"PACBO_CMP", "202402"}}};
    const auto r = import(writeKit(k, QStringLiteral("two")));
    ASSERT_EQ(r.outcome, zem::Outcome::Done) << r.message.toStdString();
    EXPECT_EQ(r.kitCompetence, QStringLiteral("202403"));
    EXPECT_EQ(rows(QStringLiteral("SELECT PA_ID FROM S_PA")),
              QStringList{QStringLiteral("030101003")});
    // Cut to 9 and 4 characters; a key the kit repeats is stored once.
    EXPECT_EQ(rows(QStringLiteral("SELECT PACID_PA, PACID_CID, PACID_AUX FROM S_PACID")),
              QStringList{QStringLiteral("030101003|A001| ")});
    EXPECT_EQ(rows(QStringLiteral("SELECT PACBO_PA, PACBO_CBO, PACBO_AUX FROM S_PACBO")),
              QStringList{QStringLiteral("030101003|225125| ")});
}

TEST_F(KitImport, CodeListsAreFilteredStrippedAndGiveTheKitVersion) {
    Kit k = baseKit();
    // Only tables 55 and 58 of these are loaded, and the rows of tables 07 and 5 are skipped. The
    // CDN_IT literal is split because a hex escape takes every following hex digit, so \xC1
    // written next to 1 would form a single escape.
    k.cdn = {{{"CDN_TB", "07"}, {"CDN_IT", "1"}, {"CDN_DSCR", "SKIPPED"}},
             {{"CDN_TB", "58"},
              {"CDN_IT", "X\xC1"
                         "1"},
              {"CDN_DSCR", "ETNIA IND\xCDGENA"}},
             {{"CDN_TB", "55"}, {"CDN_IT", "1"}, {"CDN_DSCR", "202403b"}},
             {{"CDN_TB", "5"}, {"CDN_IT", "1"}, {"CDN_DSCR", "NOT A LIST"}}};
    zem::KitImport kit(db.session());
    QStringList versions;
    // Collects each version the import reports. Exactly one is expected: the table 55 description.
    kit.setKitVersionCallback([&](const QString &v) { versions << v; });
    const auto r = kit.run(writeKit(k), zem::KitImport::currentCompetence(db.session()));
    ASSERT_EQ(r.outcome, zem::Outcome::Done) << r.message.toStdString();
    // CDN_IT and CDN_DSCR come back padded to their widths, and the accented byte in CDN_IT comes
    // out as a plain letter.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT CDN_TB, CDN_IT, CDN_DSCR, CDN_AUX FROM S_CDN ORDER BY 1")),
        (QStringList{QStringLiteral("55|1       |202403b                                 | "),
                     // \xCD is not in the accent table: it becomes a blank
                     QStringLiteral("58|XA1     |ETNIA IND GENA                          | ")}));
    EXPECT_EQ(versions, QStringList{QStringLiteral("202403b")});
}

TEST_F(KitImport, SweepDeletesWhatTheKitLacksAndRefreshesWhatItKeeps) {
    Kit first = baseKit();
    // The first kit adds a municipality, a code and a CID that the next kit lacks, so the sweep
    // must delete them.
    first.cadmun.append(Row{{"CODUF", "33"},
                            {"CODMUNIC", "0455"},
                            {"NOME", "RIO DE JANEIRO"},
                            {"CONDIC", "GP"},
                            {"DTHABIL", "199901"}});
    first.cdn.append(Row{{"CDN_TB", "45"}, {"CDN_IT", "1"}, {"CDN_DSCR", "ATENCAO BASICA"}});
    first.cid.append(Row{{"CD_COD", "B01"}, {"CD_DESCR", "VARICELA"}});
    importOk(first);

    Kit next = baseKit();
    // Same municipality key with a new name, condition and date, so the stored row must be
    // refreshed rather than duplicated.
    next.cadmun = {{{"CODUF", "35"},
                    {"CODMUNIC", "5030"},
                    {"NOME", "S\xC3O PAULO"},
                    {"CONDIC", "PB"},
                    {"DTHABIL", "202401"}}};
    next.cdn = {{{"CDN_TB", "50"}, {"CDN_IT", "225125"}, {"CDN_DSCR", "MEDICO CLINICO GERAL"}}};
    // Every column of the CID row changes. Its description's accented byte is stored as a plain
    // letter, unlike the municipality name.
    next.cid = {{{"CD_COD", "A00 "},
                 {"OPC", "1"},
                 {"CAT", "N"},
                 {"SUBCAT", "S"},
                 {"CD_DESCR", "C\xD3LERA"},
                 {"RESTRSEXO", "1"},
                 {"CAMPOS_RAD", "ABC"},
                 {"ESTADIO", "2"},
                 {"REPETE_RAD", "S"}}};
    const auto r = import(writeKit(next, QStringLiteral("next")));
    ASSERT_EQ(r.outcome, zem::Outcome::Done) << r.message.toStdString();

    // Rows the new kit repeats unchanged are kept.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM S_PACBO")),
              QStringList{QStringLiteral("030101001|225125| ")});
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM S_PACID")),
              QStringList{QStringLiteral("030101001|A00 | ")});
    // NOME keeps its accent: municipality names are stored as read.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT CODUF, CODMUNIC, NOME, CONDIC, DTHABIL, AUX FROM CADMUN")),
        QStringList{
            QStringLiteral("35|5030|SÃO PAULO                               |PB|202401| ")});
    // The table 45 code and the 202403a version row are gone; only the row the next kit holds
    // remains.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT CDN_TB, CDN_IT, CDN_DSCR, CDN_AUX FROM S_CDN")),
        QStringList{QStringLiteral("50|225125  |MEDICO CLINICO GERAL                    | ")});
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM S_CID")),
              QStringList{QStringLiteral(
                  "A00 |1|N|S|COLERA                                            |1|ABC|2|S| ")});
}

TEST_F(KitImport, RefusalsChangeNothing) {
    // A successful import gives the data that both refusals below must leave untouched.
    importOk(baseKit());
    const QStringList before = snapshot(db.session());

    const QString folder = writeKit(baseKit(), QStringLiteral("partial"));
    QFile::remove(QDir(folder).filePath(QStringLiteral("S_PACID.DBF")));
    zem::KitImport kit(db.session());
    // A kit without S_PACID.DBF is refused, with a message naming the expected full path.
    auto r = kit.run(folder, QStringLiteral("202612"));
    EXPECT_EQ(r.outcome, zem::Outcome::Refused);
    EXPECT_EQ(r.message,
              QStringLiteral("Arquivo ") + folder + QStringLiteral("/S_PACID.DBF não encontrado!"));

    // The same KitImport then refuses the competence text "nao informado", which currentCompetence
    // returns when S_CTR has no row.
    r = kit.run(writeKit(baseKit(), QStringLiteral("whole")), QStringLiteral("nao informado"));
    EXPECT_EQ(r.outcome, zem::Outcome::Refused);
    EXPECT_EQ(r.message, QStringLiteral("Informe a Competência Atual!"));
    EXPECT_EQ(snapshot(db.session()), before);
}

// Written many rows to a statement or one at a time, the import ends with
// the same six tables: texts with trailing blanks, columns left NULL, keys
// the kit repeats (within one batch and across two), stored rows the kit
// confirms and rows it lacks.  Through the private server too, when one
// runs (scripts/fbserver, ZEMREG_TEST_SERVER=1).
TEST_F(KitImport, BatchedWritesEndAsRowByRow) {
    Kit k = baseKit();
    Row fractional = procedure("030101003", "202403", "COM BRANCOS NO FIM   ");
    fractional.append(Row::value_type("PA_TOTAL", "0001234"));
    k.pa.append(fractional);
    // Key 50/225125 appears three times, the last time with TERCEIRA, which must be the stored
    // description. CDN_IT "1 " carries a trailing blank and one description is empty.
    k.cdn = {{{"CDN_TB", "50"}, {"CDN_IT", "225125"}, {"CDN_DSCR", "MEDICO  "}},
             {{"CDN_TB", "50"}, {"CDN_IT", "225125"}, {"CDN_DSCR", "MEDICO CLINICO"}},
             {{"CDN_TB", "45"}, {"CDN_IT", "1 "}, {"CDN_DSCR", ""}},
             {{"CDN_TB", "50"}, {"CDN_IT", "225125"}, {"CDN_DSCR", "TERCEIRA"}},
             {{"CDN_TB", "55"}, {"CDN_IT", "1"}, {"CDN_DSCR", "202403a"}}};
    // A repeated PACBO row, plus a shorter CBO for another procedure.
    k.pacbo.append(k.pacbo.first());
    k.pacbo.append(Row{{"PACBO_PA", "030101002"}, {"PACBO_CBO", "2251"}, {"PACBO_CMP", "202403"}});
    k.cid.append(Row{{"CD_COD", "B01"}, {"CD_DESCR", "VARICELA "}});
    // A second A00 row replaces the first one whole: the expected row has blanks where this one
    // gives no value, not the earlier values.
    k.cid.append(Row{{"CD_COD", "A00 "}, {"CD_DESCR", "COLERA OUTRA"}, {"CAMPOS_RAD", "AB"}});
    k.cadmun.append(Row{{"CODUF", "33"}, {"CODMUNIC", "0455"}, {"NOME", "RIO  "}});
    k.cadmun.append(k.cadmun.first());
    const QString folder = writeKit(k);

    const auto importWith = [&](int batchRows, bool throughServer = false) {
        // Each call gets its own database. It is seeded with rows the kit confirms (CADMUN
        // 35/5030, S_CID B01) and rows it lacks (CADMUN 41/0001, S_PACID 1/2), then committed.
        zem::test::TempDatabase target;
        for (const char *sql : {"INSERT INTO CADMUN (CODUF, CODMUNIC) VALUES ('35', '5030')",
                                "INSERT INTO CADMUN (CODUF, CODMUNIC) VALUES ('41', '0001')",
                                "INSERT INTO S_CID (CD_COD) VALUES ('B01')",
                                "INSERT INTO S_PACID (PACID_PA, PACID_CID) VALUES ('1', '2')"})
            target.session().run(QString::fromLatin1(sql));
        target.session().commit();
        std::unique_ptr<zem::Session> remote;
        if (throughServer) {
            // The local session disconnects first, and a new Session reaches the same database
            // through localhost.
            target.session().Desconecta_Banco();
            remote = std::make_unique<zem::Session>(zem::test::TempDatabase::dbUser(),
                                                    zem::test::TempDatabase::dbPassword());
            remote->Define_Banco(QStringLiteral("localhost:") + target.folder());
            EXPECT_TRUE(remote->Conecta_Banco());
        }
        zem::Session &s = remote ? *remote : target.session();
        zem::KitImport kit(s);
        // 0 writes one row per statement and other values set the rows per batch. -1 is used only
        // for the server run, where rows are packed by default.
        kit.setBatchRows(batchRows);
        const auto r = kit.run(folder, zem::KitImport::currentCompetence(s));
        EXPECT_EQ(r.outcome, zem::Outcome::Done) << r.message.toStdString();
        // The snapshot is taken while target is still alive, since target ends with the lambda.
        return snapshot(s);
    };
    const QStringList oneByOne = importWith(0);
    EXPECT_TRUE(oneByOne.contains(
        QStringLiteral("50|225125  |TERCEIRA                                | ")));
    EXPECT_TRUE(oneByOne.contains(QStringLiteral(
        "A00 | | | |COLERA OUTRA                                      | |AB | | | ")));
    // 2 splits each table into several batches; 1000 is more than any table's rows, so each table
    // fits in one.
    for (int batchRows : {2, 1000})
        EXPECT_EQ(importWith(batchRows), oneByOne) << batchRows;
    // Through a server the rows are packed by default.
    if (qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER") == 1) {
        EXPECT_EQ(importWith(-1, true), oneByOne);
    }
}

TEST_F(KitImport, CurrentCompetenceIsNotInformedWithoutAControlRow) {
    // A new TempDatabase has an S_CTR row that gives 202612.
    EXPECT_EQ(zem::KitImport::currentCompetence(db.session()), QStringLiteral("202612"));
    fb::Query &q = db.session().query();
    // With no S_CTR row left, the result is the same text that RefusalsChangeNothing shows the
    // import refusing.
    q.setSql(QStringLiteral("DELETE FROM S_CTR"));
    q.exec();
    q.close();
    EXPECT_EQ(zem::KitImport::currentCompetence(db.session()), QStringLiteral("nao informado"));
}

TEST_F(KitImport, FileNamesMatchWithoutRegardToCase) {
    const QString folder = writeKit(baseKit());
    const QDir d(folder);
    // Every file is renamed to lower case, and the import must still find all six.
    for (const QString &name : d.entryList(QDir::Files))
        QFile::rename(d.filePath(name), d.filePath(name.toLower()));
    const auto r = import(folder);
    ASSERT_EQ(r.outcome, zem::Outcome::Done) << r.message.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM S_PA")), QStringList{QStringLiteral("2")});
}

// A failure half way leaves the previous kit, and no later commit can make
// the half-done import durable.
TEST_F(KitImport, FailingImportLeavesThePreviousKit) {
    importOk(baseKit());
    const QStringList before = snapshot(db.session());

    struct Case {
        const char *what;
        std::function<void(const QString &folder)> damage;
        const char *message; // part of the message
    } cases[] = {
        {"a value longer than its column",
         [](const QString &f) { // CADMUN.CONDIC is CHAR(2)
             auto layout = zem::test::cadmunLayout();
             // layout[3] is CONDIC. Widening it to 3 in the file lets XYZ reach the database
             // column.
             layout[3].length = 3;
             DbfWriter w(QDir(f).filePath(QStringLiteral("CADMUN.DBF")), layout);
             w.addNamed(
                 {{"CODUF", "41"}, {"CODMUNIC", "0690"}, {"NOME", "CURITIBA"}, {"CONDIC", "XYZ"}});
         },
         "truncation"},
        {"a file shorter than its header",
         [](const QString &f) {
             const QString p = QDir(f).filePath(QStringLiteral("S_CID.DBF"));
             // Removing 20 bytes leaves the file shorter than its header says.
             QFile::resize(p, QFileInfo(p).size() - 20);
         },
         "incompleto"},
        {"an empty procedure file",
         [](const QString &f) {
             // The writer is created and dropped without rows, leaving a procedure file with zero
             // records; asking for record 1 of it fails.
             DbfWriter w(QDir(f).filePath(QStringLiteral("S_PA.DBF")), zem::test::paLayout());
         },
         "número de reg.inválido 1"},
    };
    int i = 0;
    for (const Case &c : cases) {
        // Every table would change if the import went through.
        Kit k = baseKit();
        // Each table gets a change: a new procedure, code, CID and municipality, and a replaced
        // CID and CBO in the first links.
        k.pa.append(procedure("030101005", "202403"));
        k.cdn.append(Row{{"CDN_TB", "45"}, {"CDN_IT", "1"}, {"CDN_DSCR", "ATENCAO BASICA"}});
        k.pacid[0].append(Row::value_type("PACID_CID", "B00"));
        k.pacbo[0].append(Row::value_type("PACBO_CBO", "999999"));
        k.cid.append(Row{{"CD_COD", "B01"}, {"CD_DESCR", "VARICELA"}});
        k.cadmun.append(Row{{"CODUF", "41"}, {"CODMUNIC", "0690"}, {"NOME", "CURITIBA"}});
        const QString folder = writeKit(k, QStringLiteral("bad%1").arg(i++));
        c.damage(folder);
        const auto r = import(folder);
        // Failed rather than Refused, because these errors arise while the import runs. The
        // message is matched without regard to case.
        EXPECT_EQ(r.outcome, zem::Outcome::Failed) << c.what;
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.message), Qt::CaseInsensitive))
            << c.what << ": " << r.message.toStdString();
        // A commit on the same session and a fresh connection must both still see the previous
        // kit. So the import's own changes are undone rather than left pending.
        db.session().commit(); // another screen's commit
        auto other = db.openAnother();
        EXPECT_EQ(snapshot(*other), before) << c.what;
        EXPECT_EQ(snapshot(db.session()), before) << c.what;
    }
}

TEST_F(KitImport, PendingWorkOfAnotherScreenSurvivesAFailedImport) {
    fb::Query &q = db.session().query();
    // An update left uncommitted on the shared session before the import.
    q.setSql(QStringLiteral("UPDATE S_CTR SET CTR_NOME = :n"));
    q.bind(0, QStringLiteral("SECRETARIA"));
    q.exec();
    q.close();
    const QString folder = writeKit(baseKit());
    // Cutting CADMUN.DBF to 10 bytes, inside its 32-byte header, makes the import fail.
    QFile::resize(QDir(folder).filePath(QStringLiteral("CADMUN.DBF")), 10);
    EXPECT_EQ(import(folder).outcome, zem::Outcome::Failed);
    auto other = db.openAnother();
    // A second connection sees SECRETARIA only once it is committed. So the failed import must not
    // undo the update that was pending before it.
    EXPECT_EQ(zem::test::rowsOf(*other, QStringLiteral("SELECT CTR_NOME FROM S_CTR")),
              QStringList{QStringLiteral("SECRETARIA")});
}

TEST_F(KitImport, ProgressCoversEveryFileAndEndsAtTheKitTotal) {
    Kit k = baseKit();
    // Seven more CIDs, C00 to C06, make the CID file 8 records.
    for (int i = 0; i < 7; ++i)
        k.cid.append(Row{{"CD_COD", QByteArray("C0") + QByteArray::number(i)}, {"CD_DESCR", "X"}});
    zem::KitImport kit(db.session());
    std::vector<KitProgress> seen;
    // Collects every progress report; 3 is the step, in records, between reports.
    kit.setProgress([&](const KitProgress &p) { seen.push_back(p); }, 3);
    const QString folder = writeKit(k);
    const quint64 total = kit.Ler_total_de_linhas_geral(folder);
    // 2 procedures, 2 codes, 1 PACID, 1 PACBO, 8 CIDs and 1 municipality: 15.
    EXPECT_EQ(total, 2u + 2 + 1 + 1 + 8 + 1);
    ASSERT_EQ(kit.run(folder, QStringLiteral("202612")).outcome, zem::Outcome::Done);

    QStringList tables;
    // Collapses consecutive reports of one table to give the order in which files are processed.
    // Every report must carry the kit total and a position within its file.
    for (const KitProgress &p : seen) {
        if (tables.isEmpty() || tables.last() != p.table)
            tables << p.table;
        EXPECT_EQ(p.kitRecords, total);
        EXPECT_LE(p.fileRead, p.fileRecords);
    }
    EXPECT_EQ(tables,
              (QStringList{QStringLiteral("Procedimentos"), QStringLiteral("Procedimento x CBO"),
                           QStringLiteral("Descrição - CDN"), QStringLiteral("Procedimento x CID."),
                           QStringLiteral("Cadastro de Municipios"),
                           QStringLiteral("CADASTRO DE CIDs")}));
    // The CID file (8 records, step 3) reports at 3, 6 and its last record.
    std::vector<quint32> cidSteps;
    for (const KitProgress &p : seen)
        if (p.table == QStringLiteral("CADASTRO DE CIDs"))
            cidSteps.push_back(p.fileRead);
    // 0 at the start, 3 and 6 by the step, then 8 for the last record, reported twice.
    EXPECT_EQ(cidSteps, (std::vector<quint32>{0, 3, 6, 8, 8}));
    EXPECT_EQ(seen.back().kitRead, total);
    // The last report names the last CID written, C06, padded to the four-character key.
    EXPECT_EQ(seen.back().key, QStringLiteral("C06 "));
}

} // namespace
