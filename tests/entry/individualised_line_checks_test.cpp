// The widget-free decisions of the individualised line dialog: the OK checks
// in their order, typed dates, the patient's age and the race/colour labels,
// on a small kit in a fresh database.
#include "entry/individualised_line_checks.h"
#include "entry_fixture.h"
#include "kit_tables.h"
#include "reference/live_reference_data.h"
#include "rules/validators.h"
#include "support/test_db.h"
#include <functional>
#include <gtest/gtest.h>

using namespace zem;

namespace {

// Reads a UTF-8 literal, accented letters included, as a QString.
QString L(const char *s) {
    return QString::fromUtf8(s);
}

// P_PLAIN, P_PHYSIO and P_TFD are written with only their id; P_NHI also has PA_NHIPCN "S".
const char *const P_PLAIN = "030101007";  // needs an attendance date
const char *const P_PHYSIO = "030201003"; // 0302...: attendance date may be blank
const char *const P_TFD = "080301001";    // 080301...: attendance date may be blank
const char *const P_NHI = "030101009";    // PA_NHIPCN "S": demands the patient NHI

// The professional's NHI placed in every context; a patient NHI equal to it is refused.
const QString PROFESSIONAL = L("100000000000007");
// Passed as the current date; the checks fall back on it when the context's competence cannot be
// read.
const QDate TODAY(2008, 10, 20);

class IndividualisedLineChecks : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        db = new test::TempDatabase;
        test::KitTables kit(db->session());
        // The three CID rows are the ones the cases use: A000, accepted; A00, a category and
        // refused; and N400, accepted only with sex M. Municipality 35 plus 5030 makes the 355030
        // of the sound line.
        for (const char *id : {P_PLAIN, P_PHYSIO, P_TFD}) {
            test::ProcedureRow r;
            r.id = L(id);
            kit.procedure(r);
        }
        test::ProcedureRow nhi;
        nhi.id = L(P_NHI);
        nhi.nhipcn = L("S");
        kit.procedure(nhi);
        kit.cid(L("A000"), L(" "), L("S"), L("COLERA"));
        kit.cid(L("A00"), L(" "), L("N"), L("COLERA (CATEGORIA)"));
        kit.cid(L("N400"), L("1"), L("S"), L("HIPERPLASIA DA PROSTATA"));
        kit.municipality(L("35"), L("5030"), L("SAO PAULO"));
        db->session().commit();
        ref = new LiveReferenceData(db->session());
    }
    static void TearDownTestSuite() {
        delete ref;
        delete db;
    }

    // The sound line for P_PLAIN, with a patient NHI that differs from PROFESSIONAL.
    static IndividualisedLine validLine() { return test::soundLine(L("100000000060018"), P_PLAIN); }
    // The dialog context for row 2, the professional's NHI and CBO 225125, and competence 200810
    // unless the caller gives another.
    static LineDialogContext context(const QString &competence = L("200810")) {
        LineDialogContext c;
        c.row = 2;
        c.professionalNhi = PROFESSIONAL;
        c.professionalCbo = L("225125");
        c.competence = competence;
        return c;
    }

    static test::TempDatabase *db;
    static LiveReferenceData *ref;
};
// The static members are defined out of class; the suite's setup fills them and its teardown
// deletes them.
test::TempDatabase *IndividualisedLineChecks::db = nullptr;
LiveReferenceData *IndividualisedLineChecks::ref = nullptr;

// change edits a fresh sound line and context before the check. A null message means the line must
// be accepted. focus is the field the refusal must point at, the OK button when not given.
struct OkCase {
    const char *name;
    std::function<void(IndividualisedLine &, LineDialogContext &)> change;
    const char *message; // nullptr: accepted
    LineField focus = LineField::OkButton;
};

TEST_F(IndividualisedLineChecks, OkRefusesTheFirstFailingCheckAndFocusesItsField) {
    using F = LineField;
    // Each case changes the sound line as little as possible, so the order of the cases also shows
    // the order of the checks: the first failing check names its message and field. Refusals
    // always come as information boxes.
    const OkCase cases[] = {
        {"sound line", [](auto &, auto &) {}, nullptr},
        {"patient NHI is the professional's", [](auto &l, auto &) { l.patientNhi = PROFESSIONAL; },
         "NHI do Usuario é igual ao NHI do Profissional!", F::OkButton},
        {"31/02 birth date", [](auto &l, auto &) { l.birthDate = L("31/02/1990"); },
         "Data de Nascimento Inválida!", F::BirthDate},
        {"29/02 of a common year", [](auto &l, auto &) { l.birthDate = L("29/02/2023"); },
         "Data de Nascimento Inválida!", F::BirthDate},
        {"29/02 of a leap year", [](auto &l, auto &) { l.birthDate = L("29/02/2004"); }, nullptr},
        {"blank day of birth", [](auto &l, auto &) { l.birthDate = L("  /03/1990"); },
         "Data de Nascimento Inválida!", F::BirthDate},
        {"blank year of birth", [](auto &l, auto &) { l.birthDate = L("15/03/    "); },
         "Data de Nascimento Inválida!", F::BirthDate},
        {"blank name, bad birth date first",
         [](auto &l, auto &) {
             // A bad birth date is reported before a blank name.
             l.name = L("  ");
             l.birthDate = L("  /  /    ");
         },
         "Data de Nascimento Inválida!", F::BirthDate},
        {"blank name", [](auto &l, auto &) { l.name = L("   "); }, "Nome do Paciente Obrigatório!",
         F::Name},
        {"sex X", [](auto &l, auto &) { l.sex = L("X"); }, "Sexo do Paciente deve ser M ou F!",
         F::Sex},
        {"blank sex", [](auto &l, auto &) { l.sex.clear(); }, "Sexo do Paciente deve ser M ou F!",
         F::Sex},
        {"blank race/colour", [](auto &l, auto &) { l.raceColour = L(" "); },
         "Escolha uma opção de raça/cor valida na tela!", F::RaceColour},
        {"race/colour outside the list", [](auto &l, auto &) { l.raceColour = L("07"); },
         "Escolha uma opção de raça/cor valida na tela!", F::RaceColour},
        {"race/colour item with its trailing blank",
         [](auto &l, auto &) { l.raceColour = L("05 Indígena "); }, nullptr},
        {"municipality of 5 digits", [](auto &l, auto &) { l.municipality = L("35503"); },
         "Codigo do Municipio Inválido!", F::Municipality},
        {"procedure of 9 digits", [](auto &l, auto &) { l.procedure = L(P_PLAIN); },
         "Código do Procedimento Obrigatório ou incompleto!", F::Procedure},
        {"blank attendance date", [](auto &l, auto &) { l.attendanceDate = L("  /  /    "); },
         "Data de Atendimento Inválida!", F::BirthDate},
        {"31/02 attendance date", [](auto &l, auto &) { l.attendanceDate = L("31/02/2008"); },
         "Data de Atendimento Inválida!", F::BirthDate},
        {"attendance 30/09/2007", [](auto &l, auto &) { l.attendanceDate = L("30/09/2007"); },
         "Data deve ser maior que 31/09/2007!", F::AttendanceDate},
        {"attendance 01/10/2007", [](auto &l, auto &) { l.attendanceDate = L("01/10/2007"); },
         nullptr},
        {"attendance after the current competence",
         [](auto &l, auto &) { l.attendanceDate = L("01/11/2008"); },
         "A Data NÃO deve ser maior que a competência atual!", F::AttendanceDate},
        {"attendance on the last day of the current competence",
         [](auto &l, auto &) { l.attendanceDate = L("31/10/2008"); }, nullptr},
        {"born after the attendance", [](auto &l, auto &) { l.birthDate = L("11/10/2008"); },
         "A data de nascimento é maior que a data de atendimento!", F::BirthDate},
        {"born on the attendance day", [](auto &l, auto &) { l.birthDate = L("10/10/2008"); },
         nullptr},
        {"unknown CID", [](auto &l, auto &) { l.cid = L("ZZZZ"); }, "CID Obrigatório ou Inválido!",
         F::Cid},
        {"CID category", [](auto &l, auto &) { l.cid = L("A00"); }, "CID Obrigatório ou Inválido!",
         F::Cid},
        {"CID not for the sex", [](auto &l, auto &) { l.cid = L("N400"); },
         "CID Obrigatório ou Inválido!", F::Cid},
        {"CID for the sex",
         [](auto &l, auto &) {
             // N400 becomes acceptable once the sex is M.
             l.cid = L("N400");
             l.sex = L("M");
         },
         nullptr},
        {"known CID", [](auto &l, auto &) { l.cid = L("A000"); }, nullptr},
        {"procedure demands the NHI",
         [](auto &l, auto &) {
             // P_NHI demands the patient NHI when the line keeps the sound line's attendance
             // character "01".
             l.procedure = Digito_Procedimento(L(P_NHI));
             l.patientNhi.clear();
         },
         "Procedimento exige informação do NHI do Usuário!", F::PatientNhi},
        {"urgent attendance needs no NHI",
         [](auto &l, auto &) {
             l.procedure = Digito_Procedimento(L(P_NHI));
             l.patientNhi.clear();
             // Attendance character "02" lifts the NHI demand.
             l.caten = L("02");
         },
         nullptr},
        {"0302 with blank attendance date",
         [](auto &l, auto &) {
             // Codes starting 0302 or 080301 may leave the attendance date blank, either as the
             // blank mask or as an empty text.
             l.procedure = Digito_Procedimento(L(P_PHYSIO));
             l.attendanceDate = L("  /  /    ");
         },
         nullptr},
        {"080301 with blank attendance date",
         [](auto &l, auto &) {
             l.procedure = Digito_Procedimento(L(P_TFD));
             l.attendanceDate.clear();
         },
         nullptr},
        {"0302 blank date, competence before 10/2007",
         [](auto &l, auto &c) {
             l.procedure = Digito_Procedimento(L(P_PHYSIO));
             l.attendanceDate = L("  /  /    ");
             // With a blank date, the competence's first day stands in for the attendance date:
             // 200709 gives a day before 01/10/2007, which the lower-limit check refuses.
             c.competence = L("200709");
         },
         "Data deve ser maior que 31/09/2007!", F::AttendanceDate},
        {"0302 blank date, born after the competence's first day",
         [](auto &l, auto &) {
             l.procedure = Digito_Procedimento(L(P_PHYSIO));
             l.attendanceDate = L("  /  /    ");
             l.birthDate = L("02/10/2008");
         },
         "A data de nascimento é maior que a data de atendimento!", F::BirthDate},
        {"0302 blank date, competence unreadable: today",
         [](auto &l, auto &c) {
             l.procedure = Digito_Procedimento(L(P_PHYSIO));
             l.attendanceDate = L("  /  /    ");
             l.birthDate = L("21/10/2008");
             // "2008" is no readable competence, so TODAY (20/10/2008) stands in, and a birth on
             // 21/10/2008 comes after it.
             c.competence = L("2008");
         },
         "A data de nascimento é maior que a data de atendimento!", F::BirthDate},
    };
    for (const OkCase &c : cases) {
        SCOPED_TRACE(c.name);
        IndividualisedLine line = validLine();
        LineDialogContext ctx = context();
        c.change(line, ctx);
        // The fourth argument is the current competence, 200810, against which attendance dates
        // after 31/10/2008 are refused.
        const OkVerdict v = checkLineForOk(*ref, line, ctx, L("200810"), TODAY);
        if (!c.message) {
            EXPECT_TRUE(v.accepted) << v.message.toStdString();
            continue;
        }
        EXPECT_FALSE(v.accepted);
        EXPECT_EQ(v.message, L(c.message));
        EXPECT_EQ(int(v.focus), int(c.focus));
        EXPECT_EQ(v.box, BoxKind::Information);
    }
}

// An accepted verdict's written line keeps every flag the dialog gave it. It also keeps an
// attendance date that was read, but writes an empty one when a 0302 line left only the blank
// mask.
TEST_F(IndividualisedLineChecks, AcceptedLineKeepsItsFlagsAndDropsADateItDidNotRead) {
    IndividualisedLine line = validLine();
    line.procedureFlag = L("4");
    line.catenFlag = L("1");
    line.quantityFlag = L("2");
    line.generalFlag = L("F");
    line.municipalityFlag = L("1");
    line.cidFlag = L("3");
    OkVerdict v = checkLineForOk(*ref, line, context(), L("200810"), TODAY);
    ASSERT_TRUE(v.accepted);
    EXPECT_EQ(v.written.attendanceDate, L("10/10/2008"));
    const IndividualisedLine &w = v.written;
    EXPECT_EQ(QStringList({w.procedureFlag, w.catenFlag, w.quantityFlag, w.generalFlag,
                           w.municipalityFlag, w.cidFlag}),
              QStringList({L("4"), L("1"), L("2"), L("F"), L("1"), L("3")}));

    line.procedure = Digito_Procedimento(L(P_PHYSIO));
    line.attendanceDate = L("  /  /    ");
    v = checkLineForOk(*ref, line, context(), L("200810"), TODAY);
    ASSERT_TRUE(v.accepted);
    EXPECT_EQ(v.written.attendanceDate, QString());
}

// Only the full dd/mm/yyyy pattern, with every digit present, is read, and only as a real calendar
// day: 29/02 passes in 2024 but not in 2023. Stored dates are yyyymmdd, and an empty stored date
// shows as kEmptyDateText.
TEST(TypedDates, OnlyRealDaysInTheFullPatternAreRead) {
    struct {
        const char *text;
        bool valid;
    } const cases[] = {
        {"15/03/1990", true},  {"29/02/2024", true},  {"31/02/2008", false}, {"29/02/2023", false},
        {"  /03/1990", false}, {"15/  /1990", false}, {"15/03/    ", false}, {"15/03/19  ", false},
        {"  /  /    ", false}, {"", false},           {"32/01/2008", false}, {"15-03-1990", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readTypedDate(L(c.text)).has_value(), c.valid) << c.text;
    EXPECT_EQ(typedDateToStored(L("15/03/1990")), L("19900315"));
    EXPECT_EQ(storedDateToTyped(L("19900315")), L("15/03/1990"));
    EXPECT_EQ(storedDateToTyped(QString()), kEmptyDateText);
}

// Age is whole days divided by 365, not counted in birthdays. With a blank date the reference day
// is 01/10/2008, giving 18. From 15/03/1990, 10/03/2008 is 6570 days, exactly 18 times 365, so
// still 18; 09/03/2008 is one day short, giving 17. An unreadable birth date gives 0.
TEST(LineAge, ReferenceDateIsTheAttendanceOrTheCompetencesFirstDay) {
    IndividualisedLine l;
    l.birthDate = L("15/03/1990");
    l.procedure = Digito_Procedimento(L(P_PHYSIO));
    l.attendanceDate = L("  /  /    ");
    EXPECT_EQ(lineAge(l, L("200810")), 18);
    l.attendanceDate = L("10/03/2008"); // 6570 days: 18 years of 365 days
    EXPECT_EQ(lineAge(l, L("200810")), 18);
    l.attendanceDate = L("09/03/2008");
    EXPECT_EQ(lineAge(l, L("200810")), 17);
    l.birthDate = L("31/02/1990");
    l.attendanceDate = L("14/03/2008");
    EXPECT_EQ(lineAge(l, L("200810")), 0);
}

// The six known codes are labelled "code name"; any other code stays as it is. raceColourCode
// takes the code back from a list item with its trailing blank. ethnicityApplies only to code 05,
// and only from competence 201010 on.
TEST(RaceColour, LabelsOfTheSixCodesAndOtherValuesAsStored) {
    EXPECT_EQ(raceColourLabel(L("01")), L("01 Branca"));
    EXPECT_EQ(raceColourLabel(L("05")), L("05 Indígena"));
    EXPECT_EQ(raceColourLabel(L("99")), L("99 Sem informação"));
    EXPECT_EQ(raceColourLabel(L("07")), L("07"));
    EXPECT_EQ(raceColourCode(L("05 Indígena ")), L("05"));
    EXPECT_TRUE(ethnicityApplies(L("05 Indígena "), L("201010")));
    EXPECT_FALSE(ethnicityApplies(L("05 Indígena "), L("201009")));
    EXPECT_FALSE(ethnicityApplies(L("01 Branca "), L("201105")));
}

// Codes 01 to 06 have descriptions; 00 and 07 give an empty text.
TEST(AttendanceCharacter, DescriptionsOfTheSixCodes) {
    EXPECT_EQ(attendanceCharacterDescription(u"01"), L("Eletivo"));
    EXPECT_EQ(attendanceCharacterDescription(u"02"), L("Urgência"));
    EXPECT_EQ(attendanceCharacterDescription(u"06"),
              L("Outros tipos de Lesões e Enven.por agentes químicos ou físicos"));
    EXPECT_EQ(attendanceCharacterDescription(u"07"), QString());
    EXPECT_EQ(attendanceCharacterDescription(u"00"), QString());
}

} // namespace
