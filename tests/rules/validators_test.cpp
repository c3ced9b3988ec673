/*
 * Tests the modulo-11 check digits and the establishment, procedure and NHI validators built on
 * them, using worked sums as the expected cases.
 */
#include "rules/validators.h"

#include <gtest/gtest.h>

using namespace zem;

namespace {

QString L(const char *s) {
    return QString::fromUtf8(s);
}

// Each digit is multiplied by the weight at the same position in "765432", and the check digit is
// 11 minus the remainder of the sum: 000005 gives 5×2=10, so 11−10=1. A remainder of 0 gives 0, as
// in 1×7+2×6+3×5+4×4+5×3+6×2=77.
TEST(Validators, Modulo11CheckDigit) {
    struct Case {
        const char *d, *out;
    } cases[] = {
        {"123456", "1234560"}, // sum 77, remainder 0
        {"000001", "0000019"}, // sum 2: 11 - 2
        {"000010", "0000108"}, // sum 3
        {"100000", "1000004"}, // sum 7
        {"000005", "0000051"}, // sum 10: 11 - 10
    };
    for (const auto &c : cases)
        EXPECT_EQ(Digito_Modulo11(L(c.d), 6, L("765432")), L(c.out)) << c.d;
}

// Accepts only exactly seven digits whose last digit equals the modulo-11 digit of the first six,
// so wrong length, a letter, empty text or a wrong check digit all fail.
TEST(Validators, EstablishmentCode) {
    struct Case {
        const char *code;
        bool ok;
    } cases[] = {
        {"1234560", true},   {"1234561", false}, {"0000019", true},
        {"1000004", true},   {"0000001", false}, {"123456", false},
        {"12345600", false}, {"12345X0", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Valida_ESTB(L(c.code)), c.ok) << c.code;
}

// The check digit is appended to the nine characters as given. Empty input yields "0", and any
// character that is neither a digit nor a blank yields empty text.
TEST(Validators, ProcedureCheckDigit) {
    struct Case {
        const char *pa9, *out;
    } cases[] = {
        {"030101007", "0301010072"},
        {"930101007", "9301010072"},   // the first position takes no part
        {"030100000", "0301000000"},   // 3x9 + 1x7 = 34, r 1
        {"0 30101007", "0 301010072"}, // a blank uses no weight
        {"000000000", "0000000000"},
        {"020301001", "0203010019"},
        {"", "0"},
        {"03010100X", ""}, // neither digit nor blank: no check digit
        {"X30101007", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Digito_Procedimento(L(c.pa9)), L(c.out)) << c.pa9;
}

// Exactly fifteen characters are required. For first digits 1 and 7 the first eleven digits
// weighted 15 down to 5 give the check digit: 7×15=105, 105 mod 11=6, 11−6=5. For 8 and 9 the
// whole weighted sum must divide by 11, as 121 and 143 do.
TEST(Validators, NhiNumber) {
    struct Case {
        const char *nhi;
        bool ok;
    } cases[] = {
        {"100000000000007", true}, // sum 15, dv 7
        {"100000000060018", true}, // sum 45: dv 10, so "001" and 11 - (47 mod 11)
        {"100000000060000", false},  {"100000000060010", false},
        {"700000000000005", true}, // "7" follows the definitive rule: sum 105, dv 5
        {"700000000000003", false},  {"800000000000001", true}, // provisional: 8 x 15 + 1 = 121
        {"800000000000002", false},  {"900000000000008", true}, // 9 x 15 + 8 = 143
        {"100000000000007 ", false},                            // 16 characters
        {"10000000000007", false},   {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Valida_NHI(L(c.nhi)), c.ok) << c.nhi;
}

// Reports "0" for a valid number and "F" for anything else, including empty and all-blank text.
TEST(Validators, NhiCheckGivesZeroOrF) {
    EXPECT_EQ(Consiste_NHI(L("100000000000007")), L("0"));
    EXPECT_EQ(Consiste_NHI(L("100000000000008")), L("F"));
    EXPECT_EQ(Consiste_NHI(L("")), L("F"));
    EXPECT_EQ(Consiste_NHI(L("               ")), L("F"));
}

} // namespace
