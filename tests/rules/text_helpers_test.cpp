/*
 * Tests the padding, repetition, accent, money-parsing, digit-check and competence helpers through
 * tables of inputs and expected outputs, each row naming its input when it fails.
 */
#include "rules/text_helpers.h"

#include <gtest/gtest.h>

using namespace zem;

namespace {

// Decodes as UTF-8 so each accented letter in the tables reaches the helpers as a single QChar.
QString L(const char *s) {
    return QString::fromUtf8(s);
}

TEST(TextHelpers, BlanksAndRepetition) {
    EXPECT_EQ(Espacos(3), L("   "));
    EXPECT_EQ(Espacos(0), QString());
    EXPECT_EQ(Espacos(-2), QString());
    EXPECT_EQ(Repete_Texto(L("ab"), 2), L("ababab"));
    // The count means extra copies: 2 yields three "ab", and 0 or a negative count returns the
    // text once.
    EXPECT_EQ(Repete_Texto(L("ab"), 0), L("ab"));
    EXPECT_EQ(Repete_Texto(L("ab"), -5), L("ab"));
}

// Both pad functions cut from the right when the text is too long, so "ABCDE" to 3 gives "ABC"
// even for the left pad, and width 0 gives empty text.
TEST(TextHelpers, PaddingCutsOnTheRight) {
    struct Case {
        const char *s;
        int n;
        char fill;
        const char *right, *left;
    } cases[] = {
        {"ABCDE", 3, ' ', "ABC", "ABC"}, {"7", 3, ' ', "7  ", "  7"},
        {"A0", 4, ' ', "A0  ", "  A0"},  {"12", 5, '0', "12000", "00012"},
        {"ABC", 3, '*', "ABC", "ABC"},   {"", 2, '-', "--", "--"},
        {"AB", 0, ' ', "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(Completa_Direita(L(c.s), c.n, QLatin1Char(c.fill)), L(c.right));
        EXPECT_EQ(Completa_Esquerda(L(c.s), c.n, QLatin1Char(c.fill)), L(c.left));
    }
}

TEST(TextHelpers, ZeroFilledNumbers) {
    struct Case {
        qint64 v;
        int n;
        const char *out;
    } cases[] = {
        {7, 2, "07"},
        {1234, 2, "1234"},
        {0, 3, "000"},
        {7, 0, "7"},
        {-7, 3, "-007"},
        {-1234, 2, "-1234"},
        {301010072, 10, "0301010072"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Zeros_Esquerda(c.v, c.n), L(c.out)) << c.v << " width " << c.n;
}

TEST(TextHelpers, AccentStrippingFollowsItsTableExactly) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"AÇÃO", "ACAO"},
        {"çÇªºéÉãÃüÜ§êÊôÔáÁàÀóÓúÚõÕ", "cCaoeEaAuU eEoOaAaAoOuUoO"},
        {"JOSÉ D'ÁVILA", "JOSE D AVILA"},
        {"\"X\"", " X "},
        {"íÍâÂñÑ", "      "},    // letters the table does not list become blanks
        {"a~b}c", "a b}c"},      // "~" (126) is the first code blanked, "}" (125) is kept
        {"\x14\x15Z", " \x15Z"}, // code 20 is blanked, 21 kept
        {"\t\n", "  "},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Retira_Acentos(L(c.in)), L(c.out)) << c.in;
}

TEST(TextHelpers, AccentStrippingBlanksCharactersOutsideLatin1) {
    const QString in = QStringLiteral("A\u20ACB\u0152"); // euro sign, OE ligature
    EXPECT_EQ(Retira_Acentos(in), L("A B "));
    // The length check holds because every character outside Latin-1 becomes one blank rather than
    // being dropped.
    EXPECT_EQ(Retira_Acentos(in).size(), in.size());
}

TEST(TextHelpers, MoneyTextHasTwoImpliedDecimals) {
    struct Case {
        const char *in;
        double value;
    } cases[] = {
        {"1.234,56", 1234.56},
        {"123456", 1234.56},
        {"0000012,34", 12.34},
        {"  250 ", 2.5},
        {"-1,50", -1.5},
        {"abc", 0},
        {"", 0},
        {"12a", 0},
        {"., ", 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Texto_Para_Valor(L(c.in)), c.value) << c.in;
}

// True only for non-empty text made entirely of digits with at least one non-zero digit. Blanks
// and signs fail, and length is not limited to 64 bits.
TEST(TextHelpers, DigitsOnlyAndNotZero) {
    struct Case {
        const char *in;
        bool ok;
    } cases[] = {
        {"123456789012345", true},
        {"000000000000001", true},
        {"000000000000000", false},
        {"", false},
        {"12 3", false},
        {" 123", false},
        {"-1", false},
        {"12a", false},
        {"99999999999999999999999", true}, // wider than 64 bits is still not zero
    };
    for (const auto &c : cases)
        EXPECT_EQ(Somente_Digitos(L(c.in)), c.ok) << c.in;
}

// Takes a YYYYMM competence and moves it by n months across year ends: 200801 minus 13 gives
// 200612. With n 0 the input comes back unchanged even when its month is out of range.
TEST(TextHelpers, CompetenceArithmetic) {
    struct Case {
        const char *c;
        int n;
        const char *out;
    } cases[] = {
        {"200809", 1, "200810"},
        {"201001", -1, "200912"},
        {"201010", -2, "201008"},
        {"200812", 1, "200901"},
        {"201005", -4, "201001"},
        {"201004", -4, "200912"},
        {"201003", 0, "201003"},
        {"201013", 0, "201013"},
        {"200801", -13, "200612"},
        {"200801", 24, "201001"},
        // An out-of-range month is set right by the first step.
        {"201013", 1, "201101"},
        {"201000", -1, "200912"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Soma_Meses_CMP(L(c.c), c.n), L(c.out)) << c.c << " " << c.n;
}

TEST(TextHelpers, MonthAbbreviation) {
    const char *names[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                           "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
    // Builds each valid competence of 2010, from "201001" to "201012", with the month zero-filled
    // to two places.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(monthAbbreviation(QStringLiteral("2010") + Zeros_Esquerda(m, 2)),
                  L(names[m - 1]));
    for (const char *bad : {"201000", "201013", "2010", "", "2010AB"})
        EXPECT_EQ(monthAbbreviation(L(bad)), L("???")) << bad;
}

} // namespace
