/*
 * Checks the running totals of a transmission export. Each added line adds its quantity and the
 * numeric value of its procedure code to a sum, and may open a new bulletin depending on its four
 * key columns. The record count includes one header record, and the control field is derived from
 * the sum.
 */
#include "transmission/export_counters.h"

#include <gtest/gtest.h>

using zem::ExportCounters;

TEST(ExportCounters, NothingExportedGivesHeaderOnlyCounts) {
    ExportCounters c;
    // With no lines the header is still counted, and a zero sum gives the lowest control value.
    EXPECT_EQ(c.recordCount(), 1);
    EXPECT_EQ(c.bulletins(), 0);
    EXPECT_EQ(c.controlField(), 1111);
}

TEST(ExportCounters, ControlFieldOfOneLine) {
    // quantity 2 + procedure 301010072 = 301010074; mod 1111 = 178.
    ExportCounters c;
    c.add("ZEM", "1234560", "202405", "001", 2, "0301010072");
    EXPECT_EQ(c.sum(), 301010074);
    // The control field is 1111 plus the remainder, so 178 becomes 1289.
    EXPECT_EQ(c.controlField(), 1289);
    EXPECT_EQ(c.recordCount(), 2);
}

TEST(ExportCounters, ControlFieldStaysWithinItsRange) {
    ExportCounters c;
    c.add("ZEM", "1", "202405", "001", 1110, "0"); // sum 1110: the largest remainder
    // 1111 + 1110 = 2221 is the top of the range; one more unit wraps the remainder to zero.
    EXPECT_EQ(c.controlField(), 2221);
    c.add("ZEM", "1", "202405", "001", 1, "0"); // 1111: remainder 0
    EXPECT_EQ(c.controlField(), 1111);
}

TEST(ExportCounters, ProcedureThatIsNotANumberAddsNothing) {
    ExportCounters c;
    c.add("ZEM", "1", "202405", "001", 3, "03010A0072");
    // The non-digit makes the procedure count as zero, so only the quantity 3 reaches the sum.
    EXPECT_EQ(c.sum(), 3);
    EXPECT_EQ(zem::procedureAsNumber("0301010072"), 301010072);
    EXPECT_EQ(zem::procedureAsNumber(""), 0);
}

TEST(ExportCounters, BulletinsFollowTheFourKeyColumns) {
    struct Row {
        const char *org, *uid, *cmp, *flh;
    } rows[] = {
        {"ZEI", "1234560", "202405", "001"}, // professional A
        {"ZEI", "1234560", "202405", "001"}, // professional B, same sheet number: same bulletin
        {"ZEI", "1234560", "202405", "002"}, // sheet changes
        {"ZEI", "1234560", "202404", "002"}, // competence changes
        {"ZEI", "7654321", "202404", "002"}, // establishment changes
        {"ZEM", "7654321", "202404", "002"}, // origin changes
        {"ZEM", "7654321", "202404", "002"},
        {"ZEM", "765432", "1202404", "002"}, // same joined text, other fields
    };
    ExportCounters c;
    for (const Row &r : rows)
        c.add(r.org, r.uid, r.cmp, r.flh, 1, "0");
    EXPECT_EQ(c.lines(), 8);
    // Rows one and two, and rows six and seven, share all four columns, leaving six bulletins; the
    // last row still counts apart although its joined text equals row seven's, so the columns are
    // compared one by one.
    EXPECT_EQ(c.bulletins(), 6);
}

TEST(ExportCounters, QuantityReadAsInteger) {
    struct Case {
        double stored;
        bool ok;
        qint64 value;
    } cases[] = {{2.0, true, 2},
                 {0.0, true, 0},
                 {999999.0, true, 999999},
                 {2.5, false, 0},
                 {1e300, false, 0}};
    for (const Case &c : cases) {
        qint64 v = 0;
        // A fractional value and one too large for qint64 are refused; the output is checked only
        // on success.
        EXPECT_EQ(zem::quantityAsInteger(c.stored, &v), c.ok) << c.stored;
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}
