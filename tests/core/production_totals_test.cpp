#include "core/production_totals.h"
#include "support/production_fixture.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;
using test::ProductionRow;

namespace {

// A consolidated line of the establishment whose eight flags are the
// given values, in column order (a null QVariant stores NULL).
ProductionRow lineWithFlags(const char *uid, const std::array<QVariant, 8> &flags) {
    ProductionRow r;
    r.uid = QString::fromLatin1(uid);
    for (int f = 0; f < 8; ++f)
        r.flags[f] = flags[size_t(f)];
    return r;
}

// Thirty committed change rows over three groups.
void recordThirtyChanges(Session &s) {
    for (int i = 0; i < 30; ++i) {
        ProductionTotals change;
        ProductionCounts &c = change[{QStringLiteral("ZEM"), QString::number(i % 3)}];
        c.lines = i % 2 ? 2 : -1;
        c.sheets = 1;
        c.flagLines[5] = i;
        recordProductionChange(s, change);
        s.commit();
    }
}

} // namespace

// The writers that count lines themselves (the consistency run, the import)
// must count a flag as SQL compares it: null, "0", and anything else, the
// empty text and a blank included.
TEST(ProductionTotals, LinesCountedOneByOneAgreeWithTheStatement) {
    const QVariant null, zero = QStringLiteral("0"), one = QStringLiteral("1"),
                         empty = QStringLiteral(""), blank = QStringLiteral(" ");
    const std::vector<ProductionRow> rows = {
        lineWithFlags("1", {zero, zero, zero, zero, zero, zero, zero, zero}),
        lineWithFlags("1", {zero, zero, zero, one, zero, zero, zero, zero}), // age flag only
        lineWithFlags("1", {null, null, null, null, null, null, null, null}),
        lineWithFlags("1", {zero, null, zero, zero, one, zero, zero, zero}),
        lineWithFlags("2", {empty, zero, zero, zero, zero, zero, zero, zero}),
        lineWithFlags("2", {zero, blank, zero, zero, zero, zero, zero, null}),
        lineWithFlags("2", {zero, zero, zero, zero, zero, zero, zero, QStringLiteral("9")}),
    };
    test::TempDatabase db;
    test::insertProduction(db.session(), rows);

    ProductionTotals byLine;
    for (const ProductionRow &r : rows) {
        std::array<FlagState, ProductionCounts::kFlags> states{};
        for (size_t f = 0; f < states.size(); ++f)
            states[f] = flagState(r.flags[f].isNull(), r.flags[f].toString());
        ProductionCounts &group = byLine[productionGroup(QStringLiteral("ZEM"), r.uid.toString())];
        countLine(group, states);
    }
    byLine[productionGroup(QStringLiteral("ZEM"), QStringLiteral("1"))].sheets = 1;
    byLine[productionGroup(QStringLiteral("ZEM"), QStringLiteral("2"))].sheets = 1;

    EXPECT_TRUE(difference(byLine, countProduction(db.session())).empty());
    const ProductionCounts &first =
        byLine[productionGroup(QStringLiteral("ZEM"), QStringLiteral("1"))];
    EXPECT_EQ(first.lines, 4);
    EXPECT_EQ(first.errorLines, 1);
    EXPECT_EQ(first.clearLines, 2);
}

TEST(ProductionTotals, FoldingKeepsTheSumsInOneRowPerGroup) {
    test::TempDatabase db;
    Session &s = db.session();
    recordThirtyChanges(s);
    const ProductionTotals before = readProductionTotals(s);
    ASSERT_EQ(before.size(), 3u);

    EXPECT_FALSE(compactProductionTotals(s, 30)) << "not past the threshold";
    EXPECT_TRUE(compactProductionTotals(s, 10));
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD_TOT")).toInt(), 3);
    EXPECT_TRUE(difference(readProductionTotals(s), before).empty());
}

// Another workstation folds the same rows and commits after this fold has
// read them: deleting them again meets no row, and inserting their sums
// again would count them twice.  This fold gives up instead.
TEST(ProductionTotals, AFoldOvertakenByAnotherGivesUp) {
    test::TempDatabase db;
    Session &s = db.session();
    recordThirtyChanges(s);
    const ProductionTotals before = readProductionTotals(s);
    s.commit();
    const auto other = db.openAnother();

    bool otherFolded = false;
    EXPECT_FALSE(
        compactProductionTotals(s, 10, [&] { otherFolded = compactProductionTotals(*other, 10); }));
    EXPECT_TRUE(otherFolded);
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD_TOT")).toInt(), 3);
    EXPECT_TRUE(difference(readProductionTotals(s), before).empty());
}
