/*
 * Checks the Brazilian number formats: whole counts get a dot before every group of three digits
 * and keep a leading minus, money always shows two decimals after a comma, and NaN or infinity
 * yields empty text.
 */
#include "rules/number_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace zem;

// The qint64 minimum case requires the full digits of a value whose magnitude does not fit in a
// positive qint64.
TEST(NumberText, CountsGroupThousandsWithDots) {
    const struct {
        qint64 n;
        const char *text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1.000"},
        {1234567, "1.234.567"},
        {-45210, "-45.210"},
        {std::numeric_limits<qint64>::min(), "-9.223.372.036.854.775.808"},
    };
    for (const auto &c : cases) {
        // SCOPED_TRACE prints the input next to any failure, so the failing row of the table is
        // named.
        SCOPED_TRACE(c.n);
        EXPECT_EQ(brazilianCount(c.n), QString::fromLatin1(c.text));
    }
}

TEST(NumberText, MoneyHasTwoDecimalsAfterAComma) {
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {2786.48, "2.786,48"},
        {5, "5,00"},
        {0, "0,00"},
        {0.1, "0,10"},
        {0.125, "0,13"}, // half a cent rounds away from zero
        {1.005, "1,01"}, // stored as 1.00499..., rounded by the cents
        {-1234.5, "-1.234,50"},
        {-0.001, "0,00"}, // no sign on a value that rounds to nothing
        {1234567.891, "1.234.567,89"},
        {std::nan(""), ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(brazilianMoney(c.value), QString::fromLatin1(c.text));
    }
}
