// Kinds whose lines cannot be duplicates skip the staging table: what
// decides it, and that S_PRD ends the same either way.
#include "import/key_filter.h"
#include "import/remittance_file.h"
#include "import/remittance_survey.h"
#include "import_fixture.h"
#include <QFile>

using namespace zem;
using namespace zem::test;

namespace {

const QString kSuccess =
    QStringLiteral("Atenção! Importação foi, feita com sucesso!\rPor favor, execute a rotina de "
                   "CONSISTENCIA");

using Kinds = std::vector<BulletinKind>;
// Short names for the two kinds used in the expected lists of directly written kinds.
constexpr BulletinKind ZEM = BulletinKind::Consolidated;
constexpr BulletinKind ZEI = BulletinKind::Individualised;

} // namespace

using DirectWrite = ImportFixture;

// insert answers whether the key was reported as already present: 200000 distinct keys in a
// default filter must give no false "seen", and every 997th key inserted again must answer "seen".
TEST(KeyFilter, NeverForgetsAKeyAndRarelyImaginesOne) {
    KeyFilter full;
    int imagined = 0;
    for (int i = 0; i < 200000; ++i)
        imagined += full.insert(QByteArray::number(i) + "|KEY") ? 1 : 0;
    EXPECT_EQ(imagined, 0);
    for (int i = 0; i < 200000; i += 997)
        EXPECT_TRUE(full.insert(QByteArray::number(i) + "|KEY")) << i;

    // A filter far too small for its keys answers "seen" too often, which
    // only costs speed; it still never answers "not seen" for a key it has.
    KeyFilter tiny(6);
    for (int i = 0; i < 1000; ++i)
        tiny.insert(QByteArray::number(i));
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(tiny.insert(QByteArray::number(i))) << i;
}

TEST_F(DirectWrite, OnlyKindsThatCannotHoldDuplicatesGoStraightToProduction) {
    // Its competence 202312 lies outside the remittance's 202405 window; the last case expects it
    // to keep both kinds off the direct path.
    RemittanceLine outside = consolidated("009", "01");
    outside.cmp = "202312";
    struct Case {
        const char *what;
        QString stored; // S_PRD row inserted before the import, if any
        std::vector<RemittanceLine> lines;
        // Kinds that the import is expected to write straight to S_PRD, skipping S_PRD_TEMP.
        Kinds direct;
    } cases[] = {
        {"clean file, empty production",
         {},
         {consolidated("001", "01"), individualised("001", "01")},
         {ZEM, ZEI}},
        {"a consolidated key repeated",
         {},
         {consolidated("001", "01"), consolidated("001", "01", "2"), individualised("001", "01")},
         {ZEI}},
        {"production of the same unit and competence, other sheet",
         QStringLiteral(
             "INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH, PRD_SEQ) "
             "VALUES ('ZEI', '1234560', '202405', '100000000000007', '225125', '999', '01')"),
         {consolidated("001", "01"), individualised("001", "01")},
         {ZEM, ZEI}},
        {"production holding one of the individualised keys",
         QStringLiteral(
             "INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH, PRD_SEQ) "
             "VALUES ('ZEI', '1234560', '202405', '100000000000007', '225125', '001', '01')"),
         {consolidated("001", "01"), individualised("001", "01"), individualised("002", "01")},
         {ZEM}},
        {"production of the same sheet, another line",
         QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ) "
                        "VALUES ('ZEM', '1234560', '202405', '001', '02')"),
         {consolidated("001", "01"), consolidated("002", "01"), individualised("001", "01")},
         {ZEM, ZEI}},
        {"production of another unit only",
         QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ) "
                        "VALUES ('ZEM', '7654321', '202405', '001', '01')"),
         {consolidated("001", "01"), individualised("001", "01")},
         {ZEM, ZEI}},
        {"a line outside the competence window",
         {},
         {consolidated("001", "01"), individualised("001", "01"), outside},
         {}},
    };
    // A repeated consolidated key removes only ZEM from the direct path. A stored ZEI row that
    // differs only in sheet (999) does not block ZEI, but a stored row equal to one of the file's
    // ZEI keys does. A stored ZEM row on the same sheet with another line, or for another unit,
    // blocks nothing. A line outside the window blocks both kinds.
    for (const Case &c : cases) {
        SetUp();
        if (!c.stored.isEmpty())
            exec(c.stored);
        // Totals are rebuilt after the hand-inserted row and committed, so the import starts from
        // consistent totals that expectTotalsMatchCount can check afterwards.
        rebuildProductionTotals(session());
        session().commit();
        const ImportResult r = importBytes(remittance("202405", c.lines));
        EXPECT_EQ(r.direct, c.direct) << c.what;
        // Whichever path each kind took, the import leaves no transaction open.
        EXPECT_FALSE(session().inTransaction()) << c.what;
        // Labels the failures raised inside expectTotalsMatchCount with the case.
        SCOPED_TRACE(c.what);
        expectTotalsMatchCount(session());
    }
}

TEST_F(DirectWrite, EitherPathStoresTheSameRows) {
    // A patient line with name, birth date and ethnicity filled in, so both paths must carry those
    // columns.
    RemittanceLine patient = individualised("002", "01");
    patient.nmpac = "MARIA DA SILVA";
    patient.dtnasc = "19800229";
    patient.etnia = "X123";
    QByteArray shortLine = lineRecord(consolidated("003", "07", "4"));
    shortLine.truncate(100); // ends inside the authorisation number; no kind letter: 'ZEI'
    std::vector<transmission::LineValues> lines;
    // A trailing CRLF is chopped before readLine when the record has one; the truncated record has
    // none, so nothing is chopped from it.
    for (const QByteArray &record :
         {lineRecord(consolidated("001", "01", "3")), lineRecord(patient), shortLine})
        lines.push_back(transmission::readLine(
            QByteArrayView(record).chopped(record.endsWith("\r\n") ? 2 : 0)));
    const QString all = QStringLiteral("SELECT * FROM S_PRD ORDER BY PRD_ORG, PRD_FLH");

    // With both kinds marked direct, stage writes into S_PRD: finish reports 0, staging stays
    // empty, and there are three production rows.
    StagingWriter direct(session(), QStringLiteral("202405"));
    direct.writeDirect(ZEM);
    direct.writeDirect(ZEI);
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(direct.stage(lines[i], qint64(i + 1)));
    EXPECT_EQ(direct.finish(), 0);
    EXPECT_TRUE(staged().isEmpty());
    const QStringList directRows = rows(all);
    EXPECT_EQ(directRows.size(), 3);
    expectTotalsMatchCount(session());
    // Rolling back removes the direct rows, so the staging path starts from the same state.
    session().rollback();

    // Without writeDirect the same lines go to S_PRD_TEMP; moveKind for each kind must then give
    // rows equal to directRows and empty staging.
    StagingWriter staging(session(), QStringLiteral("202405"));
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(staging.stage(lines[i], qint64(i + 1)));
    EXPECT_EQ(staging.finish(), 0);
    EXPECT_EQ(staged().size(), 3);
    moveKind(session(), ZEM);
    moveKind(session(), ZEI);
    EXPECT_EQ(rows(all), directRows);
    expectTotalsMatchCount(session());
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(DirectWrite, AFileThatChangesBetweenTheReadingsIsRefusedWhole) {
    std::vector<RemittanceLine> lines;
    for (int i = 1; i <= 600; ++i)
        lines.push_back(consolidated(QByteArray::number(i / 20 + 1).rightJustified(3, '0'),
                                     QByteArray::number(i % 20 + 1).rightJustified(2, '0')));
    const QByteArray bytes = remittance("202405", lines);
    ImportHooks hooks;
    // The progress hook acts once, at done == 1, and rewrites the file on disk while the import is
    // still reading it.
    hooks.progress = [&](qint64 done, qint64) {
        if (done != 1)
            return;
        // Another program rewrites line 500 while the second reading runs.
        QFile f(remittancePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The offset skips the header through its CRLF, then 499 records of 155 bytes plus CRLF,
        // to reach the 500th line; six bytes are overwritten 86 bytes into it.
        const qint64 record = bytes.indexOf("\r\n") + 2 + 499 * (155 + 2);
        ASSERT_TRUE(f.seek(record + 86));
        f.write("000009");
    };
    const ImportResult r = importBytes(bytes, hooks);
    // The change is caught: the import fails, shows only the read error, and stores nothing in
    // either table, not even the lines before the changed one.
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_FALSE(session().inTransaction());
    EXPECT_EQ(prompter_.messages(), std::vector<QString>{QStringLiteral("Erro ao ler o arquivo!")});
    EXPECT_TRUE(production().isEmpty());
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(DirectWrite, WithTooManyUnitsToLookUpEveryStoredKeyOfTheKindIsLookedFor) {
    // One sheet and line under three different units, so the keys differ only in the unit.
    const QByteArray file = remittance("202405", {withUid(consolidated("001", "01"), "1000001"),
                                                  withUid(consolidated("001", "01"), "1000002"),
                                                  withUid(consolidated("001", "01"), "1000003")});
    writeFile(remittancePath(), file);
    // Reopens the file on each call, reads past the header, surveys the lines and returns whether
    // ZEM may be written directly.
    auto directZem = [&] {
        RemittanceFile f(remittancePath());
        QByteArray header;
        EXPECT_TRUE(f.open() && f.next(&header));
        // With three distinct units and 2 as the last argument, the survey reports manyUnits for
        // ZEM, so the choice has to search the stored keys of that kind.
        const RemittanceSurvey s = surveyLines(f, "202401", "202405", 2);
        EXPECT_TRUE(s.of(ZEM).manyUnits);
        // Indexed by kind, as the return below reads it.
        std::array<bool, 2> direct{};
        EXPECT_TRUE(chooseDirectKinds(session(), f, s, f.fingerprint(), &direct));
        return direct[size_t(ZEM)];
    };
    auto store = [&](const char *org, const char *uid) {
        exec(QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ) "
                            "VALUES ('%1', '%2', '202405', '001', '01')")
                 .arg(QLatin1String(org), QLatin1String(uid)));
    };
    // With production empty, ZEM may be written directly.
    EXPECT_TRUE(directZem());
    store("ZEI", "1000002"); // the other kind
    EXPECT_TRUE(directZem());
    store("ZEM", "9999999"); // another establishment
    EXPECT_TRUE(directZem());
    store("ZEM", "1000002"); // one of the file's keys
    // Only a stored ZEM row equal to one of the file's keys takes ZEM off the direct path.
    EXPECT_FALSE(directZem());
    // The inserted rows were never committed; rolling back discards them.
    session().rollback();
}

// The lines are written many to a statement: whatever the size of the
// statements (one line each, a boundary inside the file, all at once) both
// paths end with the same rows, values kept byte for byte.
TEST_F(DirectWrite, BatchesOfAnySizeStoreTheRowsALineAtATimeWould) {
    std::vector<RemittanceLine> fixture;
    // Odd i are consolidated on sheet 001 and even i are individualised on sheet 002, each on line
    // i, so both kinds appear between batch boundaries.
    for (int i = 1; i <= 7; ++i) {
        RemittanceLine line =
            i % 2 ? consolidated("001", QByteArray::number(i).rightJustified(2, '0'))
                  : individualised("002", QByteArray::number(i).rightJustified(2, '0'));
        line.nmpac = i == 3 ? QByteArray("JOS\xc9 DA CONCEI\xc7\xc3O") : QByteArray("ANA");
        line.caten = i == 4 ? QByteArray("") : QByteArray("01");
        fixture.push_back(line);
    }
    fixture.push_back(fixture[2]); // a repeated key: staged, marked
    std::vector<transmission::LineValues> lines;
    std::vector<QByteArray> records;
    for (const RemittanceLine &l : fixture)
        records.push_back(lineRecord(l));
    for (const QByteArray &record : records)
        lines.push_back(transmission::readLine(
            QByteArrayView(record).chopped(record.endsWith("\r\n") ? 2 : 0)));
    const QString stagedRows =
        QStringLiteral("SELECT * FROM S_PRD_TEMP ORDER BY PRD_ORG, PRD_FLH, PRD_SEQ, LINHA_TXT");
    const QString productionRows = QStringLiteral("SELECT * FROM S_PRD ORDER BY PRD_ORG, PRD_SEQ");

    // Writes every line with batchRows rows per statement, returns the rows of the target table,
    // then rolls back so each call starts from the same state.
    auto write = [&](int batchRows, bool direct) {
        StagingWriter writer(session(), QStringLiteral("202405"));
        writer.setBatchRows(batchRows);
        if (direct) {
            writer.writeDirect(ZEM);
            writer.writeDirect(ZEI);
        }
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(writer.stage(lines[i], qint64(i + 1)));
        EXPECT_EQ(writer.finish(), 0);
        expectTotalsMatchCount(session());
        const QStringList out = rows(direct ? productionRows : stagedRows);
        session().rollback();
        return out;
    };
    for (bool direct : {false, true}) {
        const QStringList one = write(0, direct); // a statement per line
        // All eight lines, including the repeated one, become rows on both paths.
        EXPECT_EQ(one.size(), 8) << direct;
        EXPECT_TRUE(one.filter(QStringLiteral("|JOS\u00c9 DA CONCEI\u00c7\u00c3O")).size() == 2)
            << direct;
        for (int batchRows : {1, 3, 1000})
            EXPECT_EQ(write(batchRows, direct), one) << direct << ' ' << batchRows;
    }
}
