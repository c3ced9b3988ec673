// The individualised sheet without widgets: its storage (locked load and
// line writes in S_PRD) and the decisions of its screen (header checks,
// ages, conversions between the grid's cells and the stored records).
#include "entry/individualised_sheet.h"
#include "entry/sheet_store.h"
#include "kit_tables.h"
#include "reference/live_reference_data.h"
#include "rules/error_catalogue.h"
#include "rules/validators.h"
#include "support/qt_printers.h"
#include "support/test_db.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace zem;

namespace {

// Turns a UTF-8 literal into a QString so that accented names and race labels keep their
// characters. It is used for every input and every expected value.
QString L(const char *s) {
    return QString::fromUtf8(s);
}

const QString kMovement = L("200810");
const QString kEstb = L("1234567");
const QString kProfessional = L("100000000000007");

// The defaults are sheet 1, CBO 225125 and professional kProfessional for October 2008, the same
// month as kMovement. Passing another professional NHI or CBO gives a different sheet key, which
// the store tests use to show that sheets of the same number stay apart.
IndividualisedHeader header(const QString &sheet = L("1"), const QString &cbo = L("225125"),
                            const QString &nhi = kProfessional) {
    return {kEstb, nhi, cbo, L("10"), L("2008"), sheet};
}

// A line as the line dialog writes it into the grid.
IndividualisedLine patient(const char *procedure = "0301010072") {
    // Each field holds a value that the save rewrites or keeps in its own way: an accented name,
    // dd/MM/yyyy dates, and a race label with text and a trailing space after its code. Every flag
    // is left at its default.
    IndividualisedLine l;
    l.patientNhi = L("700000000000005");
    l.name = L("JOSÉ DA CONCEIÇÃO");
    l.birthDate = L("15/03/1990");
    l.sex = L("M");
    l.municipality = L("355030");
    l.attendanceDate = L("02/10/2008");
    l.procedure = L(procedure);
    l.quantity = L("2");
    l.cid = L("A09");
    l.caten = L("01");
    l.authorisation = L("AB12");
    l.raceColour = L("05 Indígena ");
    l.ethnicity = L("X123");
    return l;
}

// The columns are listed in the same order as the names in storedLine. Quantity is cast to INTEGER
// so that it compares as a whole number such as 2.
const QString kLineColumns =
    L("SELECT PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_NHIMED, PRD_CBO, PRD_PA,"
      " PRD_NHIPAC, PRD_NMPAC, PRD_DTNASC, PRD_SEXO, PRD_IBGE, PRD_DTATEN, PRD_CID, PRD_IDADE,"
      " CAST(PRD_QT_P AS INTEGER), PRD_CATEN, PRD_NAUT, PRD_MVM, PRD_FLPA, PRD_FLCBO, PRD_FLCA,"
      " PRD_FLIDA, PRD_FLQT, PRD_FLER, PRD_FLMUN, PRD_FLCID, PRD_RACA, PRD_ETNIA FROM S_PRD"
      " ORDER BY PRD_SEQ, PRD_MVM");

class IndividualisedStore : public ::testing::Test {
  protected:
    Session &s() { return db.session(); }

    // Wraps the grid's line n as one item through itemFor and saves it under the movement. Saving
    // lines[2] with n = 3 stores PRD_SEQ "03".
    void save(const IndividualisedHeader &h, const IndividualisedLines &lines, int n,
              const QString &movement = kMovement) {
        store.saveSheet({itemFor(h, lines, n)}, movement);
    }

    // The stored line's columns by name.
    QMap<QString, QString> storedLine() {
        // This list must keep the SELECT's column order, because each row is split on '|' and the
        // cells are paired with these names by position.
        const QStringList names{
            L("PRD_ORG"),    L("PRD_UID"),   L("PRD_CMP"),   L("PRD_FLH"),    L("PRD_SEQ"),
            L("PRD_NHIMED"), L("PRD_CBO"),   L("PRD_PA"),    L("PRD_NHIPAC"), L("PRD_NMPAC"),
            L("PRD_DTNASC"), L("PRD_SEXO"),  L("PRD_IBGE"),  L("PRD_DTATEN"), L("PRD_CID"),
            L("PRD_IDADE"),  L("PRD_QT_P"),  L("PRD_CATEN"), L("PRD_NAUT"),   L("PRD_MVM"),
            L("PRD_FLPA"),   L("PRD_FLCBO"), L("PRD_FLCA"),  L("PRD_FLIDA"),  L("PRD_FLQT"),
            L("PRD_FLER"),   L("PRD_FLMUN"), L("PRD_FLCID"), L("PRD_RACA"),   L("PRD_ETNIA")};
        const QStringList rows = test::rowsOf(s(), kLineColumns);
        // Exactly one row is expected, so tests that save several cases empty S_PRD between them.
        EXPECT_EQ(rows.size(), 1);
        const QStringList cells = rows.value(0).split(u'|');
        QMap<QString, QString> out;
        for (int i = 0; i < names.size(); ++i)
            out[names[i]] = cells.value(i);
        return out;
    }

    // db must be declared before store, because store is built from db.session() and members are
    // initialised in declaration order.
    test::TempDatabase db;
    SheetStore store{db.session()};
};

// Each flag gets a distinct value, so a swapped column shows up. PRD_FLCBO and PRD_FLIDA are not
// set on the line and come out "0".
TEST_F(IndividualisedStore, EveryColumnOfTheRecordComesFromItsCellOrTheHeader) {
    IndividualisedLines lines;
    lines[2] = patient();
    lines[2].procedureFlag = L("1");
    lines[2].catenFlag = L("2");
    lines[2].quantityFlag = L("3");
    lines[2].generalFlag = L("4");
    lines[2].municipalityFlag = L("5");
    lines[2].cidFlag = L("6");
    // Sheet "7" is stored padded as "007", and lines[2] saved as n = 3 becomes sequence "03".
    save(header(L("7")), lines, 3);
    // The stored name loses its accents, dates become yyyyMMdd, the age is 018 (15/03/1990 to
    // 02/10/2008), and the race label is cut to its code "05".
    const auto stored = storedLine();
    const struct {
        const char *column, *value;
    } expected[] = {
        {"PRD_ORG", "ZEI"},
        {"PRD_UID", "1234567"},
        {"PRD_CMP", "200810"},
        {"PRD_FLH", "007"},
        {"PRD_SEQ", "03"},
        {"PRD_NHIMED", "100000000000007"},
        {"PRD_CBO", "225125"},
        {"PRD_PA", "0301010072"},
        {"PRD_NHIPAC", "700000000000005"},
        {"PRD_NMPAC", "JOSE DA CONCEICAO"},
        {"PRD_DTNASC", "19900315"},
        {"PRD_SEXO", "M"},
        {"PRD_IBGE", "355030"},
        {"PRD_DTATEN", "20081002"},
        {"PRD_CID", "A09"},
        {"PRD_IDADE", "018"},
        {"PRD_QT_P", "2"},
        {"PRD_CATEN", "01"},
        {"PRD_NAUT", "AB12"},
        {"PRD_MVM", "200810"},
        {"PRD_FLPA", "1"},
        {"PRD_FLCBO", "0"},
        {"PRD_FLCA", "2"},
        {"PRD_FLIDA", "0"},
        {"PRD_FLQT", "3"},
        {"PRD_FLER", "4"},
        {"PRD_FLMUN", "5"},
        {"PRD_FLCID", "6"},
        {"PRD_RACA", "05"},
        {"PRD_ETNIA", "X123"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(stored.value(L(e.column)), L(e.value)) << e.column;
    // storedLine returns one entry per name, so equal sizes prove that expected covers every
    // column read.
    EXPECT_EQ(stored.size(), int(std::size(expected)));
}

TEST_F(IndividualisedStore, ValuesThatAreRewrittenOnTheWayIn) {
    struct Case {
        const char *what;
        std::function<void(IndividualisedHeader &, IndividualisedLine &)> change;
        const char *column, *value;
    } cases[] = {
        // Not rewritten: a stored sheet's short CBO is its key, and its new
        // lines must join it.
        {"short CBO", [](auto &h, auto &) { h.cbo = L("2251"); }, "PRD_CBO", "2251"},
        {"blank CBO", [](auto &h, auto &) { h.cbo = L(" "); }, "PRD_CBO", " "},
        {"blank attendance date", [](auto &, auto &l) { l.attendanceDate = L("          "); },
         "PRD_DTATEN", ""},
        // Against the first day of the competence's month: 01/10/2008.
        {"age without attendance date", [](auto &, auto &l) { l.attendanceDate = QString(); },
         "PRD_IDADE", "018"},
        {"unreadable birth date", [](auto &, auto &l) { l.birthDate = L("31/02/1990"); },
         "PRD_IDADE", "000"},
        {"race code kept as stored", [](auto &, auto &l) { l.raceColour = L("07"); }, "PRD_RACA",
         "07"},
        {"quantity not a number", [](auto &, auto &l) { l.quantity = L("x"); }, "PRD_QT_P", "0"},
        {"sheet and establishment with zeros",
         [](auto &h, auto &) {
             h.sheet = L("12");
             h.establishment = L("34567");
         },
         "PRD_UID", "0034567"},
    };
    for (const Case &c : cases) {
        IndividualisedHeader h = header();
        IndividualisedLines lines;
        lines[0] = patient();
        c.change(h, lines[0]);
        save(h, lines, 1);
        EXPECT_EQ(storedLine().value(L(c.column)), L(c.value)) << c.what;
        s().run(L("DELETE FROM S_PRD"));
    }
}

// The stored line's key includes the professional NHI and the CBO. The two saves below therefore
// insert new rows instead of overwriting the first.
TEST_F(IndividualisedStore, SecondSaveUpdatesTheLineAndABlankProcedureDeletesIt) {
    IndividualisedLines lines;
    lines[0] = patient();
    save(header(), lines, 1);
    // The same line of another professional, and of another CBO.
    save(header(L("1"), L("225125"), L("800000000000001")), lines, 1);
    save(header(L("1"), L("322205")), lines, 1);

    lines[0].quantity = L("9");
    lines[0].name = L("MARIA");
    // Same header as the first save: only that row takes quantity 9 and the name MARIA.
    save(header(), lines, 1);
    EXPECT_EQ(test::rowsOf(s(), L("SELECT PRD_NHIMED, PRD_CBO, CAST(PRD_QT_P AS INTEGER), "
                                  "PRD_NMPAC FROM S_PRD ORDER BY PRD_NHIMED, PRD_CBO")),
              (QStringList{L("100000000000007|225125|9|MARIA"),
                           L("100000000000007|322205|2|JOSE DA CONCEICAO"),
                           L("800000000000001|225125|2|JOSE DA CONCEICAO")}));

    // A default line has an empty procedure, which the save treats as removing that line's row for
    // this header only.
    lines[0] = IndividualisedLine{};
    save(header(), lines, 1);
    EXPECT_EQ(test::rowsOf(s(), L("SELECT PRD_NHIMED, PRD_CBO FROM S_PRD "
                                  "ORDER BY PRD_NHIMED, PRD_CBO")),
              (QStringList{L("100000000000007|322205"), L("800000000000001|225125")}));
}

// Saving under 200810 finds no row of that movement and inserts one, and the next save rewrites
// both rows that share the key. The UPDATE then moves one of them back to 200809. The empty save
// removes only the 200810 row.
TEST_F(IndividualisedStore, UpdateReachesRowsOfAnyMovementButDeleteOnlyTheCurrentOnes) {
    IndividualisedLines lines;
    lines[0] = patient();
    save(header(), lines, 1, L("200809"));
    lines[0].quantity = L("4");
    save(header(), lines, 1); // no row of 200810: inserted
    lines[0].quantity = L("6");
    save(header(), lines, 1); // both rows of the key rewritten
    EXPECT_EQ(test::rowsOf(s(), L("SELECT PRD_MVM, CAST(PRD_QT_P AS INTEGER) FROM S_PRD "
                                  "ORDER BY PRD_MVM")),
              (QStringList{L("200810|6"), L("200810|6")}));

    // ROWS 1 limits the UPDATE to one of the two identical rows.
    s().run(L("UPDATE S_PRD SET PRD_MVM = '200809' WHERE PRD_QT_P = 6 AND PRD_MVM = '200810' "
              "AND PRD_NMPAC IS NOT NULL ROWS 1"));
    save(header(), IndividualisedLines{}, 1);
    EXPECT_EQ(test::rowsOf(s(), L("SELECT PRD_MVM FROM S_PRD")), QStringList{L("200809")});
}

TEST_F(IndividualisedStore, WrittenLinesLoadBackAsTheGridShowsThem) {
    IndividualisedLines lines;
    lines[0] = patient();
    lines[1] = patient("0302010017");
    lines[1].attendanceDate = QString();
    lines[1].raceColour = L("07");
    lines[1].cidFlag = L("2");
    for (int n = 1; n <= 2; ++n)
        save(header(), lines, n);
    s().run(L("UPDATE S_PRD SET PRD_FLER = NULL WHERE PRD_SEQ = '02'"));
    // Another professional's sheet with the same number is not part of it.
    save(header(L("1"), L("225125"), L("800000000000001")), lines, 1);

    const IndividualisedLoad load = store.loadIndividualised(header().key(), kMovement);
    ASSERT_EQ(load.lines.size(), 2u);
    EXPECT_FALSE(load.moreThanLimit);
    // Lines are keyed by sequence, so the check does not depend on the order of the load.
    std::map<QString, IndividualisedLine> bySeq;
    for (const auto &stored : load.lines)
        bySeq[stored.seq] = lineFromStored(stored);

    IndividualisedLine first = patient();
    // Loaded back, the name has no accents and the race label has lost its trailing space.
    first.name = L("JOSE DA CONCEICAO");
    first.raceColour = L("05 Indígena");
    EXPECT_EQ(cellsOf(bySeq[L("01")]), cellsOf(first));
    const IndividualisedLine &second = bySeq[L("02")];
    // A missing attendance date loads as ten spaces.
    EXPECT_EQ(second.attendanceDate, L("          "));
    EXPECT_EQ(second.raceColour, L("07"));
    EXPECT_EQ(second.cidFlag, L("2"));
    EXPECT_EQ(second.generalFlag, L("0"));
    EXPECT_EQ(store.loadIndividualised(header().key(), L("200809")).lines.size(), 0u);
}

TEST_F(IndividualisedStore, LoadReadsTwentyLinesAndTellsWhenMoreAreStored) {
    IndividualisedLines lines;
    for (int n = 1; n <= 20; ++n) {
        lines[n - 1] = patient();
        save(header(), lines, n);
    }
    EXPECT_FALSE(store.loadIndividualised(header().key(), kMovement).moreThanLimit);
    save(header(), lines, 20); // updates, still 20 rows
    s().run(L("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_NHIMED, "
              "PRD_CBO, PRD_MVM, PRD_PA) VALUES ('ZEI', :uid, '200810', '001', '21', :nhi, "
              "'225125', '200810', '0301010072')"),
            {kEstb, kProfessional});
    const IndividualisedLoad load = store.loadIndividualised(header().key(), kMovement);
    EXPECT_EQ(load.lines.size(), 20u);
    EXPECT_TRUE(load.moreThanLimit);
}

TEST_F(IndividualisedStore, SheetHeldByAnotherSessionIsRefusedAtOnce) {
    IndividualisedLines lines;
    lines[0] = patient();
    save(header(), lines, 1);
    // The commit ends this session's transaction, so the other session can load and hold the
    // sheet.
    s().commit();
    auto other = db.openAnother();
    SheetStore(*other).loadIndividualised(header().key(), kMovement);

    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(store.loadIndividualised(header().key(), kMovement), SheetLocked);
    // Refusal within 5 s shows that the load does not wait on the other session's hold.
    EXPECT_LT(timer.elapsed(), 5000);
    // Another professional's sheet of the same number is free.
    EXPECT_NO_THROW(store.loadIndividualised(
        header(L("1"), L("225125"), L("800000000000001")).key(), kMovement));
    // Once the other session rolls back, its hold ends and this session loads the sheet's one
    // line.
    other->rollback();
    EXPECT_EQ(store.loadIndividualised(header().key(), kMovement).lines.size(), 1u);
}

// ---- Decisions of the screen ---------------------------------------------------

class IndividualisedChecks : public ::testing::Test {
  protected:
    // A single database is shared by every check test. It registers CBO 225125 as known, which
    // leaves 999999 unknown, and commits before any test runs.
    static void SetUpTestSuite() {
        db = new test::TempDatabase;
        test::KitTables kit(db->session());
        kit.code(L("50"), L("225125"), L("MEDICO CLINICO"));
        db->session().commit();
    }
    // The database is deleted after every test has run, and so after each fixture's ref has been
    // destroyed.
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    static inline test::TempDatabase *db = nullptr;
    LiveReferenceData ref{db->session()};
};

// The load check looks only at presence and ranges. The save check also tests check digits, zero
// NHIs and the CBO against the reference data, and skips fields that are disabled.
TEST_F(IndividualisedChecks, HeaderChecksOfTheLoadAndTheSave) {
    using F = HeaderFault;
    // Builds an establishment with a valid check digit from "123456".
    const QString estb = Digito_Modulo11(u"123456", 6, u"765432");
    // Adding 1 mod 10 to the last digit always changes it; for example, 9 becomes 0.
    const QString wrongDigit = estb.left(6) + QString::number((estb.right(1).toInt() + 1) % 10);
    struct Case {
        const char *what;
        std::function<void(IndividualisedHeader &, HeaderFieldsEnabled &)> change;
        F load, save;
    } cases[] = {
        {"valid", [](auto &, auto &) {}, F::None, F::None},
        {"sheet 0", [](auto &h, auto &) { h.sheet = L("0"); }, F::Sheet, F::Sheet},
        {"sheet blank, field disabled",
         [](auto &h, auto &e) {
             h.sheet = QString();
             e.sheet = false;
         },
         F::Sheet, F::None},
        {"establishment 0", [](auto &h, auto &) { h.establishment = L("0"); }, F::Establishment,
         F::Establishment},
        {"wrong check digit", [&](auto &h, auto &) { h.establishment = wrongDigit; }, F::None,
         F::Establishment},
        {"wrong check digit, field disabled",
         [&](auto &h, auto &e) {
             h.establishment = wrongDigit;
             e.establishment = false;
         },
         F::None, F::None},
        {"month 13", [](auto &h, auto &) { h.month = L("13"); }, F::Month, F::Month},
        {"professional blank", [](auto &h, auto &) { h.professionalNhi = QString(); },
         F::ProfessionalNhi, F::ProfessionalNhi},
        {"professional zeros", [](auto &h, auto &) { h.professionalNhi = L("000000000000000"); },
         F::None, F::ProfessionalNhi},
        {"professional wrong digit",
         [](auto &h, auto &) { h.professionalNhi = L("100000000000008"); }, F::None,
         F::ProfessionalNhi},
        {"CBO short", [](auto &h, auto &) { h.cbo = L("2251"); }, F::None, F::Cbo},
        {"CBO unknown", [](auto &h, auto &) { h.cbo = L("999999"); }, F::None, F::Cbo},
        {"CBO unknown, field disabled",
         [](auto &h, auto &e) {
             h.cbo = L("999999");
             e.cbo = false;
         },
         F::None, F::None},
        {"competence May 2008", [](auto &h, auto &) { h.month = L("5"); }, F::Competence,
         F::Competence},
        {"competence June 2008", [](auto &h, auto &) { h.month = L("6"); }, F::None, F::None},
        {"competence November 2008", [](auto &h, auto &) { h.month = L("11"); }, F::Competence,
         F::Competence},
        {"sheet checked before the month",
         [](auto &h, auto &) {
             // Both the sheet and the month are faulty, and Sheet is reported, which fixes the
             // order of the checks.
             h.sheet = L("1000");
             h.month = L("0");
         },
         F::Sheet, F::Sheet},
    };
    for (const Case &c : cases) {
        // Each case starts from a header with a valid-digit establishment and default
        // HeaderFieldsEnabled, which the disabled cases turn off one field at a time.
        IndividualisedHeader h = header();
        h.establishment = estb;
        HeaderFieldsEnabled enabled;
        c.change(h, enabled);
        // The fault enums are compared as int so that a failure prints their numbers.
        EXPECT_EQ(int(checkHeaderForLoad(h, kMovement)), int(c.load)) << c.what;
        EXPECT_EQ(int(checkHeaderForSave(ref, h, enabled, kMovement)), int(c.save)) << c.what;
    }
}

// An empty or all-zero NHI and a blank CBO get the mandatory-field text. A wrong check digit gets
// catalogue message ERRF, and a short or unknown CBO gets CBO4.
TEST_F(IndividualisedChecks, ProfessionalFieldExits) {
    struct Case {
        bool nhi; // else CBO
        const char *text;
        QString message; // empty: accepted
    } cases[] = {
        {true, "", L("NHI Profissional Obrigatorio!")},
        {true, "000", L("NHI Profissional Obrigatorio!")},
        {true, "100000000000008", Mensagem_Erro(u"ERRF")},
        {true, "100000000000007", {}},
        {false, " ", L("CBO Profissional Obrigatorio!")},
        {false, "2251", Mensagem_Erro(u"CBO4")},
        {false, "999999", Mensagem_Erro(u"CBO4")},
        {false, "225125", {}},
    };
    for (const Case &c : cases) {
        const auto message =
            c.nhi ? professionalNhiExit(L(c.text)) : professionalCboExit(ref, L(c.text));
        // No message means the field is accepted, which compares here as an empty string.
        EXPECT_EQ(message.value_or(QString()), c.message) << c.text;
    }
}

// The age is whole years from birth to attendance. A blank attendance date falls back to
// 01/10/2008 for competence 200810. A birth after attendance gives -1, and no procedure or an
// unreadable birth date gives 0.
TEST(IndividualisedAge, AgeOfALineAndTheFirstNegativeOne) {
    struct Case {
        const char *birth, *attendance, *procedure;
        int age;
    } cases[] = {
        {"15/03/1990", "02/10/2008", "0301010072", 18},
        {"15/03/1990", "", "0302010017", 18}, // the first day of the competence's month
        {"15/03/1990", "          ", "0302010017", 18},
        {"05/10/2008", "01/10/2008", "0301010072", 0}, // a few days: truncated toward zero
        {"01/10/2009", "30/09/2008", "0301010072", -1},
        {"01/10/2009", "30/09/2008", "", 0}, // no procedure, no age
        {"31/02/1990", "02/10/2008", "0301010072", 0},
    };
    for (const Case &c : cases) {
        IndividualisedLine l;
        l.birthDate = L(c.birth);
        l.attendanceDate = L(c.attendance);
        l.procedure = L(c.procedure);
        EXPECT_EQ(savedAge(l, L("200810")), c.age) << c.birth << " " << c.attendance;
    }
    // firstNegativeAge returns the 1-based number of the first line with a negative age, or 0 if
    // there is none. lines[6] gives 7 and the later lines[9] is ignored.
    IndividualisedLines lines;
    lines[4] = patient();
    EXPECT_EQ(firstNegativeAge(lines, L("200810")), 0);
    lines[6] = patient();
    lines[6].birthDate = L("01/10/2009");
    lines[6].attendanceDate = L("30/09/2008");
    lines[9] = lines[6];
    EXPECT_EQ(firstNegativeAge(lines, L("200810")), 7);
}

// A flag set to "2" colours only its own column. generalFlag maps to -1, so it matches no column.
TEST(IndividualisedGrid, RedCellsFollowTheirFlags) {
    const struct {
        QString IndividualisedLine::*flag;
        int column;
    } cases[] = {
        {&IndividualisedLine::municipalityFlag, 5}, {&IndividualisedLine::procedureFlag, 7},
        {&IndividualisedLine::quantityFlag, 8},     {&IndividualisedLine::cidFlag, 9},
        {&IndividualisedLine::catenFlag, 10},       {&IndividualisedLine::generalFlag, -1},
    };
    for (const auto &c : cases) {
        IndividualisedLine l;
        l.*(c.flag) = L("2");
        // The loop runs from 0 to kLineCells inclusive, one past the last cell.
        for (int column = 0; column <= kLineCells; ++column)
            EXPECT_EQ(cellFlagged(l, column), column == c.column) << c.column << " " << column;
    }
}

TEST(IndividualisedGrid, PreviousPatientIsTheLineAbove) {
    IndividualisedLines lines;
    lines[0] = patient();
    const PreviousPatient p = previousPatient(lines, 2);
    EXPECT_EQ(
        QStringList({p.nhi, p.name, p.birthDate, p.sex, p.municipality, p.raceColour, p.ethnicity}),
        QStringList({L("700000000000005"), L("JOSÉ DA CONCEIÇÃO"), L("15/03/1990"), L("M"),
                     L("355030"), L("05 Indígena "), L("X123")}));
    EXPECT_TRUE(previousPatient(lines, 1).nhi.isEmpty());
    EXPECT_TRUE(previousPatient(lines, 3).nhi.isEmpty());
}

} // namespace
