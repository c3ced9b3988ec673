/*
 * Checks readMonthOverview against small months written straight into a temporary database: line,
 * sheet, error and unjudged counts per kind, per-flag line counts, staged duplicates, the largest
 * establishments, the kit version and the last backup. Each case builds rows with zemLine or
 * zeiLine, inserts them through the fixture, may stage raw import lines, then reads the overview
 * and compares it through same and show. Further tests check that stale stored totals cannot
 * invent a month, and that a read leaves the change rows untouched yet agrees with
 * countMonthOverview. The last ones check how kitCompetence and nextStep turn kit text and month
 * state into a competence and one line of advice.
 */
#include "core/backup_stamp.h"
#include "core/month_overview.h"
#include "support/production_fixture.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;
using test::ProductionRow;

namespace {

// A consolidated line of establishment uid, sheet flh, line seq, every
// flag "0" unless the flags text says otherwise: eight characters in
// column order, "-" for a null flag.
ProductionRow zemLine(const char *uid, const char *flh, const char *seq,
                      const char *flags = "00000000") {
    ProductionRow r;
    r.uid = QString::fromLatin1(uid);
    r.flh = QString::fromLatin1(flh);
    r.seq = QString::fromLatin1(seq);
    // A '-' gives a null QVariant, which stores NULL; any other character becomes one-character
    // text, so "0-001000" yields a null second flag and "1" in the fifth. The flags text must hold
    // at least eight characters.
    for (int f = 0; f < 8; ++f)
        r.flags[f] = flags[f] == '-' ? QVariant() : QVariant(QString(QLatin1Char(flags[f])));
    return r;
}

// An individualised line of professional nhimed with occupation cbo.
ProductionRow zeiLine(const char *uid, const char *nhimed, const char *cbo, const char *flh,
                      const char *seq, const char *flags = "00000000") {
    // The consolidated line is built first and only its organisation and professional fields are
    // then overridden, so both helpers parse flags the same way.
    ProductionRow r = zemLine(uid, flh, seq, flags);
    r.org = QStringLiteral("ZEI");
    r.nhimed = QString::fromLatin1(nhimed);
    r.cbo = QString::fromLatin1(cbo);
    return r;
}

// One raw line for S_PRD_TEMP: line goes to LINHA_TXT, and stage fixes every other column.
struct Staged {
    const char *dup; // LINHA_DUP
    int line;
};

// Every staged line lands in the same establishment, competence 202405, sheet 001 and sequence 01,
// so only the text and duplicate mark differ; one commit follows all inserts, also when the list
// is empty.
void stage(Session &s, const std::vector<Staged> &lines) {
    for (const Staged &l : lines)
        s.run(QStringLiteral("INSERT INTO S_PRD_TEMP (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, "
                             "LINHA_TXT, LINHA_DUP) VALUES ('ZEM', '1234560', '202405', '001', "
                             "'01', :l, :d)"),
              {l.line, QString::fromLatin1(l.dup)});
    s.commit();
}

// lines, sheets, errors, unjudged
using K = MonthOverview::Kind;
// Compares the four counts field by field, the only figures the cases fix.
bool same(const K &a, const K &b) {
    return a.lines == b.lines && a.sheets == b.sheets && a.errorLines == b.errorLines &&
           a.unjudged == b.unjudged;
}
// Spells the four counts out so a failed comparison shows the figures actually read.
std::string show(const K &k) {
    return "lines " + std::to_string(k.lines) + " sheets " + std::to_string(k.sheets) + " errors " +
           std::to_string(k.errorLines) + " unjudged " + std::to_string(k.unjudged);
}

} // namespace

TEST(MonthOverview, FiguresOfHandMadeMonths) {
    const struct Case {
        const char *name;
        std::vector<ProductionRow> rows;
        std::vector<Staged> staged;
        // In the error-flags case the consolidated lines give 4 lines on 1 sheet: 01 errs on FLPA,
        // 02 has only the age flag and stays clear, 03 is all null and is the 1 unjudged line, 04
        // errs on FLQT despite its null FLCBO, hence 2 errors.
        K consolidated, individualised;
        std::array<qint64, 8> flags; // FLPA FLCBO FLCA FLIDA FLQT FLER FLMUN FLCID
        // stagedDuplicates counts staged lines marked S: the staged case has three lines, two of
        // them marked S.
        qint64 stagedLines, stagedDuplicates;
    } cases[] = {
        {"empty month", {}, {}, K{}, K{}, {}, 0, 0},
        {"consolidated only, two sheets",
         {zemLine("1234560", "001", "01"), zemLine("1234560", "001", "02"),
          zemLine("1234560", "002", "01")},
         {},
         K{3, 2, 0, 0},
         K{},
         {},
         0,
         0},
        // Two professionals may both number a sheet 001; one professional
        // with two occupations keeps two sheets.
        {"individualised only, sheets by professional and occupation",
         {zeiLine("1234560", "111", "225125", "001", "01"),
          zeiLine("1234560", "111", "225125", "001", "02"),
          zeiLine("1234560", "222", "225125", "001", "01"),
          zeiLine("1234560", "111", "223505", "001", "01")},
         {},
         K{},
         K{4, 3, 0, 0},
         {},
         0,
         0},
        // An age error alone still exports; a null checked flag is not
        // judged yet; an error wins over a null flag on the same line.
        {"error flags",
         {zemLine("1234560", "001", "01", "10000000"), zemLine("1234560", "001", "02", "00020000"),
          zemLine("1234560", "001", "03", "--------"), zemLine("1234560", "001", "04", "0-001000"),
          zeiLine("7654321", "111", "225125", "001", "01", "00300099"),
          zeiLine("7654321", "111", "225125", "001", "02")},
         {},
         K{4, 1, 2, 1},
         K{2, 1, 1, 0},
         {1, 0, 1, 1, 1, 0, 1, 1},
         0,
         0},
        {"staged duplicates",
         {zemLine("1234560", "001", "01")},
         {{"N", 1}, {"S", 2}, {"S", 3}},
         K{1, 1, 0, 0},
         K{},
         {},
         3,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database per case keeps one case's rows and totals out of the next.
        test::TempDatabase db;
        test::insertProduction(db.session(), c.rows);
        stage(db.session(), c.staged);
        const MonthOverview o = readMonthOverview(db.session());
        EXPECT_TRUE(same(o.consolidated, c.consolidated)) << show(o.consolidated);
        EXPECT_TRUE(same(o.individualised, c.individualised)) << show(o.individualised);
        for (int f = 0; f < 8; ++f)
            EXPECT_EQ(o.flagLines[f], c.flags[f]) << MonthOverview::kFlagColumns[f];
        EXPECT_EQ(o.stagedLines, c.stagedLines);
        EXPECT_EQ(o.stagedDuplicates, c.stagedDuplicates);
        // total() must be the sum of the two kinds, checked for lines and for ready().
        EXPECT_EQ(o.total().lines, c.consolidated.lines + c.individualised.lines);
        EXPECT_EQ(o.total().ready(), c.consolidated.ready() + c.individualised.ready());
        // The establishment list is empty exactly when no production row was inserted.
        EXPECT_EQ(o.establishments.empty(), c.rows.empty());
    }
}

// Totals left behind by a writer that emptied S_PRD past them must not
// show a month that is not there.
TEST(MonthOverview, AnEmptyMonthShowsZerosWhateverTheTotalsHold) {
    test::TempDatabase db;
    ProductionTotals stale;
    // Change rows are keyed by productionGroup of organisation and establishment; these counts
    // claim four lines while S_PRD stays empty.
    ProductionCounts &c = stale[productionGroup(QStringLiteral("ZEM"), QStringLiteral("1234560"))];
    c.lines = 4;
    c.sheets = 1;
    c.errorLines = 1;
    c.flagLines[0] = 1;
    recordProductionChange(db.session(), stale);
    db.session().commit();

    const MonthOverview o = readMonthOverview(db.session());
    // Totals, flag counts and establishments must all read as zero or empty, since S_PRD holds no
    // line.
    EXPECT_TRUE(same(o.total(), K{})) << show(o.total());
    EXPECT_EQ(o.flagLines, (std::array<qint64, 8>{}));
    EXPECT_TRUE(o.establishments.empty());
}

// The glance only reads: totals holding more change rows than the count at
// which they are folded are read as they stand, the figures those of a
// count of the lines, and left as they were.
TEST(MonthOverview, AReadWritesNothing) {
    test::TempDatabase db;
    Session &s = db.session();
    test::insertProduction(s, {zemLine("1234560", "001", "01"),
                               zemLine("1234560", "001", "02", "10000000"),
                               zeiLine("1234560", "100000000000007", "225125", "002", "01")});
    // The rebuild leaves totals matching the three lines, so the change rows below are the only
    // excess.
    rebuildProductionTotals(s);
    // A month of one line typed and blanked again: change rows summing to nothing.
    for (int i = 0; i < 600; ++i) {
        ProductionTotals change;
        ProductionCounts &c =
            change[productionGroup(QStringLiteral("ZEM"), QStringLiteral("1234560"))];
        // Even i adds a line and odd i removes it: 300 of each, summing to zero, so the figures
        // must stay those of the three inserted lines.
        c.lines = c.clearLines = i % 2 ? -1 : 1;
        recordProductionChange(s, change);
    }
    s.commit();
    auto changeRows = [&] {
        return s.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD_TOT")).toLongLong();
    };
    const qint64 before = changeRows();
    // The rebuild's rows plus the 600 changes must exceed 600, more than enough for a fold to be
    // due.
    ASSERT_GT(before, 600);

    const MonthOverview read = readMonthOverview(s);
    // An unchanged count of change rows shows readMonthOverview did not compact them.
    EXPECT_EQ(changeRows(), before);
    // countMonthOverview works from a count of the lines, so agreement shows the stored rows were
    // summed as they stand.
    const MonthOverview counted = countMonthOverview(s);
    EXPECT_TRUE(same(read.total(), counted.total())) << show(read.total());
    EXPECT_EQ(read.flagLines, counted.flagLines);
}

TEST(MonthOverview, KeepsTheFifteenLargestEstablishments) {
    test::TempDatabase db;
    std::vector<ProductionRow> rows;
    // Establishment i (1..17) has i lines, the first of them in error;
    // establishments 0000016 and 0000099 tie at 16 lines.
    auto add = [&](const QString &uid, int lines) {
        for (int l = 1; l <= lines; ++l) {
            // uid and seq are set just below; only each establishment's first line carries FLPA,
            // giving one error apiece.
            ProductionRow r = zemLine("", "001", "", l == 1 ? "10000000" : "00000000");
            r.uid = uid;
            r.seq = QStringLiteral("%1").arg(l, 2, 10, QLatin1Char('0'));
            rows.push_back(r);
        }
    };
    for (int i = 1; i <= 17; ++i)
        add(QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')), i);
    add(QStringLiteral("0000099"), 16);
    test::insertProduction(db.session(), rows);

    const MonthOverview o = readMonthOverview(db.session());
    // Ranked by lines, most first, ties by code: 0000017, then 0000016 and 0000099 at 16, then
    // 0000015 down to 0000004 at index 14; 0000003 to 0000001 drop out.
    ASSERT_EQ(o.establishments.size(), size_t(kOverviewEstablishments));
    EXPECT_EQ(o.establishments[0].code, QStringLiteral("0000017"));
    EXPECT_EQ(o.establishments[0].lines, 17);
    EXPECT_EQ(o.establishments[0].errorLines, 1);
    EXPECT_EQ(o.establishments[1].code, QStringLiteral("0000016")); // ties by code
    EXPECT_EQ(o.establishments[2].code, QStringLiteral("0000099"));
    EXPECT_EQ(o.establishments[14].code, QStringLiteral("0000004"));
    // The error count covers all 18 establishments, listed or not, one error each.
    EXPECT_EQ(o.consolidated.errorLines, 18);
}

TEST(MonthOverview, KitVersionAndLastBackup) {
    test::TempDatabase db;
    Session &s = db.session();
    // With no kit row and no backup stamp, the kit version is a null string and the backup time is
    // invalid.
    MonthOverview o = readMonthOverview(s);
    EXPECT_EQ(o.kitVersion, QString());
    EXPECT_FALSE(o.lastBackup.isValid());

    // Item 1 of table 55 in S_CDN holds the kit description; its padding shows the overview trims
    // it.
    s.run(QStringLiteral(
        "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('55', '1', ' KIT 2024/05 ')"));
    s.commit();
    const QDateTime when(QDate(2024, 5, 31), QTime(17, 45, 12));
    // The stamp is read back equal to the moment recorded, seconds included.
    ASSERT_TRUE(recordLastBackup(s, when));
    o = readMonthOverview(s);
    EXPECT_EQ(o.kitVersion, QStringLiteral("KIT 2024/05"));
    EXPECT_EQ(o.lastBackup, when);
}

namespace {

TEST(MonthOverviewNextStep, TheKitVersionNamesItsCompetence) {
    const struct {
        // Year and month may be run together, split by a slash either way round, or by a dash;
        // text without them, or with month 13, gives an empty competence.
        const char *version, *competence;
    } cases[] = {
        {"202403a", "202403"},
        {"KIT 2024/05", "202405"},
        {" KIT 05/2024 ", "202405"},
        {"2024-11", "202411"},
        {"versao 7", ""},
        {"202413", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kitCompetence(QString::fromLatin1(c.version)), QString::fromLatin1(c.competence))
            << c.version;
}

// The one line of what to do next, from states of the month: the first
// step that applies wins.
TEST(MonthOverviewNextStep, SaysTheFirstStepThatApplies) {
    // Today is 20 May; recent is five days back and old eight, beyond the seven days the backup
    // advice allows.
    const QDate today(2024, 5, 20);
    const QDateTime recent(QDate(2024, 5, 15), QTime(18, 0));
    const QDateTime old(QDate(2024, 5, 12), QTime(18, 0));
    // The states follow the order of the steps: a missing kit comes before even an empty month,
    // then a kit of an earlier competence, staged lines waiting, unjudged lines, backup advice,
    // errors and the export. With no errors an old backup does not hold back the export; a later
    // or undated kit is not taken as older. Counts get dots every three digits, so 1200 shows as
    // 1.200.
    struct State {
        const char *what;
        const char *kit;
        qint64 lines, errors, unjudged, staged;
        QDateTime backup;
        const char *step;
    } states[] = {
        {"no kit", "", 0, 0, 0, 0, recent,
         "Importe o kit de tabelas do mês (Operação > IMPORTAR TABELAS NACIONAIS DO KIT ZEM)."},
        {"kit older than the competence", "202404a", 10, 0, 0, 0, recent,
         "O kit de tabelas é de ABR/2024, anterior à competência MAI/2024: importe o kit do mês e "
         "depois execute a Consistência."},
        {"duplicates waiting", "202405a", 10, 0, 3, 1200, recent,
         "Uma remessa importada aguarda a revisão das duplicadas (1.200 linhas): Importação > "
         "Produção Duplicada ZEM/ZEI."},
        {"never judged", "202405a", 10, 1, 3, 0, recent,
         "3 linha(s) ainda não consistidas: execute a Consistência (Operação > CONSISTÊNCIA)."},
        {"errors, backup old", "202405a", 10, 2, 0, 0, old,
         "O último backup tem mais de 7 dias: faça um backup (Operação > BACKUP/RESTAURAÇÃO DA "
         "BASE)."},
        {"errors, no backup", "202405a", 10, 2, 0, 0, QDateTime(),
         "Nenhum backup registrado: faça um backup (Operação > BACKUP/RESTAURAÇÃO DA BASE)."},
        {"errors", "202405a", 10, 2, 0, 0, recent,
         "2 linha(s) com erro: corrija-as nas folhas; na exportação elas sairão do banco sem ir "
         "para o arquivo."},
        {"ready, backup old", "202405a", 1234567, 0, 0, 0, old,
         "Produção pronta para exportar: 1.234.567 linha(s) sem erro (Exportação > Exportação "
         "ZEM-ZEI para o TUK/KEP)."},
        {"kit of a later month", "202406", 10, 0, 0, 0, recent,
         "Produção pronta para exportar: 10 linha(s) sem erro (Exportação > Exportação ZEM-ZEI "
         "para o TUK/KEP)."},
        {"nothing stored", "KIT SEM DATA", 0, 0, 0, 0, QDateTime(),
         "Nenhuma produção armazenada: digite as folhas (ZEM) ou importe uma remessa "
         "(Importação)."},
    };
    for (const State &s : states) {
        // Only consolidated figures are set; the rest of the overview keeps its defaults.
        MonthOverview o;
        o.kitVersion = QString::fromLatin1(s.kit);
        o.consolidated.lines = s.lines;
        o.consolidated.errorLines = s.errors;
        o.consolidated.unjudged = s.unjudged;
        o.stagedLines = s.staged;
        o.lastBackup = s.backup;
        // The competence and today are passed in, so the advice does not depend on the clock.
        EXPECT_EQ(nextStep(o, QStringLiteral("202405"), today), QString::fromUtf8(s.step))
            << s.what;
    }
}

} // namespace
