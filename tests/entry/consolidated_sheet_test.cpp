// What leaving a field and saving decide on a consolidated sheet, against a
// small kit written straight into a fresh database.
#include "entry/consolidated_sheet.h"
#include "entry_fixture.h"
#include "kit_tables.h"
#include "reference/live_reference_data.h"
#include "rules/validators.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

using namespace zem;

namespace {

// Reads a UTF-8 literal as a QString; the case tables use it for every text field.
QString L(const char *s) {
    return QString::fromUtf8(s);
}
// Turns a nine-digit procedure code into the ten characters the sheet takes, with the check digit
// from Digito_Procedimento appended.
QString code10(const char *pa9) {
    return Digito_Procedimento(L(pa9));
}

// SetUpTestSuite writes every code below into the kit except P_UNKNOWN, so lookups of that code
// find no procedure.
const char *const P_ZEM = "030101007";    // consolidated, age asked (min 5, no maximum)
const char *const P_NOAGE = "030101008";  // consolidated, no age limits (999/999)
const char *const P_AGEN = "030101009";   // consolidated, limits 10-60, age not asked
const char *const P_ZEI = "030102001";    // individualised only
const char *const P_WAIVED = "030101010"; // consolidated, PA_EXIGCBO "N"
const char *const P_LISTED = "030101011"; // consolidated, only CBO 225125 allowed
const char *const P_UNKNOWN = "030199999";

class ConsolidatedSheetTest : public ::testing::Test {
  protected:
    // The database and the reference data are built once and shared by every test of the suite, so
    // the tests only read them. The kit rows are committed before the LiveReferenceData is built
    // over the same session.
    static void SetUpTestSuite() {
        db = new test::TempDatabase;
        test::KitTables kit(db->session());
        using test::consolidatedProcedure;
        kit.procedure(test::ageAskedProcedure(P_ZEM));
        kit.procedure(consolidatedProcedure(P_NOAGE));
        // Age limits of 10 to 60 with idezem "N": the procedure has limits but its age is not
        // asked.
        test::ProcedureRow agen = consolidatedProcedure(P_AGEN);
        agen.idadeMn = 10;
        agen.idadeMx = 60;
        agen.idezem = L("N");
        kit.procedure(agen);
        test::ProcedureRow zei = consolidatedProcedure(P_ZEI);
        // PA_DOC "1" in place of the consolidated "0" makes this procedure individualised only.
        zei.doc = L("1");
        kit.procedure(zei);
        test::ProcedureRow waived = consolidatedProcedure(P_WAIVED);
        waived.exigcbo = L("N");
        kit.procedure(waived);
        kit.procedure(consolidatedProcedure(P_LISTED));
        // 225125 is the only CBO paired with P_LISTED. The two code rows make 225125 and 322205
        // known CBOs, so 322205 is known but not allowed for P_LISTED, and 999999 is not a CBO at
        // all.
        kit.occupationPair(L(P_LISTED), L("225125"));
        kit.code(L("50"), L("225125"), L("MEDICO CLINICO"));
        kit.code(L("50"), L("322205"), L("TECNICO DE ENFERMAGEM"));
        db->session().commit();
        ref = new LiveReferenceData(db->session());
    }
    static void TearDownTestSuite() {
        // ref is deleted before db, the owner of the session it was built over.
        delete ref;
        delete db;
    }

    // Builds a sheet line from its typed texts. Age and quantity default to empty and the age
    // field to enabled.
    static SheetLine line(const QString &pa, const QString &cbo, const QString &age = {},
                          const QString &qtd = {}, bool ageEnabled = true) {
        SheetLine l;
        l.procedure = pa;
        l.cbo = cbo;
        l.age = age;
        l.quantity = qtd;
        l.ageEnabled = ageEnabled;
        return l;
    }

    static inline test::TempDatabase *db = nullptr;
    static inline LiveReferenceData *ref = nullptr;
};

// ---- Header ----------------------------------------------------------------

TEST(CompetenceWindow, RunsFromFourMonthsBackToTheCurrentCompetence) {
    // A competence is accepted from four months before the current one up to the current one,
    // across a year change. With current 200902, 200810 (four back) and 200812 pass, while 200809
    // and 200903 do not.
    struct Case {
        const char *current, *competence;
        bool accepted;
    } cases[] = {
        {"200810", "200806", true},  {"200810", "200810", true},  {"200810", "200805", false},
        {"200810", "200811", false}, {"200902", "200810", true},  {"200902", "200902", true},
        {"200902", "200809", false}, {"200902", "200903", false}, {"200902", "200812", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inCompetenceWindow(L(c.competence), L(c.current)), c.accepted)
            << c.current << " " << c.competence;
}

// SheetHeader fields are establishment, month, year and sheet, judged against current competence
// 200810. The sheet is checked first: with every field bad, sheet "1000" still reports Sheet. Then
// come the establishment ("" or all zeros), the month (0 or 13), and the competence window (200805
// and 200811 fall outside).
TEST(SheetHeaderCheck, ReportsTheFirstFaultInOrder) {
    struct Case {
        SheetHeader header;
        HeaderFault fault;
    } cases[] = {
        {{L("1"), L("10"), L("2008"), L("1")}, HeaderFault::None},
        {{L("1"), L("10"), L("2008"), L("999")}, HeaderFault::None},
        {{L("1"), L("10"), L("2008"), L("")}, HeaderFault::Sheet},
        {{L(""), L("13"), L("2007"), L("1000")}, HeaderFault::Sheet},
        {{L(""), L("13"), L("2007"), L("5")}, HeaderFault::Establishment},
        {{L("0000000"), L("10"), L("2008"), L("5")}, HeaderFault::Establishment},
        {{L("1"), L("0"), L("2007"), L("5")}, HeaderFault::Month},
        {{L("1"), L("13"), L("2008"), L("5")}, HeaderFault::Month},
        {{L("1"), L("5"), L("2008"), L("5")}, HeaderFault::Competence},
        {{L("1"), L("11"), L("2008"), L("5")}, HeaderFault::Competence},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkHeader(c.header, L("200810")), c.fault)
            << c.header.establishment.toStdString() << "/" << c.header.month.toStdString() << "/"
            << c.header.year.toStdString() << "/" << c.header.sheet.toStdString();
}

// key pads the establishment to seven digits and the sheet to three, and builds the competence as
// year then two-digit month: 7/2008 gives 200807.
TEST(SheetHeaderCheck, WritesKeyValuesWithLeadingZeros) {
    const SheetHeader h{L("19"), L("7"), L("2008"), L("4")};
    EXPECT_EQ(h.key().establishment, L("0000019"));
    EXPECT_EQ(h.key().competence, L("200807"));
    EXPECT_EQ(h.key().sheet, L("004"));
}

// ---- Duplicate lines ---------------------------------------------------------

TEST_F(ConsolidatedSheetTest, DuplicateNamesTheHighestEarlierEqualLine) {
    SheetLines lines;
    const QString pa = code10(P_ZEM);
    for (int n : {3, 5, 7})
        lines[n - 1] = line(pa, L("225125"), L("030"));
    lines[3] = line(pa, L("225125"), L("031")); // line 4: another age
    EXPECT_EQ(Verifica_Duplicidade_linha(lines, 3), 0);
    EXPECT_EQ(Verifica_Duplicidade_linha(lines, 5), 3);
    EXPECT_EQ(Verifica_Duplicidade_linha(lines, 7), 5);
    EXPECT_EQ(Verifica_Duplicidade_linha(lines, 4), 0);
}

// Procedures compare as numbers, so a code without its leading zero still matches. Ages compare by
// value ("30" equals "030"), but the CBO compares as text, so a trailing blank makes it differ.
// Two lines with the age disabled match, while one disabled and one enabled do not. An empty or
// zero procedure, or an empty CBO, never counts as a repeat.
TEST_F(ConsolidatedSheetTest, DuplicateComparesProcedureNumberCboTextAndAgeValue) {
    const QString pa = code10(P_ZEM);
    struct Case {
        const char *what;
        SheetLine earlier, later;
        bool repeated;
    } cases[] = {
        {"same values", line(pa, L("225125"), L("30")), line(pa, L("225125"), L("030")), true},
        {"procedure compared as a number", line(pa.mid(1), L("225125"), L("30")),
         line(pa, L("225125"), L("30")), true},
        {"other age", line(pa, L("225125"), L("30")), line(pa, L("225125"), L("31")), false},
        {"CBO with a blank", line(pa, L("225125 "), L("30")), line(pa, L("225125"), L("30")),
         false},
        {"both ages disabled", line(pa, L("225125"), L("000"), {}, false),
         line(pa, L("225125"), L("000"), {}, false), true},
        {"one age disabled", line(pa, L("225125"), L("000"), {}, false),
         line(pa, L("225125"), L("000")), false},
        {"no procedure", line(L(""), L("225125")), line(L(""), L("225125")), false},
        {"procedure zero", line(L("0"), L("225125")), line(L("0"), L("225125")), false},
        {"no CBO", line(pa, L(""), L("30")), line(pa, L(""), L("30")), false},
    };
    for (const Case &c : cases) {
        SheetLines lines;
        lines[1] = c.earlier;
        lines[5] = c.later;
        EXPECT_EQ(Verifica_Duplicidade_linha(lines, 6), c.repeated ? 2 : 0) << c.what;
    }
}

// ---- Field exits ---------------------------------------------------------------

TEST_F(ConsolidatedSheetTest, ProcedureTakesAnAgeUnlessItsLimitsSayOtherwise) {
    // An unknown procedure takes an age. The 999/999 limits of P_NOAGE mean no age, and P_AGEN
    // takes none despite its 10 to 60 limits, because its age is not asked.
    EXPECT_TRUE(procedureTakesAge(*ref, code10(P_UNKNOWN)));
    EXPECT_FALSE(procedureTakesAge(*ref, code10(P_NOAGE)));
    EXPECT_TRUE(procedureTakesAge(*ref, code10(P_ZEM)));
    EXPECT_FALSE(procedureTakesAge(*ref, code10(P_AGEN)));
}

TEST_F(ConsolidatedSheetTest, ProcedureExitFlags) {
    QString wrongDigit = code10(P_ZEM);
    // Changes the check digit by one, wrapping 9 to 0, so it can never be the right one.
    wrongDigit[9] = wrongDigit[9] == u'9' ? u'0' : QChar(wrongDigit[9].unicode() + 1);
    struct Case {
        QString text;
        const char *flag;
    } cases[] = {
        {code10(P_ZEM), "0"}, {L(P_ZEM), "4"}, // nine characters: no lookup
        {wrongDigit, "4"},    {code10(P_UNKNOWN), "1"},
        {code10(P_ZEI), "8"}, {code10("030101000"), "S"},
    };
    // At competence 200810: "0" for a known consolidated code, "4" for nine characters or a wrong
    // check digit, "1" for an unknown code, "8" for an individualised-only code, and "S" for
    // 030101000.
    for (const Case &c : cases)
        EXPECT_EQ(procedureExitFlag(*ref, c.text, L("200810")), L(c.flag)) << c.text.toStdString();
}

// A line whose CBO is present gets Judged with a flag: "0" if allowed, "5" if missing from the
// procedure's list, "4" if not a CBO. At 200808 and earlier the list is not checked. An empty or
// blank CBO is Missing, unless the procedure waives it from 201008 on (NotRequired). With no
// procedure the outcome is NoProcedure.
TEST_F(ConsolidatedSheetTest, CboExitOutcomes) {
    const QString listed = code10(P_LISTED), waived = code10(P_WAIVED);
    struct Case {
        const char *what;
        SheetLine line;
        const char *competence;
        CboExit::Kind kind;
        const char *flag;
    } cases[] = {
        {"allowed", line(listed, L("225125")), "200810", CboExit::Judged, "0"},
        {"not on the procedure's list", line(listed, L("322205")), "200810", CboExit::Judged, "5"},
        {"list not checked up to 200808", line(listed, L("322205")), "200808", CboExit::Judged,
         "0"},
        {"not a CBO", line(listed, L("999999")), "200810", CboExit::Judged, "4"},
        {"missing", line(listed, L("")), "200810", CboExit::Missing, ""},
        {"blank is missing", line(listed, L("  ")), "200810", CboExit::Missing, ""},
        {"waived from 201008", line(waived, L("")), "201008", CboExit::NotRequired, ""},
        {"not waived before 201008", line(waived, L("")), "201007", CboExit::Missing, ""},
        {"no procedure", line(L(""), L("")), "200810", CboExit::NoProcedure, ""},
    };
    for (const Case &c : cases) {
        const CboExit r = cboExit(*ref, c.line, L(c.competence));
        EXPECT_EQ(r.kind, c.kind) << c.what;
        // Only Judged outcomes carry a flag worth comparing.
        if (c.kind == CboExit::Judged) {
            EXPECT_EQ(r.flag, L(c.flag)) << c.what;
        }
    }
}

// For P_ZEM, with at least 5 and no maximum: 110 passes with "0", 111 is tooOld, 3 is below the
// minimum with "2", and 5 passes. An age of 3 passes for P_AGEN, whose age is not asked, and for
// an unknown procedure. When tooOld is set, the flag is not checked.
TEST_F(ConsolidatedSheetTest, AgeExitOutcomes) {
    struct Case {
        const char *pa9, *age;
        bool tooOld;
        const char *flag;
    } cases[] = {
        {P_ZEM, "110", false, "0"}, {P_ZEM, "111", true, ""},  {P_ZEM, "3", false, "2"},
        {P_ZEM, "5", false, "0"},   {P_AGEN, "3", false, "0"}, {P_UNKNOWN, "3", false, "0"},
    };
    for (const Case &c : cases) {
        const AgeExit r = ageExit(*ref, line(code10(c.pa9), L("225125"), L(c.age)));
        EXPECT_EQ(r.tooOld, c.tooOld) << c.pa9 << " " << c.age;
        if (!c.tooOld) {
            EXPECT_EQ(r.flag, L(c.flag)) << c.pa9 << " " << c.age;
        }
    }
}

// With a procedure, an empty quantity or one that is zero as a number ("000") gets "1" and a
// positive one gets "0". Without a procedure every quantity gets "0".
TEST(QuantityExit, ZeroQuantityIsAnErrorOnlyWithAProcedure) {
    struct Case {
        const char *pa, *qtd, *flag;
    } cases[] = {{"0301010072", "", "1"},
                 {"0301010072", "0", "1"},
                 {"0301010072", "000", "1"},
                 {"0301010072", "3", "0"},
                 {"", "", "0"},
                 {"", "0", "0"}};
    for (const Case &c : cases) {
        SheetLine l;
        l.procedure = L(c.pa);
        l.quantity = L(c.qtd);
        EXPECT_EQ(quantityExitFlag(l), L(c.flag)) << c.pa << "/" << c.qtd;
    }
}

// ---- Save --------------------------------------------------------------------

TEST_F(ConsolidatedSheetTest, SaveStopsAtTheFirstRepeatedLine) {
    SheetLines lines;
    for (int n : {3, 5, 7})
        lines[n - 1] = line(code10(P_ZEM), L("225125"), L("030"), L("1"));
    const LinesFault f = checkLines(*ref, lines, L("200810"));
    EXPECT_EQ(f.kind, LinesFault::Duplicate);
    EXPECT_EQ(f.duplicateOf, 3);
    EXPECT_EQ(f.line, 5);
}

TEST_F(ConsolidatedSheetTest, SaveDemandsTheCboItsProcedureRequires) {
    struct Case {
        const char *what;
        SheetLine line;
        const char *competence;
        LinesFault::Kind kind;
    } cases[] = {
        {"missing", line(code10(P_ZEM), L(""), {}, L("1")), "200810", LinesFault::CboRequired},
        {"blank", line(code10(P_ZEM), L(" "), {}, L("1")), "200810", LinesFault::CboRequired},
        {"waived", line(code10(P_WAIVED), L(""), {}, L("1")), "201008", LinesFault::None},
        {"no procedure", line(L(""), L(""), {}, L("1")), "200810", LinesFault::None},
        {"present", line(code10(P_ZEM), L("225125"), {}, L("1")), "200810", LinesFault::None},
    };
    for (const Case &c : cases) {
        SheetLines lines;
        lines[3] = c.line;
        const LinesFault f = checkLines(*ref, lines, L(c.competence));
        EXPECT_EQ(f.kind, c.kind) << c.what;
        if (c.kind != LinesFault::None) {
            EXPECT_EQ(f.line, 4) << c.what;
        }
    }
}

TEST(SheetTotal, SumsEveryNonBlankQuantity) {
    SheetLines lines;
    lines[0].procedure = L("0301010072");
    lines[0].quantity = L("12");
    lines[4].quantity = L("5"); // no procedure: still counted
    lines[9].quantity = L("000007");
    lines[19].quantity = L("999999");
    // Quantities are summed as numbers whether or not the line has a procedure: "000007" adds 7,
    // for 1000023 in all. Empty lines add nothing, so an empty sheet totals 0.
    EXPECT_EQ(sheetTotal(lines), 12 + 5 + 7 + 999999);
    EXPECT_EQ(sheetTotal(SheetLines{}), 0);
}

TEST(SaveItem, CarriesTheKeyWithLeadingZerosAndTheFieldsAsTyped) {
    SheetLines lines;
    // The aggregate order is procedure, CBO, age, quantity, ageEnabled, then the procedure, CBO,
    // age and quantity flags.
    lines[10] = SheetLine{L("0301010072"), L("225125"), L("7"), L("3"), true,
                          L("0"),          L("5"),      L("2"), L("0")};
    const ConsolidatedItem item =
        itemFor(SheetHeader{L("19"), L("9"), L("2008"), L("7")}, lines, 11);
    EXPECT_EQ(item.establishment, L("0000019"));
    EXPECT_EQ(item.competence, L("200809"));
    EXPECT_EQ(item.sheet, L("007"));
    EXPECT_EQ(item.seq, L("11"));
    EXPECT_EQ((QStringList{item.procedure, item.cbo, item.age, item.quantity}),
              (QStringList{L("0301010072"), L("225125"), L("7"), L("3")}));
    EXPECT_EQ((QStringList{item.procedureFlag, item.cboFlag, item.ageFlag, item.quantityFlag,
                           item.generalFlag}),
              (QStringList{L("0"), L("5"), L("2"), L("0"), L("0")}));
}

} // namespace
