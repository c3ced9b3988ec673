// The individualised line dialog driven by keys on its real widgets,
// offscreen, with a scripted prompter and a small kit in a fresh database.
#include "core/app_state.h"
#include "core/ui/field_helpers.h"
#include "entry/patient_register.h"
#include "entry/ui/individualised_line_dialog.h"
#include "entry_fixture.h"
#include "kit_tables.h"
#include "reference/ui/search_dialog.h"
#include "rules/validators.h"
#include "screen_driver.h"
#include "support/qt_printers.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <gtest/gtest.h>

using namespace zem;

namespace {

// Builds a QString from UTF-8, so literals with accents such as "Indígena" or "CONCEIÇÃO" compare
// exactly with the text the widgets hold.
QString L(const char *s) {
    return QString::fromUtf8(s);
}

const char *const P_PLAIN = "030101007";  // needs an attendance date
const char *const P_PHYSIO = "030201003"; // may go without attendance date
const char *const P_NHI = "030101009";    // demands the patient NHI
// Both are patient-style NHIs: the case "NHI of the professional" types PROFESSIONAL into the
// patient field to reach the equal-NHI message, and PATIENT is the patient of every sound line.
const QString PROFESSIONAL = L("100000000000007");
const QString PATIENT = L("100000000060018");

// Runs the event loop three times rather than once, so events posted while earlier ones are
// handled, such as a focus move queued from an exit handler, have taken effect before the test
// asserts.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// One temporary database serves the whole suite, while each test opens its own dialog, state and
// prompter. The kit is committed once at suite start. Anything a test leaves in an open
// transaction is rolled back in TearDown, and later tests that expect an empty CADNHI rely on
// that.
class LineDialog : public ::testing::Test {
  protected:
    // The kit holds the plain and physiotherapy procedures, each described as "CONSULTA <id>", the
    // procedure whose nhipcn is "S", one CID, one municipality that "355030" finds, and one
    // ethnicity code. It is committed so the per-test rollbacks leave it in place.
    static void SetUpTestSuite() {
        test::ensureApplication("individualised_line_dialog_tests");
        db = new test::TempDatabase;
        db->setCompetence(L("200810"));
        test::KitTables kit(db->session());
        for (const char *id : {P_PLAIN, P_PHYSIO}) {
            test::ProcedureRow r;
            r.id = L(id);
            r.description = L("CONSULTA ") + L(id);
            kit.procedure(r);
        }
        test::ProcedureRow nhi;
        nhi.id = L(P_NHI);
        nhi.nhipcn = L("S");
        kit.procedure(nhi);
        kit.cid(L("A000"), L(" "), L("S"), L("COLERA"));
        kit.municipality(L("35"), L("5030"), L("SAO PAULO"));
        kit.code(L("58"), L("X001"), L("ETNIA DE TESTE"));
        db->session().commit();
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }

    void SetUp() override {
        // Matches the default competence of context(), so the date bounds checked on exit and the
        // competence in the context agree.
        state.competence = L("200810");
        state.competenceMonth = L("10");
        state.competenceYear = L("2008");
    }
    void TearDown() override {
        // The dialog is destroyed before any rollback, and the check fails the test if a planned
        // confirm answer was never asked for.
        dialog.reset();
        if (db->session().inTransaction())
            db->session().rollback();
        EXPECT_TRUE(prompter.allAnswersUsed());
    }

    // Cases start from this valid line and change only the field under test, so any message that
    // appears comes from that field.
    static IndividualisedLine soundLine() { return test::soundLine(PATIENT, P_PLAIN); }
    // Row 1 with no previous patient is the default; the test of "+" sets ctx.previous itself for
    // later rows.
    static LineDialogContext context(int row = 1, const QString &competence = L("200810")) {
        LineDialogContext c;
        c.row = row;
        c.professionalNhi = PROFESSIONAL;
        c.professionalCbo = L("225125");
        c.competence = competence;
        return c;
    }

    // Replaces any earlier dialog and installs a search stub that records the kind asked for and
    // returns searchAnswer. The dialog is then filled, shown and waited on until active, so key
    // clicks reach the widget that holds the focus.
    TF_cad_Seq_ZEI &open(const IndividualisedLine &line = {},
                         const LineDialogContext &ctx = context()) {
        dialog.reset();
        prompter.clear();
        dialog = std::make_unique<TF_cad_Seq_ZEI>(db->session(), prompter, state);
        dialog->setSearch([this](int kind) {
            searched.push_back(kind);
            return searchAnswer;
        });
        dialog->fill(line, ctx);
        dialog->show();
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        settle();
        return *dialog;
    }

    // Looks a child up by object name, as a QLineEdit unless another type is given; a missing
    // widget fails the test with its name and yields null.
    template <class W = QLineEdit> W *w(const char *name) {
        W *x = dialog->findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(x) << name;
        return x;
    }
    // An editable QComboBox gives the focus to its inner line edit, so that editor is mapped back
    // to its box and the tests can expect "RacaCor_ComboBox".
    QString focusName() const {
        QWidget *f = QApplication::focusWidget();
        if (f && f->parentWidget() && qobject_cast<QComboBox *>(f->parentWidget()))
            f = f->parentWidget();
        return f ? f->objectName() : QString();
    }
    void key(int k) {
        // Sent to whatever holds the focus now, so a run of keys follows the focus moves the
        // dialog makes.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        settle();
    }
    void type(const QString &text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        settle();
    }
    // Puts the focus on the field, replaces its text by typing and leaves it
    // with Enter, unless a full field has moved on by itself.
    void leaveWith(const char *name, const QString &text) {
        QLineEdit *e = w(name);
        e->setFocus();
        settle();
        e->clear();
        // Cleared after the focus move and before typing, so only what typing and leaving this
        // field raises is compared.
        prompter.clear();
        QTest::keyClicks(e, text);
        // A field filled to its length has already moved the focus on; a Return here would act on
        // the next widget instead.
        if (QApplication::focusWidget() == e)
            QTest::keyClick(e, Qt::Key_Return);
        settle();
    }
    QString label(const char *name) { return w<QLabel>(name)->text(); }

    static test::TempDatabase *db;
    AppState state;
    test::ScriptedPrompter prompter;
    std::unique_ptr<TF_cad_Seq_ZEI> dialog;
    std::vector<int> searched;
    QString searchAnswer;
};
test::TempDatabase *LineDialog::db = nullptr;

TEST_F(LineDialog, OpensFilledWithTheCaptionAndTheFocusOnTheNhi) {
    IndividualisedLine line = soundLine();
    line.raceColour = L("05 Indígena");
    line.ethnicity = L("X001");
    open(line, context(7));
    EXPECT_EQ(dialog->windowTitle(), L("Cadastra Linha da Produção Individualizada"));
    // The label joins "SEQUENCIA :" to the row given in the context, 7 here.
    EXPECT_EQ(label("Sequencia_Label"), L("SEQUENCIA :7"));
    EXPECT_EQ(label("CMP_Label"), L("200810"));
    // The competence is held in a hidden label rather than shown.
    EXPECT_FALSE(w<QLabel>("CMP_Label")->isVisible());
    EXPECT_EQ(focusName(), L("NHI_Edit"));
    EXPECT_EQ(label("Label7"), L(" F1-Pesquisar  / ESC - Cancela / Retorna"));
    EXPECT_EQ(w("DT_NASC_MaskEdit")->displayText(), L("15/03/1990"));
    EXPECT_TRUE(w("Etnia_Edit")->isEnabled());
    // Right after fill the dialog is loading: a full field filled by the opener does not advance
    // until a key is typed.
    EXPECT_TRUE(dialog->loading());
    QStringList items;
    for (int i = 0; i < w<QComboBox>("RacaCor_ComboBox")->count(); ++i)
        items << w<QComboBox>("RacaCor_ComboBox")->itemText(i);
    EXPECT_EQ(items, QStringList({L("01 Branca "), L("02 Preta "), L("03 Parda"), L("04 Amarela "),
                                  L("05 Indígena "), L("99 Sem informação")}));
    // Before the opener fills it the box shows "99 Sem informação"; an empty
    // cell empties it, and the ethnicity stays disabled.
    EXPECT_EQ(TF_cad_Seq_ZEI(db->session(), prompter, state)
                  .findChild<QComboBox *>(L("RacaCor_ComboBox"))
                  ->currentText(),
              L("99 Sem informação"));
    // An empty line: no race colour, no ethnicity, and a blank birth date shown through its mask.
    open();
    EXPECT_EQ(w<QComboBox>("RacaCor_ComboBox")->currentText(), QString());
    EXPECT_FALSE(w("Etnia_Edit")->isEnabled());
    EXPECT_EQ(w("DT_NASC_MaskEdit")->displayText(), L("__/__/____"));
}

// One exit check. messages lists information or error boxes and questions lists
// continue-with-error questions, both in order. answers are planned confirm replies. focusAfter
// names the widget expected to hold the focus. red tells whether the field ends up painted red.
// line, when set, changes the sound line before the dialog opens.
struct ExitCase {
    const char *name;
    const char *field;
    QString typed;
    std::vector<const char *> messages;  // information or error boxes, in order
    std::vector<const char *> questions; // continue-with-error questions
    std::vector<bool> answers;
    const char *focusAfter;
    bool red = false;
    std::function<void(IndividualisedLine &)> line = nullptr;
};

TEST_F(LineDialog, EachFieldExitShowsItsMessageAndSendsTheFocus) {
    // Short NHIs and impossible or incomplete birth dates stay put without any box, while
    // 29/02/2004, a leap day, goes on. Lower-case "m" is accepted as the sex. With competence
    // 200810 an attendance date in November 2008 is refused and 31/10/2008 passes. Codes missing
    // from the kit ask whether to continue: answered No the focus stays, answered Yes it moves on.
    // In this table every case that asks a question also expects the field painted red, whichever
    // answer is given.
    const ExitCase cases[] = {
        {"NHI zero", "NHI_Edit", L("000000000000000"), {"NHI Invalido!"}, {}, {}, "NHI_Edit"},
        {"NHI short", "NHI_Edit", L("1000000"), {}, {}, {}, "NHI_Edit"},
        {"NHI of the professional",
         "NHI_Edit",
         L("100000000000007"),
         {"NHI do Usuario é igual ao NHI do Profissional!"},
         {},
         {},
         "NHI_Edit"},
        {"NHI wrong check, No",
         "NHI_Edit",
         L("100000000000008"),
         {},
         {"020-NHI: DIG.VERIFICADOR INCORRETO!\rCONTINUA(C/ERRO)"},
         {false},
         "NHI_Edit",
         true},
        {"NHI wrong check, Yes",
         "NHI_Edit",
         L("100000000000008"),
         {},
         {"020-NHI: DIG.VERIFICADOR INCORRETO!\rCONTINUA(C/ERRO)"},
         {true},
         "Nome_Edit",
         true},
        {"blank name", "Nome_Edit", L(""), {"Nome do Paciente Obrigatório!"}, {}, {}, "Nome_Edit"},
        {"birth 31/02", "DT_NASC_MaskEdit", L("31021990"), {}, {}, {}, "DT_NASC_MaskEdit"},
        {"birth 29/02/2023", "DT_NASC_MaskEdit", L("29022023"), {}, {}, {}, "DT_NASC_MaskEdit"},
        {"birth without year", "DT_NASC_MaskEdit", L("1503"), {}, {}, {}, "DT_NASC_MaskEdit"},
        {"birth 29/02/2004", "DT_NASC_MaskEdit", L("29022004"), {}, {}, {}, "Sexo_Edit"},
        {"sex refused letters",
         "Sexo_Edit",
         L("x"),
         {"Sexo do Paciente deve ser M ou F!"},
         {},
         {},
         "Sexo_Edit"},
        {"sex lower case m", "Sexo_Edit", L("m"), {}, {}, {}, "RacaCor_ComboBox"},
        {"municipality short",
         "Municipio_Edit",
         L("3550"),
         {"Codigo do Municipio Inválido!"},
         {},
         {},
         "Municipio_Edit"},
        {"municipality not in the kit",
         "Municipio_Edit",
         L("999999"),
         {},
         {"024-MUNICIPIO NAO CADASTRADO!\rCONTINUA(C/ERRO)"},
         {false},
         "Municipio_Edit",
         true},
        {"attendance 30/09/2007",
         "DT_ATEND_MaskEdit",
         L("30092007"),
         {"Data deve ser maior que 31/09/2007!"},
         {},
         {},
         "DT_ATEND_MaskEdit"},
        {"attendance 31/02/2008",
         "DT_ATEND_MaskEdit",
         L("31022008"),
         {"Data deve ser maior que 31/09/2007!"},
         {},
         {},
         "DT_ATEND_MaskEdit"},
        {"attendance in November 2008",
         "DT_ATEND_MaskEdit",
         L("01112008"),
         {"A Data NÃO deve ser maior que a competência atual!"},
         {},
         {},
         "DT_ATEND_MaskEdit"},
        {"attendance 31/10/2008", "DT_ATEND_MaskEdit", L("31102008"), {}, {}, {}, "PA_Edit"},
        {"attendance blank for a plain procedure",
         "DT_ATEND_MaskEdit",
         L(""),
         {"Data deve ser maior que 31/09/2007!"},
         {},
         {},
         "DT_ATEND_MaskEdit"},
        {"procedure zero",
         "PA_Edit",
         L("0000000000"),
         {"Código do Procedimento Obrigatório!"},
         {},
         {},
         "PA_Edit"},
        {"procedure unknown, Yes",
         "PA_Edit",
         Digito_Procedimento(L("030101999")),
         {},
         {"001-PROCEDIMENTO NAO CADASTRADO NA COMPETENCIA!\rCONTINUA(C/ERRO)"},
         {true},
         "QTD_Edit",
         true},
        {"procedure without its attendance date",
         "PA_Edit",
         L("0301010072"),
         {"Data de Atendimento Inválida! apenas procedimentos de Fisioterapia/Acomp.Fisio.TFD "
          "podem ficar em branco."},
         {},
         {},
         "DT_NASC_MaskEdit",
         false,
         [](IndividualisedLine &l) { l.attendanceDate.clear(); }},
        {"empty procedure without attendance date",
         "PA_Edit",
         L(""),
         {"Data de Atendimento Inválida! apenas procedimentos de Fisioterapia/Acomp.Fisio.TFD "
          "podem ficar em branco."},
         {},
         {},
         "DT_NASC_MaskEdit",
         false,
         [](IndividualisedLine &l) { l.attendanceDate.clear(); }},
        {"quantity zero",
         "QTD_Edit",
         L("0"),
         {},
         {"017-QUANTIDADE ZERADA!\rCONTINUA(C/ERRO)"},
         {false},
         "QTD_Edit",
         true},
        {"CID unknown",
         "CID_Edit",
         L("zzzz"),
         {},
         {"022-CID NAO CADASTRADO!\rCONTINUA(C/ERRO)"},
         {false},
         "CID_Edit",
         true},
        {"character of attendance 07",
         "CATEN_Edit",
         L("07"),
         {},
         {"015-CARATER DE ATENDIMENTO INVALIDO!!\rCONTINUA COM ERRO"},
         {true},
         "NumAuto_Edit",
         true},
        {"procedure demands the patient NHI",
         "CATEN_Edit",
         L("01"),
         {"Procedimento exige informação do NHI do Usuário!"},
         {},
         {},
         "NHI_Edit",
         false,
         [](IndividualisedLine &l) {
             // An empty patient NHI with the procedure whose kit row has nhipcn "S": character 01
             // sends the focus back to the NHI with a message.
             l.patientNhi.clear();
             l.procedure = Digito_Procedimento(L(P_NHI));
         }},
        {"urgent attendance does not",
         "CATEN_Edit",
         L("02"),
         {},
         {},
         {},
         "NumAuto_Edit",
         false,
         [](IndividualisedLine &l) {
             // The same line as the case before, but character 02 passes with no box, which
             // separates this case from the 01 case.
             l.patientNhi.clear();
             l.procedure = Digito_Procedimento(L(P_NHI));
         }},
    };
    // Each case opens a fresh dialog from the sound line, so a field left red or an answer used in
    // one case cannot reach the next.
    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.name);
        IndividualisedLine line = soundLine();
        if (c.line)
            c.line(line);
        open(line);
        for (bool a : c.answers)
            prompter.planConfirm(a);
        leaveWith(c.field, c.typed);
        std::vector<QString> messages, questions;
        for (const char *m : c.messages)
            messages.push_back(L(m));
        for (const char *q : c.questions)
            questions.push_back(L(q));
        // Whole sequences are compared, so one box too many or too few fails the case, not only a
        // wrong text.
        EXPECT_EQ(prompter.messages(), messages);
        EXPECT_EQ(prompter.questions(), questions);
        EXPECT_EQ(focusName(), L(c.focusAfter));
        EXPECT_EQ(paintedRed(w(c.field)), c.red);
        EXPECT_TRUE(prompter.allAnswersUsed());
    }
}

// messages() does not tell the box kinds apart, so calls() is read to see that a zero NHI raises
// an error box while a blank name raises an information box.
TEST_F(LineDialog, NhiZeroIsAnErrorBoxAndOtherFailuresAreMessages) {
    open(soundLine());
    leaveWith("NHI_Edit", L("000000000000000"));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].box, BoxKind::Error);
    open(soundLine());
    leaveWith("Nome_Edit", QString());
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].box, BoxKind::Information);
}

// Each lookup fills its description label. For a municipality accepted in error the label shows
// the error text without the "!" and the "CONTINUA" tail of the question. A CID is upper-cased on
// exit, so "a000" finds "COLERA".
TEST_F(LineDialog, DescriptionsFollowTheLookups) {
    open(soundLine());
    leaveWith("Municipio_Edit", L("355030"));
    EXPECT_EQ(label("MUNDSCR_Label"), L("SAO PAULO"));
    prompter.planConfirm(true);
    leaveWith("Municipio_Edit", L("999999"));
    EXPECT_EQ(label("MUNDSCR_Label"), L("024-MUNICIPIO NAO CADASTRADO"));
    leaveWith("PA_Edit", Digito_Procedimento(L(P_PLAIN)));
    EXPECT_EQ(label("PRDDESCR_Label"), L("CONSULTA 030101007"));
    leaveWith("CID_Edit", L("a000"));
    EXPECT_EQ(w("CID_Edit")->text(), L("A000"));
    EXPECT_EQ(label("CIDDSCR_Label"), L("COLERA"));
    leaveWith("CATEN_Edit", L("03"));
    EXPECT_EQ(label("CARATEN_DSCR_Label"),
              L("Acidente no local de trabalho ou a serviço da empresa"));
}

// Item 4 of the box is "05 Indígena". Only that item with a competence of 201010 enables the
// ethnicity and sends the focus to it; earlier competences, or another item, skip to the
// municipality and empty the ethnicity the line brought.
TEST_F(LineDialog, RaceColour05EnablesTheEthnicityFromCompetence201010) {
    struct {
        const char *competence;
        int item;
        bool enabled;
        const char *focus;
    } const cases[] = {
        {"201010", 4, true, "Etnia_Edit"},
        {"200912", 4, false, "Municipio_Edit"},
        {"201009", 4, false, "Municipio_Edit"},
        {"201010", 0, false, "Municipio_Edit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.competence) + " item " + std::to_string(c.item));
        IndividualisedLine line = soundLine();
        line.ethnicity = L("X001"); // emptied when it does not apply
        open(line, context(1, L(c.competence)));
        auto *box = w<QComboBox>("RacaCor_ComboBox");
        box->setFocus();
        settle();
        // Starting from index 0, c.item presses of Down land on index c.item; Down picks items in
        // the box rather than moving to another field.
        box->setCurrentIndex(0);
        for (int i = 0; i < c.item; ++i)
            key(Qt::Key_Down); // the arrows choose items in the box
        EXPECT_EQ(focusName(), L("RacaCor_ComboBox"));
        key(Qt::Key_Return);
        EXPECT_EQ(w("Etnia_Edit")->isEnabled(), c.enabled);
        EXPECT_EQ(focusName(), L(c.focus));
        if (!c.enabled) {
            EXPECT_EQ(w("Etnia_Edit")->text(), QString());
        }
    }
    // With the field enabled, its exit judges the code.
    open(soundLine(), context(1, L("201010")));
    w<QComboBox>("RacaCor_ComboBox")->setCurrentIndex(4);
    w<QComboBox>("RacaCor_ComboBox")->setFocus();
    settle();
    key(Qt::Key_Return);
    // A code too short is refused by a message and the focus stays; a known code clears all boxes
    // and shows its description; an unknown one asks to continue, and its label then shows the
    // error text.
    leaveWith("Etnia_Edit", L("X1"));
    EXPECT_EQ(prompter.messages(), std::vector<QString>{L("Codigo da Etnia Inválido!")});
    EXPECT_EQ(focusName(), L("Etnia_Edit"));
    leaveWith("Etnia_Edit", L("X001"));
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(label("Etniadesc_Label"), L("ETNIA DE TESTE"));
    prompter.planConfirm(false);
    leaveWith("Etnia_Edit", L("X999"));
    EXPECT_EQ(prompter.questions(),
              std::vector<QString>{L("034-ETNIA: INVALIDA.!\rCONTINUA(C/ERRO)")});
    EXPECT_EQ(label("Etniadesc_Label"), L("034-ETNIA: INVALIDA."));
}

// Typing into the editable box can produce text that is none of its items; leaving then shows a
// message and keeps the focus in the box.
TEST_F(LineDialog, RaceColourTextOutsideTheItemsIsRefusedOnLeaving) {
    open(soundLine());
    auto *box = w<QComboBox>("RacaCor_ComboBox");
    box->setFocus();
    settle();
    box->lineEdit()->clear();
    type(L("07 Outra"));
    key(Qt::Key_Return);
    EXPECT_EQ(prompter.messages(), std::vector<QString>{L("Escolha uma opção valida na tela!")});
    EXPECT_EQ(focusName(), L("RacaCor_ComboBox"));
}

// Only with a previous patient and an empty line does the hint start with "+ Repete NHI anterior".
// Typing "+" in the NHI copies all seven patient fields of ctx.previous, drops that part of the
// hint and leaves the focus on the NHI.
TEST_F(LineDialog, PlusRepeatsThePreviousPatientOnlyInAnEmptyLine) {
    LineDialogContext ctx = context(2);
    ctx.previous = {PATIENT,     L("JOAO"),        L("01/02/1980"), L("M"),
                    L("355030"), L("05 Indígena"), L("X001")};
    open({}, ctx);
    EXPECT_EQ(label("Label7"),
              L("+ Repete NHI anterior,  F1-Pesquisar  / ESC - Cancela / Retorna"));
    type(L("+"));
    EXPECT_EQ(w("NHI_Edit")->text(), PATIENT);
    EXPECT_EQ(w("Nome_Edit")->text(), L("JOAO"));
    EXPECT_EQ(w("DT_NASC_MaskEdit")->displayText(), L("01/02/1980"));
    EXPECT_EQ(w("Sexo_Edit")->text(), L("M"));
    EXPECT_EQ(w("Municipio_Edit")->text(), L("355030"));
    EXPECT_EQ(w<QComboBox>("RacaCor_ComboBox")->currentText(), L("05 Indígena"));
    EXPECT_EQ(w("Etnia_Edit")->text(), L("X001"));
    EXPECT_EQ(label("Label7"), L(" F1-Pesquisar  / ESC - Cancela / Retorna"));
    EXPECT_EQ(focusName(), L("NHI_Edit")); // the repeat does not advance

    // A line that has a name already: "+" is an ordinary character, refused.
    IndividualisedLine named;
    named.name = L("ANA");
    open(named, ctx);
    EXPECT_EQ(label("Label7"), L(" F1-Pesquisar  / ESC - Cancela / Retorna"));
    type(L("+"));
    // Here "+" is dropped by the NHI filter like any other non-digit.
    EXPECT_EQ(w("NHI_Edit")->text(), QString());
    EXPECT_EQ(w("Nome_Edit")->text(), L("ANA"));

    // Line 1: the previous patient is empty.
    open({}, context(1));
    // The name, typed and then emptied again, leaves the line empty, yet "+" brings nothing,
    // because row 1 has no previous patient.
    w("Nome_Edit")->setText(L("X"));
    w("Nome_Edit")->clear();
    type(L("+"));
    EXPECT_EQ(w("NHI_Edit")->text(), QString());
    EXPECT_EQ(w("Nome_Edit")->text(), QString());
}

TEST_F(LineDialog, AKnownNhiFillsThePatientButNotTheRaceColour) {
    // Salva_NHI takes the birth date as dd/mm/yyyy and records the patient, so typing its NHI
    // finds it.
    PatientRegister(db->session())
        .Salva_NHI(PATIENT, L("JOSE"), L("20/05/1975"), L("M"), L("355030"));
    IndividualisedLine line;
    line.raceColour = L("02 Preta");
    open(line);
    type(PATIENT); // full: the field is left by itself
    EXPECT_EQ(focusName(), L("Nome_Edit"));
    EXPECT_EQ(w("Nome_Edit")->text(), L("JOSE"));
    EXPECT_EQ(w("DT_NASC_MaskEdit")->displayText(), L("20/05/1975"));
    EXPECT_EQ(w("Sexo_Edit")->text(), L("M"));
    EXPECT_EQ(w("Municipio_Edit")->text(), L("355030"));
    // The race colour is not part of the register lookup, so the line's "02 Preta" is kept.
    EXPECT_EQ(w<QComboBox>("RacaCor_ComboBox")->currentText(), L("02 Preta"));
    // Fields filled by the lookup count as loaded and do not move the focus on.
    EXPECT_EQ(focusName(), L("Nome_Edit")); // the filled fields did not advance
    EXPECT_TRUE(prompter.calls().empty());
}

// Types a whole line from the NHI field to the OK button with the keys a
// clerk uses.
void typeLine(LineDialog *, const std::function<void(const QString &)> &type,
              const std::function<void(int)> &key, const QString &name) {
    type(PATIENT);
    type(name);
    key(Qt::Key_Return);
    type(L("15031990")); // full: advances
    type(L("f"));        // full: advances
    key(Qt::Key_Down);   // the empty box takes its first item
    key(Qt::Key_Return);
    type(L("355030"));
    type(L("10102008"));
    type(Digito_Procedimento(L(P_PLAIN)));
    type(L("2"));
    key(Qt::Key_Return);
    type(L("a000"));
    type(L("01"));
    type(L("abc-123"));
    key(Qt::Key_Return);
}

TEST_F(LineDialog, OkWritesTheLineBackAndRecordsThePatientThenUpdatesIt) {
    open({}, context(3));
    typeLine(
        this, [this](const QString &t) { type(t); }, [this](int k) { key(k); },
        L("JOSÉ DA CONCEIÇÃO"));
    ASSERT_EQ(focusName(), L("BitBtn1"));
    ASSERT_TRUE(prompter.calls().empty());
    // Return on OK closes with mark 10. line() returns the typed values with the birth date as
    // dd/mm/yyyy and every error flag "0". The register row keeps the name without accents and the
    // birth date as yyyymmdd, e.g. 15/03/1990 becomes 19900315.
    key(Qt::Key_Return);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(dialog->closeMark(), 10);
    const IndividualisedLine l = dialog->line();
    EXPECT_EQ(QStringList({l.patientNhi, l.name, l.birthDate, l.sex, l.municipality,
                           l.attendanceDate, l.procedure, l.quantity, l.cid, l.caten,
                           l.authorisation, l.raceColour, l.ethnicity}),
              QStringList({PATIENT, L("JOSÉ DA CONCEIÇÃO"), L("15/03/1990"), L("F"), L("355030"),
                           L("10/10/2008"), Digito_Procedimento(L(P_PLAIN)), L("2"), L("A000"),
                           L("01"), L("ABC123"), L("01 Branca "), QString()}));
    EXPECT_EQ(QStringList({l.procedureFlag, l.catenFlag, l.quantityFlag, l.generalFlag,
                           l.municipalityFlag, l.cidFlag}),
              QStringList(6, L("0")));
    EXPECT_EQ(test::rowsOf(db->session(), L("SELECT NHI, NOME, DTNASC, SEXO, IBGE FROM CADNHI")),
              QStringList{PATIENT + L("|JOSE DA CONCEICAO|19900315|F|355030")});

    // The same patient on a later line: leaving the NHI brings the register's
    // values, the clerk corrects them, and the register row is updated.
    open(soundLine(), context(4));
    leaveWith("Nome_Edit", L("MARIA"));
    EXPECT_EQ(w("DT_NASC_MaskEdit")->displayText(), L("15/03/1990")); // from the register
    leaveWith("DT_NASC_MaskEdit", L("02011991"));
    w<QPushButton>("BitBtn1")->setFocus();
    settle();
    key(Qt::Key_Return);
    EXPECT_EQ(dialog->closeMark(), 10);
    EXPECT_EQ(test::rowsOf(db->session(), L("SELECT NHI, NOME, DTNASC, SEXO, IBGE FROM CADNHI")),
              QStringList{PATIENT + L("|MARIA|19910102|F|355030")});
}

// A field accepted with Yes to its question keeps its typed value, 07 here, and OK writes its flag
// as "1", as with the quantity 0.
TEST_F(LineDialog, OkKeepsTheFlagsOfFieldsLeftInError) {
    IndividualisedLine line = soundLine();
    open(line);
    prompter.planConfirm(true);
    leaveWith("CATEN_Edit", L("07"));
    prompter.planConfirm(true);
    leaveWith("QTD_Edit", L("0"));
    w<QPushButton>("BitBtn1")->setFocus();
    settle();
    key(Qt::Key_Return);
    ASSERT_EQ(dialog->closeMark(), 10);
    EXPECT_EQ(dialog->line().catenFlag, L("1"));
    EXPECT_EQ(dialog->line().quantityFlag, L("1"));
    EXPECT_EQ(dialog->line().caten, L("07"));
}

// OK checks the fields again, so a birth date of 31/02/1990 loaded by the opener is caught only
// now. The message shows, the focus goes to the date, the mark stays 0, the dialog stays open and
// no patient row is written.
TEST_F(LineDialog, OkRefusalShowsTheMessageAndMovesTheFocus) {
    IndividualisedLine line = soundLine();
    line.birthDate = L("31/02/1990");
    open(line);
    w<QPushButton>("BitBtn1")->setFocus();
    settle();
    key(Qt::Key_Return);
    EXPECT_EQ(prompter.messages(), std::vector<QString>{L("Data de Nascimento Inválida!")});
    EXPECT_EQ(focusName(), L("DT_NASC_MaskEdit"));
    EXPECT_EQ(dialog->closeMark(), 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(test::rowsOf(db->session(), L("SELECT NHI FROM CADNHI")).isEmpty());
}

// With P_PHYSIO as the procedure, a blank attendance date passes the procedure exit, the date exit
// and OK, and is written back empty.
TEST_F(LineDialog, BlankAttendanceDateIsAcceptedFor0302And080301) {
    IndividualisedLine line = soundLine();
    line.attendanceDate.clear();
    line.procedure.clear();
    open(line);
    leaveWith("PA_Edit", Digito_Procedimento(L(P_PHYSIO)));
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(focusName(), L("QTD_Edit"));
    leaveWith("DT_ATEND_MaskEdit", QString());
    EXPECT_TRUE(prompter.calls().empty());
    w<QPushButton>("BitBtn1")->setFocus();
    settle();
    key(Qt::Key_Return);
    ASSERT_EQ(dialog->closeMark(), 10);
    EXPECT_EQ(dialog->line().attendanceDate, QString());
}

// Esc closes with mark 20. line() still holds the empty line it was opened with, not the typed NHI
// and name, and no patient row is written.
TEST_F(LineDialog, EscClosesWithMark20AndChangesNothing) {
    open({}, context(2));
    type(PATIENT);
    type(L("ANA"));
    key(Qt::Key_Escape);
    EXPECT_EQ(dialog->closeMark(), 20);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->line().patientNhi, QString());
    EXPECT_TRUE(test::rowsOf(db->session(), L("SELECT NHI FROM CADNHI")).isEmpty());
}

// Down and Up move between fields. F1 calls the search with the kind that fits the focused field
// and writes its answer into that field; an empty answer leaves the field empty.
TEST_F(LineDialog, KeysMoveBetweenFieldsAndF1Searches) {
    open(soundLine());
    key(Qt::Key_Down);
    EXPECT_EQ(focusName(), L("Nome_Edit"));
    key(Qt::Key_Up);
    EXPECT_EQ(focusName(), L("NHI_Edit"));
    // Filled by the opener: no advance until a key is typed.
    EXPECT_TRUE(dialog->loading());
    w("PA_Edit")->setFocus();
    settle();
    searchAnswer = Digito_Procedimento(L(P_PHYSIO));
    key(Qt::Key_F1);
    EXPECT_EQ(searched, std::vector<int>{TFrm_Localizar::Procedure});
    EXPECT_EQ(w("PA_Edit")->text(), Digito_Procedimento(L(P_PHYSIO)));
    // The procedure is full after the search, but F1 typed no character, so the dialog is still
    // loading and does not advance.
    EXPECT_EQ(focusName(), L("PA_Edit")); // F1 types no character: still loading, no advance
    searchAnswer.clear();
    w("CID_Edit")->setFocus();
    settle();
    key(Qt::Key_F1);
    EXPECT_EQ(searched.back(), int(TFrm_Localizar::CID));
    EXPECT_EQ(w("CID_Edit")->text(), QString());
}

// A full field is replaced by typing: Ctrl+A selects the whole of a
// digits-only field, and a field reached by Tab or by the advance of a full
// field has its text selected.
TEST_F(LineDialog, FullFieldsAreSelectedSoThatTypingReplacesThem) {
    open(soundLine());
    QLineEdit *nhi = w("NHI_Edit");
    ASSERT_EQ(focusName(), L("NHI_Edit"));
    nhi->deselect();
    // Ctrl+A selects the whole NHI, so one Backspace empties all fifteen digits.
    QTest::keyClick(nhi, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(nhi->selectedText(), PATIENT);
    key(Qt::Key_Backspace);
    EXPECT_EQ(nhi->text(), QString()); // one key, not fifteen
    type(PATIENT);                     // full: moves on by itself

    const struct {
        const char *field;
        int keyToNext; // Qt::Key_unknown: typed full, the field moves on by itself
        const char *typed;
    } steps[] = {
        {"Nome_Edit", Qt::Key_Tab, nullptr},
        {"DT_NASC_MaskEdit", Qt::Key_unknown, "01012000"},
        {"Sexo_Edit", Qt::Key_unknown, "F"},
    };
    for (const auto &st : steps) {
        EXPECT_EQ(focusName(), QLatin1String(st.field));
        QLineEdit *e = w(st.field);
        // A masked date shows its mask characters, so instead of a selection the check is a cursor
        // at 0, where typing overwrites from the start.
        if (e->inputMask().isEmpty()) // a masked date is typed over from its start
            EXPECT_EQ(e->selectedText(), e->text()) << st.field;
        else
            EXPECT_EQ(e->cursorPosition(), 0) << st.field;
        if (st.typed)
            type(QString::fromLatin1(st.typed));
        else
            key(st.keyToNext);
    }
    EXPECT_EQ(w("DT_NASC_MaskEdit")->displayText(), L("01/01/2000"));
    EXPECT_EQ(w("Sexo_Edit")->text(), L("F"));
    EXPECT_EQ(focusName(), L("RacaCor_ComboBox"));
}

// The continue-with-error question stands beside the row of the field in
// error, clear of the field and of its description.
TEST_F(LineDialog, TheErrorQuestionKeepsClearOfTheFieldAndItsDescription) {
    open(soundLine());
    prompter.planConfirm(false);
    leaveWith("Municipio_Edit", L("999999"));
    ASSERT_EQ(prompter.questions().size(), 1u);
    const QRect keepClear = prompter.calls().back().keepClear;
    const auto global = [](const QWidget *x) { return QRect(x->mapToGlobal(QPoint()), x->size()); };
    EXPECT_TRUE(keepClear.contains(global(w("Municipio_Edit"))));
    EXPECT_TRUE(keepClear.contains(global(w<QLabel>("MUNDSCR_Label"))));
    EXPECT_FALSE(keepClear.intersects(global(w("NHI_Edit")))); // only that row
}

// The authorisation keeps letters and digits and upper-cases them, so "ab-1 2/c" becomes "AB12C".
// The NHI keeps digits only, so "+" is dropped too. The name is cut to 30 characters even when set
// in code.
TEST_F(LineDialog, FieldFiltersKeepOnlyWhatTheFieldTakes) {
    open();
    w("NumAuto_Edit")->setFocus();
    settle();
    type(L("ab-1 2/c"));
    EXPECT_EQ(w("NumAuto_Edit")->text(), L("AB12C"));
    w("NHI_Edit")->setFocus();
    settle();
    type(L("12a-3+"));
    EXPECT_EQ(w("NHI_Edit")->text(), L("123"));
    w("Nome_Edit")->setText(L("N").repeated(40));
    EXPECT_EQ(w("Nome_Edit")->text().size(), 30);
}

} // namespace
