// Every kind of write of S_PRD, one after the other on one database: after
// each, the totals the writer keeps equal a count of the lines.
#include "core/production_table.h"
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

const QString kEstablishment = QStringLiteral("1234560");
const QString kMovement = QStringLiteral("202405");

// A consolidated line of sheet `sheet`; a null procedure makes it blank.
ConsolidatedItem consolidatedLine(const char *sheet, const char *seq, const char *procedureFlag,
                                  const char *competence = "202405") {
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

RemittanceLine remitted(const char *sheet, const char *seq, const char *quantity = "1") {
    RemittanceLine line;
    line.flh = sheet;
    line.seq = seq;
    line.qt = quantity;
    return line;
}

} // namespace

TEST(ProductionWriter, TotalsFollowEveryKindOfWrite) {
    ExportKitDatabase db(kMovement);
    Session &s = db.session();
    SheetStore store(s);
    QTemporaryDir dir;
    auto import = [&](const std::vector<RemittanceLine> &lines) {
        const QString path = dir.filePath(QStringLiteral("REMESSA.MAI"));
        writeFile(path, remittance("202405", lines));
        return importRemittance(s, path, kMovement);
    };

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
         [&] { store.Grava_Item_ZEM(consolidatedLine("001", "01", "4"), kMovement); }, 2},
        {"a line deleted",
         [&] { store.Grava_Item_ZEM(consolidatedLine("001", "02", nullptr), kMovement); }, 1},
        {"an individualised sheet saved",
         [&] {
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
             saveNonDuplicates(s);
         },
         9},
        {"a consistency pass, purging the old sheet", [&] { judgeProduction(s, kMovement); }, 8},
        {"a whole sheet deleted",
         [&] {
             store.deleteSheet(QStringLiteral("ZEM"),
                               {kEstablishment, kMovement, QStringLiteral("002")});
         },
         6},
        {"the export's emptying",
         [&] { ProductionWriter(s).emptyProduction(QStringLiteral("202401")); }, 0},
    };
    for (const Step &step : steps) {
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
        r.seq = QStringLiteral("%1").arg(i + 1, 2, 10, QChar(u'0'));
        if (i == 1)
            r.setAllFlags(QStringLiteral("0"));
        if (i == 2)
            r.setAllFlags(QStringLiteral("1"));
        rows.push_back(r);
    }
    insertProduction(s, rows);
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
            const QString age = QStringLiteral("04%1").arg(i);
            const bool zei = lines[i].first == QLatin1String("ZEI");
            writer.rewriteFlags(lines[i].first, QStringLiteral("1234560"), lines[i].second, flags,
                                zei ? &age : nullptr);
            if (i == 4) { // deleted before its rewrite is written
                ProductionWriter other(s);
                SheetScope sheet;
                sheet.origin = QStringLiteral("ZEM");
                sheet.establishment = QStringLiteral("1234560");
                sheet.competence = QStringLiteral("202405");
                sheet.sheet = QStringLiteral("001");
                other.changeSheet(sheet, [&] {
                    ProductionStatement &del =
                        other.deleteStatement("line", {"PRD_FLH", "PRD_SEQ"});
                    del.bind("PRD_FLH", QStringLiteral("001"));
                    del.bind("PRD_SEQ", QStringLiteral("05"));
                    EXPECT_EQ(del.exec(), 1);
                });
            }
        }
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
    for (int batchRows : {1, 3, 1000})
        EXPECT_EQ(rewrite(batchRows), one) << batchRows;
}
