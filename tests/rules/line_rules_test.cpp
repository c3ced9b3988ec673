// The line rules against a small hand-made kit, run once with the live
// lookups and once with the snapshot: both must answer every case alike.
#include "kit_tables.h"
#include "reference/live_reference_data.h"
#include "reference/snapshot_reference_data.h"
#include "rules/line_rules.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"
#include "support/test_db.h"

#include <QDate>
#include <functional>
#include <gtest/gtest.h>

using namespace zem;

namespace {

QString L(const char *s) {
    return QString::fromUtf8(s);
}
// Adds the check digit to a nine-digit code. The rules take this ten-character form, so a bare
// nine-digit code fails with flag 4.
QString code10(const char *pa9) {
    return Digito_Procedimento(L(pa9));
}

// Procedures of the kit.
const char *const P_ZEM = "030101007"; // consolidated only
const char *const P_ZEI =
    "030102001"; // individualised only; female, 10-60 years, at most 5, needs NHI
// These have documents 2, 3 and 4 in writeKit. In the Procedure cases, 2 passes on ZEI and gives Z
// on ZEM, 3 gives 9 on both, and 4 passes on ZEM and gives 3 on ZEI.
const char *const P_KORA_ZEI = "030102002";
const char *const P_KORA = "030102003";
const char *const P_KORA_ZEM = "030102004";
const char *const P_FREE = "030102005";   // any bulletin, male, no age limits, no maximum
const char *const P_NULLS = "030102006";  // PA_DOC and PA_SEXO null
const char *const P_AGE5 = "030102007";   // minimum 5, no maximum, age asked on ZEM-C
const char *const P_AGE5N = "030102008";  // the same, age not asked on ZEM-C
const char *const P_MIN999 = "030102009"; // minimum 999, maximum 50
// These three keep their default rows. Their V, X and Y flags come from the code and competence
// alone, as DocumentToFlagAndSiblingSystems shows.
const char *const P_VORTEL = "020301001";
const char *const P_MIRANDEL = "080101001";
const char *const P_TOLKAS = "020403003";
// On an individualised line it passes at 200810 and gives 7 at 200811.
const char *const P_200810 = "020101056"; // consolidated only, but see competence 200810
const char *const P_FISIO = "030201001";  // may go without attendance date
// Never written to the kit.
const char *const P_UNKNOWN = "999999999";

// Each procedure starts from ProcedureRow's defaults: document 5, sex A, ages 999/999, maximum
// quantity 0, age asked on ZEM-C, no NHI and occupation required. The lambda changes only what
// differs.
void writeKit(Session &s) {
    test::KitTables kit(s);
    auto proc = [&](const char *id, auto &&adjust) {
        test::ProcedureRow r;
        r.id = L(id);
        adjust(r);
        kit.procedure(r);
    };
    // Ages 0 to 120, and at most 10.
    proc(P_ZEM, [](auto &r) {
        r.doc = L("0");
        r.idadeMn = 0;
        r.idadeMx = 120;
        r.qtdMax = 10.0;
    });
    // Female only, ages 10 to 60, at most 5, with NHI required and occupation not required.
    // Exige_CBO shows the last takes effect from 201008.
    proc(P_ZEI, [](auto &r) {
        r.doc = L("1");
        r.sexo = L("F");
        r.idadeMn = 10;
        r.idadeMx = 60;
        r.qtdMax = 5.0;
        r.nhipcn = L("S");
        r.exigcbo = L("N");
    });
    proc(P_KORA_ZEI, [](auto &r) { r.doc = L("2"); });
    proc(P_KORA, [](auto &r) { r.doc = L("3"); });
    proc(P_KORA_ZEM, [](auto &r) { r.doc = L("4"); });
    proc(P_FREE, [](auto &r) { r.sexo = L("M"); });
    proc(P_NULLS, [](auto &r) {
        r.doc = QVariant();
        r.sexo = QVariant();
    });
    // A maximum of 0 means no upper age limit.
    proc(P_AGE5, [](auto &r) {
        r.idadeMn = 5;
        r.idadeMx = 0;
    });
    proc(P_AGE5N, [](auto &r) {
        r.idadeMn = 5;
        r.idadeMx = 0;
        r.idezem = L("N");
    });
    // A minimum of 999 turns the age check off, so age 3 passes.
    proc(P_MIN999, [](auto &r) {
        r.idadeMn = 999;
        r.idadeMx = 50;
    });
    proc(P_VORTEL, [](auto &) {});
    proc(P_MIRANDEL, [](auto &) {});
    proc(P_TOLKAS, [](auto &) {});
    proc(P_200810, [](auto &r) { r.doc = L("0"); });
    proc(P_FISIO, [](auto &r) { r.doc = L("1"); });

    // P_ZEI alone has an occupation list. 223505 is a known occupation (table 50) that is not on
    // it, which gives flag 5.
    kit.occupationPair(L(P_ZEI), L("225125"));
    kit.cidPair(L(P_ZEI), L("A001"));
    kit.cidPair(L(P_ZEI), L("C530"));
    // A001 and C530 are subcategories paired with P_ZEI, A00 is a category, and B01 is a
    // subcategory left unpaired. C530 with restriction "1" fails for F and passes for M, and N400
    // with "3" fails for M.
    kit.cid(L("A001"), QVariant(), L("S"));
    kit.cid(L("A00"), QVariant(), L("N"));
    kit.cid(L("B01"), QVariant(), L("S"));
    kit.cid(L("C530"), L("1"), L("S"));
    kit.cid(L("N400"), L("3"), L("S"));
    // UF 35 plus municipality 5030 make the six-character code 355030.
    kit.municipality(L("35"), L("5030"), L("SAO PAULO"));
    // Table 50 holds occupations and table 58 ethnicities.
    kit.code(L("50"), L("225125"), L("MEDICO CLINICO"));
    kit.code(L("50"), L("223505"), L("ENFERMEIRO"));
    kit.code(L("58"), L("0001"), L("ETNIA UM"));
}

enum class Kind { Live, Snapshot };

// Each TEST_P runs once with each lookup.
class LineRules : public ::testing::TestWithParam<Kind> {
  public:
    // The kit is committed before the snapshot loads it, so later rollbacks leave it in place. The
    // current competence is set to 201012.
    static void SetUpTestSuite() {
        db_ = new test::TempDatabase;
        writeKit(db_->session());
        db_->session().commit();
        db_->setCompetence(L("201012"));
        live_ = new LiveReferenceData(db_->session());
        // Ownership is taken as a raw pointer and freed in TearDownTestSuite.
        snapshot_ = SnapshotReferenceData::load(db_->session()).release();
    }
    // Deletion runs in reverse order of creation, so the live lookup, built on the session, goes
    // before the database.
    static void TearDownTestSuite() {
        delete snapshot_;
        delete live_;
        delete db_;
    }

  protected:
    // The cast gives both branches of the conditional the same type.
    ReferenceData &ref() {
        return GetParam() == Kind::Live ? *static_cast<ReferenceData *>(live_) : *snapshot_;
    }

    // A line every rule accepts. It is born 1980-01-01 and attended 2010-10-05, so the age is 30.
    // It is female, on P_ZEI with its listed occupation and CID, with ethnicity 0001 and race 05.
    static ProductionLine goodZeiLine() {
        ProductionLine l;
        l.uid = L("1234560");
        l.cmp = L("201010");
        l.nhimed = L("100000000000007");
        l.cbo = L("225125");
        l.flh = L("001");
        l.seq = L("01");
        l.pa = code10(P_ZEI);
        l.nhipac = L("100000000060018");
        l.nmpac = L("MARIA");
        l.dtnasc = L("19800101");
        l.sexo = L("F");
        l.ibge = L("355030");
        l.dtaten = L("20101005");
        l.cid = L("A001");
        l.idade = L("30");
        l.qtP = 1;
        l.caten = L("01");
        l.org = L("ZEI");
        l.raca = L("05");
        l.etnia = L("0001");
        return l;
    }

    static test::TempDatabase *db_;
    static LiveReferenceData *live_;
    static SnapshotReferenceData *snapshot_;
};

test::TempDatabase *LineRules::db_ = nullptr;
LiveReferenceData *LineRules::live_ = nullptr;
SnapshotReferenceData *LineRules::snapshot_ = nullptr;

// A wrong check digit, a nine-digit code or a blank one gives 4, and a group code gives S. A code
// not in the kit gives 1, even 020302008, which is V by its code, so existence is judged before
// sibling systems. A known occupation off the list gives 5 from 200809 and 0 at 200808, while an
// unknown one gives 0 here. Age gives 6 only with an occupation present and an age other than 999.
TEST_P(LineRules, Procedure) {
    struct Case {
        QString pa;
        const char *sexo, *cbo;
        int idade;
        const char *org, *cmp, *flag;
    } cases[] = {
        // Check digit, groups, bulletin kind.
        {code10(P_ZEM), " ", " ", 0, "ZEM", "201010", "0"},
        {code10(P_ZEM), " ", " ", 0, "ZEI", "201010", "7"},
        {L("0301010071"), " ", " ", 0, "ZEM", "201010", "4"},
        {L("03010100X2"), " ", " ", 0, "ZEM", "201010", "4"},
        {L("0301010 72"), " ", " ", 0, "ZEM", "201010", "4"},
        {L("030101007"), " ", " ", 0, "ZEM", "201010", "4"},
        {L(""), " ", " ", 0, "ZEM", "201010", "4"},
        {L("0301000000"), " ", " ", 0, "ZEM", "201010", "S"},
        {code10(P_UNKNOWN), " ", " ", 0, "ZEM", "201010", "1"},
        {code10(P_ZEI), " ", " ", 0, "ZEM", "201010", "8"},
        {code10(P_KORA_ZEI), " ", " ", 0, "ZEM", "201010", "Z"},
        {code10(P_KORA_ZEI), " ", " ", 0, "ZEI", "201010", "0"},
        {code10(P_KORA), " ", " ", 0, "ZEM", "201010", "9"},
        {code10(P_KORA), " ", " ", 0, "ZEI", "201010", "9"},
        {code10(P_KORA_ZEM), " ", " ", 0, "ZEM", "201010", "0"},
        {code10(P_KORA_ZEM), " ", " ", 0, "ZEI", "201010", "3"},
        {code10(P_NULLS), " ", " ", 0, "ZEI", "201010", "0"},
        {code10(P_200810), " ", " ", 0, "ZEI", "200810", "0"},
        {code10(P_200810), " ", " ", 0, "ZEI", "200811", "7"},
        // Sibling systems, after the bulletin kind.
        {code10(P_VORTEL), " ", " ", 0, "ZEM", "201010", "V"},
        {code10("020302008"), " ", " ", 0, "ZEM", "201010", "1"},
        {code10(P_MIRANDEL), " ", " ", 0, "ZEI", "201010", "X"},
        {code10(P_TOLKAS), " ", " ", 0, "ZEM", "200908", "0"},
        {code10(P_TOLKAS), " ", " ", 0, "ZEM", "200909", "Y"},
        // Sex.
        {code10(P_ZEI), "F", " ", 0, "ZEI", "201010", "0"},
        {code10(P_ZEI), "M", " ", 0, "ZEI", "201010", "2"},
        {code10(P_FREE), "F", " ", 0, "ZEI", "201010", "2"},
        {code10(P_NULLS), "M", " ", 0, "ZEI", "201010", "2"},
        {code10(P_KORA_ZEI), "M", " ", 0, "ZEI", "201010", "0"}, // PA_SEXO "A"
        // Occupation: an unknown one is not the procedure's fault.
        {code10(P_ZEI), "F", "999999", 30, "ZEI", "201010", "0"},
        {code10(P_ZEI), "F", "223505", 30, "ZEI", "200809", "5"},
        {code10(P_ZEI), "F", "223505", 30, "ZEI", "200808", "0"},
        // Age, only with an occupation and not 999.
        {code10(P_ZEI), "F", "225125", 70, "ZEI", "201010", "6"},
        {code10(P_ZEI), "F", "225125", 9, "ZEI", "201010", "6"},
        {code10(P_ZEI), "F", "225125", 999, "ZEI", "201010", "0"},
        {code10(P_ZEI), "F", " ", 70, "ZEI", "201010", "0"},
        {code10(P_FREE), "M", "225125", 70, "ZEI", "201010", "0"},
    };
    // Each failure prints all the inputs.
    for (const auto &c : cases)
        EXPECT_EQ(
            Consiste_Procedimento(ref(), c.pa, L(c.sexo), L(c.cbo), c.idade, L(c.org), L(c.cmp)),
            L(c.flag))
            << c.pa.toStdString() << " " << c.sexo << " " << c.cbo << " " << c.idade << " " << c.org
            << " " << c.cmp;
}

// Documents 0 to 4 map to 7, 8, Z, 9 and 3. Document 5, a blank and a null character all give 0.
TEST(LineRulesPure, DocumentToFlagAndSiblingSystems) {
    const char *docs[][2] = {{"0", "7"}, {"1", "8"}, {"2", "Z"}, {"3", "9"},
                             {"4", "3"}, {"5", "0"}, {" ", "0"}};
    for (const auto &d : docs)
        EXPECT_EQ(Documento_Para_Flag(QLatin1Char(d[0][0])), L(d[1])) << d[0];
    EXPECT_EQ(Documento_Para_Flag(QChar()), L("0"));

    // Sibling systems follow from the nine-digit code and competence alone. For example, 020302007
    // gives Y from 200909, and 0 at 200908 or with no competence.
    struct Case {
        const char *pa9, *cmp, *flag;
    } cases[] = {
        {"020301001", "200801", "V"}, {"020302008", "200801", "V"}, {"080101001", "200801", "X"},
        {"080101002", "201010", "X"}, {"020403003", "200909", "Y"}, {"020301004", "201010", "Y"},
        {"020302006", "200909", "Y"}, {"020302007", "200909", "Y"}, {"020302007", "200908", "0"},
        {"020302007", "", "0"},       {"030101007", "201010", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Consiste_Sistema_Exclusivo(L(c.pa9), L(c.cmp)), L(c.flag))
            << c.pa9 << " " << c.cmp;
}

// A blank occupation passes, and an unknown or five-digit one gives 4. One not on the procedure's
// list gives 5, except at 200808 or with no competence. A blank procedure (the sheet header's
// check) or one with no list passes.
TEST_P(LineRules, Occupation) {
    struct Case {
        const char *cbo, *pa, *cmp, *flag;
    } cases[] = {
        {"", P_ZEI, "201010", "0"},        {"      ", P_ZEI, "201010", "0"},
        {"999999", P_ZEI, "201010", "4"},  {"22512", P_ZEI, "201010", "4"},
        {"223505", P_ZEI, "201010", "5"},  {"223505", P_ZEI, "200808", "0"},
        {"223505", P_ZEI, "", "0"},        {"225125", P_ZEI, "201010", "0"},
        {"223505", " ", " ", "0"},         // the sheet header's check of the professional
        {"223505", P_FREE, "201010", "0"}, // a procedure without an occupation list
    };
    for (const auto &c : cases)
        EXPECT_EQ(Consiste_CBO(ref(), L(c.cbo), L(c.pa), L(c.cmp)), L(c.flag))
            << c.cbo << " " << c.pa << " " << c.cmp;

    // P_ZEI has PA_EXIGCBO "N", yet it still requires an occupation at 201007 and stops at 201008.
    // A procedure with "S", an unknown procedure, or a blank competence always requires one.
    EXPECT_TRUE(Exige_CBO(ref(), code10(P_ZEI), L("201007")));
    EXPECT_FALSE(Exige_CBO(ref(), code10(P_ZEI), L("201008")));
    EXPECT_TRUE(Exige_CBO(ref(), code10(P_ZEM), L("201008")));
    EXPECT_TRUE(Exige_CBO(ref(), code10(P_UNKNOWN), L("201008")));
    EXPECT_TRUE(Exige_CBO(ref(), code10(P_ZEI), L("")));
}

// The bounds are inclusive, so 10 and 60 pass. An unknown procedure gives 1 and a blank one 0.
TEST_P(LineRules, Ages) {
    struct Zei {
        int idade;
        const char *pa9, *flag;
    } zei[] = {
        {9, P_ZEI, "6"},  {10, P_ZEI, "0"},     {60, P_ZEI, "0"},       {61, P_ZEI, "6"},
        {5, P_FREE, "0"}, {30, P_UNKNOWN, "1"}, {30, "         ", "0"},
    };
    for (const auto &c : zei)
        EXPECT_EQ(Consiste_Idade_ZEI(ref(), c.idade, L(c.pa9)), L(c.flag))
            << c.pa9 << " " << c.idade;

    // On ZEM, an age below the minimum gives 2. PA_IDEZEM "N" skips the check only on consolidated
    // lines, and an unknown or all-zero procedure passes, unlike the 1 on ZEI.
    struct Zem {
        const char *pa9;
        int idade;
        const char *org, *flag;
    } zem[] = {
        {P_AGE5, 80, "ZEM", "0"}, // a maximum of 0 is no upper limit
        {P_AGE5, 3, "ZEM", "2"},
        {P_AGE5N, 3, "ZEM", "0"}, // age not asked on the consolidated
                                  // bulletin
        {P_AGE5N, 3, "ZEI", "2"},
        {P_ZEM, 121, "ZEM", "2"},
        {P_ZEM, 120, "ZEM", "0"},
        {P_MIN999, 3, "ZEM", "0"},
        {P_UNKNOWN, 3, "ZEM", "0"},
        {"000000000", 3, "ZEM", "0"},
    };
    for (const auto &c : zem)
        EXPECT_EQ(Consiste_Idade_ZEM(ref(), L(c.pa9), c.idade, L(c.org)), L(c.flag))
            << c.pa9 << " " << c.idade;
}

// A quantity of 0 gives 1, and one above PA_QTDMAX gives 2 (6 over 5, 11 over 10). A maximum of 0,
// or an unknown procedure, sets no limit.
TEST_P(LineRules, Quantity) {
    struct Case {
        QString pa;
        int qt;
        const char *flag;
    } cases[] = {
        {code10(P_ZEI), 0, "1"},  {code10(P_ZEI), 5, "0"},     {code10(P_ZEI), 6, "2"},
        {code10(P_ZEM), 11, "2"}, {code10(P_FREE), 1000, "0"}, {code10(P_UNKNOWN), 1000, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Consiste_Quantidade(ref(), c.pa, c.qt), L(c.flag))
            << c.pa.toStdString() << " " << c.qt;
}

TEST_P(LineRules, MunicipalityEthnicityAndCid) {
    // The municipality must match all six characters, so five characters or none give 1.
    struct Mun {
        const char *code, *flag;
    } mun[] = {{"355030", "0"}, {"355031", "1"}, {"35503", "1"}, {"", "1"}};
    for (const auto &c : mun)
        EXPECT_EQ(Consiste_Municipio(ref(), L(c.code)), L(c.flag)) << c.code;

    // 0001 with race 05 passes at 201010 but gives 5 at 201008. The unknown 0002, or any ethnicity
    // with race 01, gives 5. A blank ethnicity with race 05 gives 5 at 201010 but passes at
    // 200901, and a blank one with race 01 passes.
    struct EthnicityCase {
        const char *etnia, *cmp, *raca, *flag;
    } ethnicityCases[] = {
        {"0001", "201008", "05", "5"}, {"", "201010", "05", "5"},     {"    ", "201010", "05", "5"},
        {"0001", "201010", "05", "0"}, {"0002", "201010", "05", "5"}, {"0001", "201010", "01", "5"},
        {"", "201010", "01", "0"},     {"", "200901", "05", "0"},
    };
    for (const auto &c : ethnicityCases)
        EXPECT_EQ(Consiste_Etnia(ref(), L(c.etnia), L(c.cmp), L(c.raca)), L(c.flag))
            << c.etnia << " " << c.cmp << " " << c.raca;

    // A category gives 5, an unknown CID 1, and a sex restriction 3. A CID not paired with a
    // procedure that has a list gives 2 at 200810 and later, and passes at 200809 or with no
    // competence. A blank CID gives 6 only on a procedure with a list, and a procedure without a
    // list, or an unknown one, accepts any CID.
    struct Cid {
        const char *cid, *pa9, *sexo, *cmp, *flag;
    } cid[] = {
        {"A001", P_ZEI, "F", "201010", "0"},
        {"A00", P_ZEI, "F", "201010", "5"}, // padded to 4, a category
        {"ZZZ9", P_ZEI, "F", "201010", "1"},
        {"C530", P_ZEI, "F", "201010", "3"},
        {"C530", P_ZEI, "M", "201010", "0"},
        {"N400", P_ZEI, "M", "201010", "3"},
        {"B01", P_ZEI, "F", "201010", "2"},
        {"B01", P_ZEI, "F", "200810", "2"},
        {"B01", P_ZEI, "F", "200809", "0"},
        {"B01", P_ZEI, "F", "", "0"},
        {"", P_ZEI, "F", "201010", "6"},
        {"", P_FREE, "F", "201010", "0"},
        {"B01", P_FREE, "F", "201010", "0"},
        {"B01", "000000000", "F", "201010", "0"},
    };
    for (const auto &c : cid)
        EXPECT_EQ(Consiste_CID(ref(), L(c.cid), L(c.pa9), L(c.sexo), L(c.cmp)), L(c.flag))
            << c.cid << " " << c.pa9 << " " << c.sexo << " " << c.cmp;
}

// The result is 0 for sound dates and 1 for a blank competence. A bad birth date gives 3, whether
// invalid, partly blank, blank or after the attendance. A bad attendance date gives 4, whether
// invalid, short or after the competence month. A blank attendance date passes here.
TEST(LineRulesPure, DatesAndAge) {
    struct DatesCase {
        const char *cmp, *birth, *attendance;
        int result;
    } dateCases[] = {
        {"201010", "19800101", "20101005", 0},
        {"201010", "19800101", "", 0},
        {"", "19800101", "20101005", 1},
        {"201010", "19800230", "20101005", 3},
        {"201010", "20000229", "20101005", 0}, // leap year
        {"201010", "19000229", "20101005", 3}, // not a leap year
        {"201010", "1980010 ", "20101005", 3}, // partly blank
        {"201010", "", "20101005", 3},
        {"201010", "19800101", "20101032", 4},
        {"201010", "19800101", "20101", 4},
        {"201010", "19800101", "20101105", 4}, // after the competence
        {"201010", "20101006", "20101005", 3}, // born after the attendance
    };
    for (const auto &c : dateCases)
        EXPECT_EQ(Consiste_Datas(L(c.cmp), L(c.birth), L(c.attendance), L("")), c.result)
            << c.cmp << " " << c.birth << " " << c.attendance;

    // Age is whole days divided by 365, truncated toward zero. It is counted to the attendance
    // date or, when that is blank, to the first day of the competence month. 2000-01-01 to
    // 2010-01-01 is 3653 days, so 10; from 2000-01-05 it is 3649 days, so 9; 2012-10-06 to
    // 2010-10-05 is −732 days, so −2. An invalid date or a short competence gives 0.
    struct AgeCase {
        const char *birth, *attendance, *cmp;
        int age;
    } ageCases[] = {
        {"19800101", "20101005", "201010", 30},
        {"20000101", "", "201001", 10}, // from the first day of the competence month: 3653 days
        {"20000105", "", "201001", 9},  // 3649 days
        {"20000229", "20010227", "201010", 0}, // 364 days
        {"20000229", "20010228", "201010", 1}, // 365 days
        {"19800230", "20101005", "201010", 0},
        {"19800101", "2010100 ", "201010", 0},
        {"19800101", "", "2010", 0},
        {"20101006", "20101005", "201010", 0},
        {"20121006", "20101005", "201010", -2}, // truncated toward zero
    };
    for (const auto &c : ageCases)
        EXPECT_EQ(individualisedAge(L(c.birth), L(c.attendance), L(c.cmp)), c.age)
            << c.birth << " " << c.attendance << " " << c.cmp;

    // 01 to 06 and blank pass. Other codes, including a single character or one with a trailing
    // space, give 1.
    for (const char *ok : {"01", "02", "03", "04", "05", "06", "", "  "})
        EXPECT_EQ(characterOfAttendanceFlag(L(ok)), L("0")) << ok;
    for (const char *bad : {"07", "00", "1", "1 ", "AB"})
        EXPECT_EQ(characterOfAttendanceFlag(L(bad)), L("1")) << bad;
}

// isValidDate must agree with QDate::isValid at every point of the grid. For valid dates from 1896
// to 2104, the age from 1896-01-01 must equal daysTo / 365.
TEST(LineRulesPure, CalendarAgreesWithQDate) {
    // Days 0-32 of months 0-13 of years around the leap rules (1900 and 2100
    // not leap, 2000 leap) and at the bounds of four digits.
    const QDate from(1896, 1, 1);
    for (int y :
         {1, 1896, 1899, 1900, 1901, 1904, 1999, 2000, 2001, 2007, 2008, 2010, 2100, 2104, 9999}) {
        for (int m = 0; m <= 13; ++m)
            for (int d = 0; d <= 32; ++d) {
                // Zeros_Esquerda pads with zeros on the left to the given width.
                const QString text =
                    Zeros_Esquerda(y, 4) + Zeros_Esquerda(m, 2) + Zeros_Esquerda(d, 2);
                const bool valid = QDate::isValid(y, m, d);
                // ASSERT stops at the first disagreement instead of reporting thousands.
                ASSERT_EQ(isValidDate(text), valid) << text.toStdString();
                if (valid && y >= 1896 && y <= 2104) {
                    ASSERT_EQ(individualisedAge(u"18960101", text, u"201001"),
                              int(from.daysTo(QDate(y, m, d)) / 365))
                        << text.toStdString();
                }
            }
    }
    // QDate has no year 0, so the loop, which starts at year 1, never covers it.
    EXPECT_FALSE(isValidDate(u"00000101"));
}

// Each case changes one thing on the sound line, and only one flag is reported: race 06 with a
// blank professional NHI gives 6, not 2. P_ZEI requires the patient NHI, but character 02 or a
// procedure without the requirement waives it. A missing attendance date gives 9, except for
// P_FISIO or a code starting 080301. An attendance before 20071001, or in a competence past the
// current 201012, also gives 9.
TEST_P(LineRules, MiscellaneousFlagOfAnIndividualisedLine) {
    using Change = std::function<void(ProductionLine &)>;
    struct Case {
        const char *what;
        Change change;
        const char *flag;
    } cases[] = {
        {"sound line", [](ProductionLine &) {}, "0"},
        {"blank competence", [](ProductionLine &l) { l.cmp = L(""); }, "1"},
        {"bad birth date", [](ProductionLine &l) { l.dtnasc = L("19800230"); }, "3"},
        {"bad attendance date", [](ProductionLine &l) { l.dtaten = L("20101032"); }, "4"},
        {"born after attendance", [](ProductionLine &l) { l.dtnasc = L("20101006"); }, "3"},
        {"bad patient NHI", [](ProductionLine &l) { l.nhipac = L("100000000000008"); }, "F"},
        {"NHI required", [](ProductionLine &l) { l.nhipac = L(""); }, "8"},
        {"NHI required, urgency",
         [](ProductionLine &l) {
             l.nhipac = L("");
             l.caten = L("02");
         },
         "0"},
        {"NHI not required",
         [](ProductionLine &l) {
             l.nhipac = L("");
             l.pa = code10(P_KORA_ZEI);
         },
         "0"},
        {"no attendance date", [](ProductionLine &l) { l.dtaten = L(""); }, "9"},
        {"no attendance date, allowed",
         [](ProductionLine &l) {
             l.dtaten = L("");
             l.pa = code10(P_FISIO);
         },
         "0"},
        {"no attendance date, 080301",
         [](ProductionLine &l) {
             l.dtaten = L("        ");
             l.pa = L("0803010010");
         },
         "0"},
        {"attendance before 20071001",
         [](ProductionLine &l) {
             l.dtaten = L("20070930");
             l.cmp = L("200709");
             l.etnia = L("");
         },
         "9"},
        {"attendance on 20071001",
         [](ProductionLine &l) {
             l.dtaten = L("20071001");
             l.cmp = L("200710");
             l.etnia = L("");
         },
         "0"},
        {"attendance after the current competence",
         [](ProductionLine &l) {
             l.dtaten = L("20110105");
             l.cmp = L("201101");
         },
         "9"},
        {"race/colour", [](ProductionLine &l) { l.raca = L("06"); }, "6"},
        {"race/colour blank", [](ProductionLine &l) { l.raca = L(""); }, "6"},
        {"ethnicity without indigenous race", [](ProductionLine &l) { l.raca = L("99"); }, "5"},
        {"no ethnicity, race 99",
         [](ProductionLine &l) {
             l.raca = L("99");
             l.etnia = L("    ");
         },
         "0"},
        {"professional NHI zero", [](ProductionLine &l) { l.nhimed = L("000000000000000"); }, "2"},
        {"professional NHI blank", [](ProductionLine &l) { l.nhimed = L(""); }, "2"},
        {"first failure wins",
         [](ProductionLine &l) {
             l.raca = L("06");
             l.nhimed = L("");
         },
         "6"},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case.
        ProductionLine line = goodZeiLine();
        c.change(line);
        EXPECT_EQ(individualisedMiscellaneousFlag(ref(), line), L(c.flag)) << c.what;
    }
}

// The sound line's flags are all 0, and its age is written back as three digits, "030".
TEST_P(LineRules, WholeLines) {
    ProductionLine zei = goodZeiLine();
    LineFlags f = Consiste_ZEI(ref(), zei);
    EXPECT_EQ(
        QStringList({f.flpa, f.flcbo, f.flca, f.flida, f.flqt, f.fler, f.flmun, f.flcid, f.idade}),
        QStringList({L("0"), L("0"), L("0"), L("0"), L("0"), L("0"), L("0"), L("0"), L("030")}));

    // Sex M gives flpa 2, character 09 flca 1, quantity 6 flqt 2, the unknown municipality flmun 1
    // and the unpaired B01 flcid 2. The written age "7" comes back as "007", with flida 0.
    zei.sexo = L("M");
    zei.caten = L("09");
    zei.qtP = 6;
    zei.ibge = L("999999");
    zei.cid = L("B01");
    zei.idade = L("7");
    f = Consiste_ZEI(ref(), zei);
    EXPECT_EQ(
        QStringList({f.flpa, f.flcbo, f.flca, f.flida, f.flqt, f.fler, f.flmun, f.flcid, f.idade}),
        QStringList({L("2"), L("0"), L("1"), L("0"), L("2"), L("0"), L("1"), L("2"), L("007")}));

    // On a consolidated line the age " 3 " is trimmed and falls below P_AGE5's minimum, giving
    // flida 2. Quantity 0 gives flqt 1, 223505 passes because P_AGE5 has no occupation list, and
    // no age is written back.
    ProductionLine zem;
    zem.org = L("ZEM");
    zem.cmp = L("201010");
    zem.pa = code10(P_AGE5);
    zem.cbo = L("223505");
    zem.idade = L(" 3 ");
    zem.qtP = 0;
    f = Consiste_ZEM(ref(), zem);
    EXPECT_EQ(QStringList({f.flpa, f.flcbo, f.flca, f.flida, f.flqt, f.fler, f.flmun, f.flcid}),
              QStringList({L("0"), L("0"), L("0"), L("2"), L("1"), L("0"), L("0"), L("0")}));
    EXPECT_TRUE(f.idade.isEmpty());

    zem.pa = code10(P_ZEM); // quantity above PA_QTDMAX is not judged on a consolidated line
    zem.qtP = 50;
    zem.cbo = L("999999");
    // An age that is not a number gives flida 0, and the unknown occupation gives flcbo 4.
    zem.idade = L("abc");
    f = Consiste_ZEM(ref(), zem);
    EXPECT_EQ(QStringList({f.flpa, f.flcbo, f.flida, f.flqt}),
              QStringList({L("0"), L("4"), L("0"), L("0")}));
}

TEST_P(LineRules, AStoredLineReadBackIsJudgedAlike) {
    // Inserts one production line with a blank patient NHI and attendance date, category CID A00,
    // age "-1" and quantity 2.4, then reads it back through fromQuery.
    fb::Query &q = db_->session().query();
    q.setSql(QStringLiteral("INSERT INTO S_PRD (PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH, "
                            "PRD_SEQ, PRD_PA, PRD_NHIPAC, "
                            "PRD_NMPAC, PRD_DTNASC, PRD_SEXO, PRD_IBGE, PRD_DTATEN, PRD_CID, "
                            "PRD_IDADE, PRD_QT_P, PRD_CATEN, "
                            "PRD_ORG, PRD_RACA, PRD_ETNIA) VALUES ('1234560', '201010', "
                            "'100000000000007', '225125', '001', '01', "
                            ":pa, '', 'MARIA', '19800101', 'F', '355030', '', 'A00', '-1', 2.4, "
                            "'01', 'ZEI', '05', '0001')"));
    // The only placeholder is :pa.
    q.bind(0, code10(P_ZEI));
    q.exec();
    q.setSql(QStringLiteral("SELECT * FROM S_PRD"));
    ASSERT_TRUE(q.first());
    const ProductionLine line = ProductionLine::fromQuery(q);
    q.close();
    // Undoes only this insert, since the kit was committed, so the test's second run does not find
    // the first run's row.
    db_->session().rollback();

    EXPECT_EQ(line.etnia, L("0001")); // CHAR(4) of a four-character code
    // The quantity keeps its fraction.
    EXPECT_EQ(line.qtP, 2.4);
    const LineFlags f = Consiste_ZEI(ref(), line);
    // Blank attendance date (ERR9 after the NHI requirement ERR8), category CID,
    // and a stored age that is not an age written back as 000.
    EXPECT_EQ(QStringList({f.flpa, f.fler, f.flcid, f.flqt, f.idade}),
              QStringList({L("0"), L("8"), L("5"), L("0"), L("000")}));
}

// Live or Snapshot ends each test's name.
INSTANTIATE_TEST_SUITE_P(Both, LineRules, ::testing::Values(Kind::Live, Kind::Snapshot),
                         [](const auto &info) {
                             return info.param == Kind::Live ? "Live" : "Snapshot";
                         });

} // namespace
