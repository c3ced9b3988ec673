// Every kind of write of S_PRD, one after the other on one database: after
// each, the totals the writer keeps equal a count of the lines.
#include "core/production_writer.h"
#include "entry/sheet_store.h"
#include "export/consistency_run.h"
#include "export_kit.h"
#include "import/duplicate_review.h"
#include "import/remittance_import.h"
#include "import/remittance_writer.h"
#include "support/patient_line.h"
#include "support/production_fixture.h"
#include "support/test_db.h"
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

namespace {

// The establishment and movement that every line, remittance and sheet below belongs to; kMovement
// is also the movement handed to each save, import and consistency pass.
const QString kEstablishment = QStringLiteral("1234560");
const QString kMovement = QStringLiteral("202405");

// A consolidated line of sheet `sheet`; a null procedure makes it blank.
ConsolidatedItem consolidatedLine(const char *sheet, const char *seq, const char *procedureFlag,
                                  const char *competence = "202405") {
    // Every flag starts as "0". A null procedureFlag leaves the procedure empty and its flag "0",
    // and saving such a line removes it: the "a line deleted" step takes the count from 2 to 1.
    ConsolidatedItem it;
    it.sheet = QString::fromLatin1(sheet);
    it.establishment = kEstablishment;
    it.competence = QString::fromLatin1(competence);
    it.seq = QString::fromLatin1(seq);
    it.procedure = procedureFlag ? QStringLiteral("0301010072") : QString();
    it.cbo = QStringLiteral("225125");
    it.age = QStringLiteral("30");
    it.quantity = QStringLiteral("2");
    it.procedureFlag = QString::fromLatin1(procedureFlag ? procedureFlag : "0");
    it.cboFlag = it.ageFlag = it.quantityFlag = it.generalFlag = QStringLiteral("0");
    return it;
}

// Uses the same null convention as consolidatedLine: a null cidFlag empties the procedure. In the
// re-save step, a blank 02 among 01 and the new 03 keeps the count at 3 (one consolidated plus two
// individualised).
IndividualisedItem individualisedLine(const char *seq, const char *cidFlag) {
    IndividualisedItem it =
        patientLine({kEstablishment, kMovement, QStringLiteral("007"),
                     QStringLiteral("100000000000007"), QStringLiteral("225125")},
                    QString::fromLatin1(seq));
    it.attendanceDate = QStringLiteral("20240510");
    it.birthDate = QStringLiteral("19800101");
    it.sex = QStringLiteral("F");
    it.municipality = QStringLiteral("355030");
    it.procedure = cidFlag ? QStringLiteral("0301010072") : QString();
    it.cidFlag = QString::fromLatin1(cidFlag ? cidFlag : "0");
    it.name = QStringLiteral("MARIA");
    it.age = QStringLiteral("44");
    it.raceColour = QStringLiteral("01");
    return it;
}

// Only sheet, sequence and quantity are set; the quantity defaults to "1". Two lines with the same
// sheet and sequence share a key, which the duplicate review step relies on.
RemittanceLine remitted(const char *sheet, const char *seq, const char *quantity = "1") {
    RemittanceLine line;
    line.flh = sheet;
    line.seq = seq;
    line.qt = quantity;
    return line;
}

// Consolidated sheet 001 of the establishment, May 2024.
SheetScope consolidatedSheetOne() {
    return {.origin = QStringLiteral("ZEM"),
            .establishment = QStringLiteral("1234560"),
            .competence = QStringLiteral("202405"),
            .sheet = QStringLiteral("001"),
            .individualised = false,
            .professionalNhi = {},
            .cbo = {}};
}

} // namespace

TEST(ProductionWriter, TotalsFollowEveryKindOfWrite) {
    ExportKitDatabase db(kMovement);
    Session &s = db.session();
    SheetStore store(s);
    QTemporaryDir dir;
    // Each import overwrites the same REMESSA.MAI in the temporary folder before reading it, so
    // only the lines of the current step are imported.
    auto import = [&](const std::vector<RemittanceLine> &lines) {
        const QString path = dir.filePath(QStringLiteral("REMESSA.MAI"));
        writeFile(path, remittance("202405", lines));
        return importRemittance(s, path, kMovement);
    };

    // linesAfter is the production count after all steps up to this one, since they share one
    // database: 1, 2, 2, 1, 3, 3, then 4 with the old-competence sheet, 7 after three remitted
    // lines, 9 when the review keeps two of three, 8 once the consistency purges the 202312 sheet,
    // 6 when sheet 002's two lines go, and 0 after emptying. Reordering steps changes these
    // numbers.
    const struct Step {
        const char *what;
        std::function<void()> write;
        qint64 linesAfter;
    } steps[] = {
        {"a clear line inserted",
         [&] { store.saveSheet({consolidatedLine("001", "01", "0")}, kMovement); }, 1},
        {"a line with errors inserted",
         [&] { store.saveSheet({consolidatedLine("001", "02", "1")}, kMovement); }, 2},
        {"a line's flags changed",
         [&] { store.saveSheet({consolidatedLine("001", "01", "4")}, kMovement); }, 2},
        {"a line deleted",
         [&] { store.saveSheet({consolidatedLine("001", "02", nullptr)}, kMovement); }, 1},
        {"an individualised sheet saved",
         [&] {
             // An individualised sheet of two lines alongside the one consolidated line takes the
             // count from 1 to 3.
             store.saveSheet({individualisedLine("01", "0"), individualisedLine("02", "1")},
                             kMovement);
         },
         3},
        {"the sheet saved again, replacing its lines",
         [&] {
             store.saveSheet({individualisedLine("01", "2"), individualisedLine("02", nullptr),
                              individualisedLine("03", "0")},
                             kMovement);
         },
         3},
        {"a sheet of a competence past the window",
         [&] { store.saveSheet({consolidatedLine("009", "01", "0", "202312")}, kMovement); }, 4},
        {"a remittance written straight into the production",
         [&] {
             import({remitted("002", "01"), remitted("002", "02"), individualised("008", "01")});
         },
         7},
        {"a remittance with a repeated key, saved by the review",
         [&] {
             import({remitted("003", "01"), remitted("003", "01", "2"), remitted("003", "02")});
             // The import leaves the repeated key to the review; after it, the count rises by two,
             // not three (7 to 9).
             saveNonDuplicates(s);
         },
         9},
        {"a consistency pass, purging the old sheet", [&] { judgeProduction(s, kMovement); }, 8},
        {"a whole sheet deleted",
         [&] {
             // Removes both lines that the first remittance put in sheet 002, taking the count
             // from 8 to 6.
             store.deleteSheet(QStringLiteral("ZEM"),
                               {kEstablishment, kMovement, QStringLiteral("002")});
         },
         6},
        {"the export's emptying",
         [&] { ProductionWriter(s).emptyProduction(QStringLiteral("202401")); }, 0},
    };
    // A step may leave a transaction open. Committing it first means the count and the totals are
    // checked against what was written, and the next step starts from there.
    for (const Step &step : steps) {
        // Names the step in any failure, since the expected counts are cumulative.
        SCOPED_TRACE(step.what);
        step.write();
        if (s.inTransaction())
            s.commit();
        EXPECT_EQ(productionCount(s), step.linesAfter);
        expectTotalsMatchCount(s);
    }
}

// The consistency's rewrites are written many to a statement: whatever the
// size of the statements, the lines end with the flags and ages given, a
// line deleted meanwhile stays deleted, and the totals follow the flags
// each update replaced.
TEST(ProductionWriter, FlagRewritesInBatchesOfAnySizeEndAlike) {
    TempDatabase db;
    Session &s = db.session();
    std::vector<ProductionRow> rows;
    for (int i = 0; i < 7; ++i) {
        ProductionRow r = i % 2 ? individualisedRow() : ProductionRow{};
        // Two-digit, zero-padded sequence: i = 0 gives "01" and i = 6 gives "07".
        r.seq = QStringLiteral("%1").arg(i + 1, 2, 10, QChar(u'0'));
        if (i == 1)
            r.setAllFlags(QStringLiteral("0"));
        if (i == 2)
            r.setAllFlags(QStringLiteral("1"));
        rows.push_back(r);
    }
    insertProduction(s, rows);
    // Brings the totals in line with the inserted rows, so that any mismatch later comes from the
    // rewrites.
    rebuildProductionTotals(s);
    s.commit();

    auto rewrite = [&](int batchRows) {
        std::vector<std::pair<QString, QByteArray>> lines; // (origin, key) by line number
        fb::Query q(s.db());
        q.setSql(QStringLiteral("SELECT PRD_ORG, RDB$DB_KEY FROM S_PRD ORDER BY PRD_SEQ"));
        for (q.open(); q.next();)
            lines.emplace_back(q.text(0), q.raw(1));
        q.close();
        ProductionWriter writer(s);
        writer.setBatchRows(batchRows);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::array<QString, ProductionCounts::kFlags> flags;
            flags.fill(QStringLiteral("0"));
            flags[i % flags.size()] = QStringLiteral("E");
            // The age is "04" followed by the index, so i = 1 gives "041". It is passed only for
            // ZEI lines, so consolidated lines keep "000".
            const QString age = QStringLiteral("04%1").arg(i);
            const bool zei = lines[i].first == QLatin1String("ZEI");
            writer.rewriteFlags(lines[i].first, QStringLiteral("1234560"), lines[i].second, flags,
                                zei ? &age : nullptr);
            if (i == 4) { // deleted before its rewrite is written
                ProductionWriter other(s);
                const qint64 before = productionCount(s);
                // Marking sequence 05 of sheet 001 in PRD_PA removes it, which the count check
                // after it confirms.
                EXPECT_TRUE(other.writeSheet("line", consolidatedSheetOne(), kMovement, {"PRD_PA"},
                                             {{QStringLiteral("05"), true, {}}}));
                EXPECT_EQ(productionCount(s), before - 1);
            }
        }
        // Writes whatever the last partial batch still holds; without it, the trailing rewrites
        // would never reach the table.
        writer.flush();
        expectTotalsMatchCount(s);
        const QStringList out =
            rowsOf(s, QStringLiteral("SELECT PRD_SEQ, PRD_IDADE, %1 FROM S_PRD ORDER BY PRD_SEQ")
                          .arg(eachFlag(QStringLiteral("%1"), QStringLiteral(", "))));
        s.rollback();
        return out;
    };
    const QStringList one = rewrite(0); // a statement per line
    EXPECT_EQ(one, (QStringList{
                       QStringLiteral("01|000|E|0|0|0|0|0|0|0"),
                       QStringLiteral("02|041|0|E|0|0|0|0|0|0"),
                       QStringLiteral("03|000|0|0|E|0|0|0|0|0"),
                       QStringLiteral("04|043|0|0|0|E|0|0|0|0"),
                       QStringLiteral("06|045|0|0|0|0|0|E|0|0"),
                       QStringLiteral("07|000|0|0|0|0|0|0|E|0"),
                   }));
    // Batch sizes 1, 3 and 1000 must give the same lines. With 1000, all seven rewrites go out in
    // the one flush.
    for (int batchRows : {1, 3, 1000})
        EXPECT_EQ(rewrite(batchRows), one) << batchRows;
}

namespace {

// The two attachments of the concurrency test: on the engine in this
// process, or both through the private server when the test command
// started one.
enum class Reach { Embedded, Server };

// The embedded reach opens a second attachment in this process. The server reach logs in with the
// test credentials at localhost plus the database folder, and throws if the connection fails, so
// the test errors out rather than running against nothing.
std::unique_ptr<Session> attach(const TempDatabase &db, Reach reach) {
    if (reach == Reach::Embedded)
        return db.openAnother();
    auto s = std::make_unique<Session>(TempDatabase::dbUser(), TempDatabase::dbPassword());
    s->Define_Banco(QStringLiteral("localhost:") + db.folder());
    if (!s->Conecta_Banco())
        throw std::runtime_error("cannot reach the server");
    return s;
}

// Runs the same test once per reach.
class JudgedRewrites : public ::testing::TestWithParam<Reach> {};

} // namespace

// The judgements are written where the walk read each line, only while the
// line holds the record version judged.  Whatever the packing, the lines
// end alike: a line another workstation deleted after the reading stays
// deleted, one it saved keeps what it saved, two lines sharing their
// identity get each its own judgement, a line queued twice ends with its
// first judgement (the second meets a version of this run), and the totals
// follow what each update replaced.
TEST_P(JudgedRewrites, EndAsWrittenLineByLine) {
    // The server variant runs only when ZEMREG_TEST_SERVER is 1; otherwise it is skipped, not
    // failed.
    if (GetParam() == Reach::Server && qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER") != 1)
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    TempDatabase db;
    std::unique_ptr<Session> remote;
    if (GetParam() == Reach::Server) {
        // The database's own embedded attachment is dropped before the server one is made, so in
        // this mode both sessions go through the server.
        db.session().Desconecta_Banco();
        remote = attach(db, Reach::Server);
    }
    Session &s = remote ? *remote : db.session();
    // The second attachment plays the other workstation that changes lines between the reading and
    // the writing.
    const std::unique_ptr<Session> other = attach(db, GetParam());

    // seq, what the run judges (flags in kProductionFlags order), the age
    // for an individualised line.
    struct Line {
        // Each flags string holds one character per flag. The two 07 entries share an identity but
        // get different judgements, and 08 carries an "S".
        const char *seq, *flags;
        bool individualised;
    } lines[] = {
        {"01", "00000000", false}, {"02", "00001000", false}, {"03", "40000010", true},
        {"04", "00000000", true},  {"05", "00001000", false}, {"06", "00000000", false},
        {"07", "00000001", false}, {"07", "10000000", false}, {"08", "0000S000", true},
    };
    // Takes exactly kFlags characters from the text, one per flag; a shorter string would be read
    // past its end.
    auto flagsOf = [](const char *text) {
        std::array<QString, ProductionCounts::kFlags> flags;
        for (size_t f = 0; f < flags.size(); ++f)
            flags[f] = QString(QLatin1Char(text[f]));
        return flags;
    };
    auto rewrite = [&](int batchRows) {
        // Every run starts from an empty production, so each batch size sees the same fresh rows
        // and versions.
        clearProduction(s);
        std::vector<ProductionRow> rows;
        for (const Line &l : lines) {
            ProductionRow r = l.individualised ? individualisedRow() : ProductionRow{};
            r.seq = QString::fromLatin1(l.seq);
            if (QLatin1String(l.seq) == QLatin1String("02"))
                r.setAllFlags(QStringLiteral("0")); // judged clear before
            if (QLatin1String(l.seq) == QLatin1String("06"))
                r.setAllFlags(QStringLiteral("1"));
            rows.push_back(r);
        }
        insertProduction(s, rows);
        rebuildProductionTotals(s);
        s.commit();

        struct Read {
            QString origin;
            QByteArray key;
            qint64 version;
            FlagStates flags;
        };
        std::vector<Read> read;
        fb::Query q(s.db());
        // Besides the key, each line's record version and current flags are read. Ordering by
        // sequence, quantity and then key gives the two 07 lines a fixed position, so read[i]
        // matches lines[i].
        q.setSql(QStringLiteral("SELECT PRD_ORG, RDB$DB_KEY, RDB$RECORD_VERSION, %1 FROM S_PRD "
                                "ORDER BY PRD_SEQ, PRD_QT_P, RDB$DB_KEY")
                     .arg(eachFlag(QStringLiteral("%1"), QStringLiteral(", "))));
        for (q.open(); q.next();) {
            // flagState is given the null test as well as the text, so a null flag is told apart
            // from any stored value.
            Read r{q.text(0), q.raw(1), q.toInt(2), {}};
            for (int f = 0; f < ProductionCounts::kFlags; ++f)
                r.flags[size_t(f)] =
                    flagState(q.isNull(3 + f), q.isNull(3 + f) ? QString() : q.text(3 + f));
            read.push_back(r);
        }
        q.close();
        // One reading per line: nine.
        EXPECT_EQ(read.size(), std::size(lines));

        // Between the reading and the writing, another workstation deletes
        // line 04 and saves line 05 with a quantity of its own.
        ProductionWriter theirs(*other);
        const SheetScope sheet = consolidatedSheetOne();
        const qint64 before = productionCount(*other);
        EXPECT_TRUE(theirs.writeSheet("save", sheet, kMovement, {"PRD_QT_P", "PRD_FLQT"},
                                      {{QStringLiteral("05"), false, {9, QStringLiteral("9")}}}));
        SheetScope individual = sheet;
        individual.origin = QStringLiteral("ZEI");
        individual.sheet = QStringLiteral("7");
        individual.individualised = true;
        individual.professionalNhi = individualisedRow().nhimed.toString();
        individual.cbo = individualisedRow().cbo.toString();
        EXPECT_TRUE(theirs.writeSheet("drop", individual, individualisedRow().mvm.toString(),
                                      {"PRD_PA"}, {{QStringLiteral("04"), true, {}}}));
        EXPECT_EQ(productionCount(*other), before - 1) << "line 05 rewritten, line 04 gone";
        // Committing makes the other workstation's changes the current versions before the run
        // writes.
        other->commit();

        ProductionWriter writer(s);
        writer.setBatchRows(batchRows);
        for (size_t i = 0; i < read.size(); ++i) {
            const QString age = QStringLiteral("%1").arg(40 + i, 3, 10, QChar(u'0'));
            const bool zei = read[i].origin == QLatin1String("ZEI");
            // Passing the version and flags as read makes each rewrite conditional: it lands only
            // while the line still holds that record version.
            writer.rewriteFlags(read[i].origin, QStringLiteral("1234560"), read[i].key,
                                flagsOf(lines[i].flags), zei ? &age : nullptr, read[i].version,
                                read[i].flags);
        }
        // The second line 07 once more, with a judgement queued before.
        writer.rewriteFlags(read[7].origin, QStringLiteral("1234560"), read[7].key,
                            flagsOf("00000000"), nullptr, read[7].version, read[7].flags);
        writer.flush();
        // Seven lines end rewritten: all but 04, which was deleted, and 05, saved by the other
        // workstation. The repeated 07 adds none.
        EXPECT_EQ(writer.rewrittenLines(), qint64(std::size(lines)) - 2);
        s.commit();
        expectTotalsMatchCount(s);
        // Sorting on the flag columns after sequence puts the two 07 lines in a fixed order
        // whatever their keys.
        const QStringList out =
            rowsOf(s, QStringLiteral("SELECT PRD_SEQ, PRD_IDADE, CAST(PRD_QT_P AS INTEGER), %1 "
                                     "FROM S_PRD ORDER BY 1, 4, 5, 6, 7, 8, 9, 10, 11")
                          .arg(eachFlag(QStringLiteral("%1"), QStringLiteral(", "))));
        s.commit();
        return out;
    };
    const QStringList oneByOne = rewrite(0);
    EXPECT_EQ(oneByOne, (QStringList{
                            QStringLiteral("01|000|1|0|0|0|0|0|0|0|0"),
                            QStringLiteral("02|000|1|0|0|0|0|1|0|0|0"),
                            QStringLiteral("03|042|2|4|0|0|0|0|0|1|0"),
                            QStringLiteral("05|000|9|<null>|<null>|<null>|<null>|9|<null>|"
                                           "<null>|<null>"),
                            QStringLiteral("06|000|1|0|0|0|0|0|0|0|0"),
                            QStringLiteral("07|000|1|0|0|0|0|0|0|0|1"),
                            QStringLiteral("07|000|1|1|0|0|0|0|0|0|0"),
                            QStringLiteral("08|048|2|0|0|0|0|S|0|0|0"),
                        }));
    // Every packing, including -1, must end with exactly the lines written one by one.
    for (int batchRows : {-1, 1, 3})
        EXPECT_EQ(rewrite(batchRows), oneByOne) << batchRows;
}

// Names the instances Embedded and Server in test output.
INSTANTIATE_TEST_SUITE_P(Reaches, JudgedRewrites, ::testing::Values(Reach::Embedded, Reach::Server),
                         [](const auto &info) {
                             return info.param == Reach::Embedded ? std::string("Embedded")
                                                                  : std::string("Server");
                         });
