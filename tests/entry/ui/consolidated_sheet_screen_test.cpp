// The consolidated sheet screen driven by keys on its real widgets,
// offscreen, with a scripted prompter and a small kit in a fresh database.
#include "core/app_state.h"
#include "entry/sheet_store.h"
#include "entry/ui/consolidated_sheet_screen.h"
#include "entry_fixture.h"
#include "kit_tables.h"
#include "rules/validators.h"
#include "sheet_screen_common_tests.h"
#include "sheet_screen_fixture.h"
#include "support/qt_printers.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <gtest/gtest.h>

using namespace zem;
using test::kNoSheetLoaded;

namespace {

// Literals go through UTF-8, which the accented messages compared below depend on.
QString L(const char *s) {
    return QString::fromUtf8(s);
}
// Passes the nine-digit procedure through Digito_Procedimento to get the ten-character code that
// the PROC fields, with maxLength 10, take.
QString code10(const char *pa9) {
    return Digito_Procedimento(L(pa9));
}

const char *const P_ZEM = "030101007";    // consolidated, age asked (min 5, no maximum)
const char *const P_NOAGE = "030101008";  // consolidated, no age limits: age field hidden
const char *const P_LISTED = "030101011"; // consolidated, only CBO 225125 allowed
const char *const P_UNKNOWN = "030199999";

// A valid establishment code: 6 digits and their check digit.
const QString ESTB = Digito_Modulo11(u"123456", 6, u"765432");

// The fixture builds a TFCad_ZEM on the shared kit. The members under "For the tests both screens
// share" are the hooks that the typed tests in sheet_screen_common_tests.h call.
class ConsolidatedSheetScreen : public test::SheetScreenFixture<TFCad_ZEM, 3> {
  protected:
    // The kit is built once per suite and committed, so sessions opened later by the tests see it
    // too.
    static void SetUpTestSuite() {
        openDatabase("consolidated_sheet_screen_tests");
        test::KitTables kit(db->session());
        using test::consolidatedProcedure;
        kit.procedure(test::ageAskedProcedure(P_ZEM));
        kit.procedure(consolidatedProcedure(P_NOAGE));
        kit.procedure(consolidatedProcedure(P_LISTED));
        // P_LISTED is paired with 225125 only, so 322205 on that procedure is answered "NAO
        // PERMITIDO P/CBO". A code registered nowhere, such as 99999X, gives "CBO INEXISTENTE".
        kit.occupationPair(L(P_LISTED), L("225125"));
        kit.code(L("50"), L("225125"), L("MEDICO CLINICO"));
        kit.code(L("50"), L("322205"), L("TECNICO DE ENFERMAGEM"));
        kit.code(L("50"), L("2231F9"), L("MEDICO RESIDENTE"));
        db->session().commit();
    }
    // Opens the screen as the listing does, shown and active.
    TFCad_ZEM &open(const QString &estb = {}, const QString &month = {}, const QString &year = {},
                    const QString &sheet = {}) {
        // The previous screen is destroyed before the next is built, so a sheet it held is let go
        // before the new screen loads one.
        screen.reset();
        prompter.clear();
        // When `workstation` is set, the screen runs on that session instead of the fixture's, as
        // in the two-workstation tests.
        screen = std::make_unique<TFCad_ZEM>(workstation ? *workstation : db->session(), prompter,
                                             state);
        // Fills the header as the listing would. With all four values given, the sheet is loaded
        // on opening and the focus lands on PROC01_Edit.
        screen->presetHeader(estb, month, year, sheet);
        // The total dialog is replaced. Each computed total is recorded, and the answer is
        // plannedTotal, or the computed total while plannedTotal is negative, so saves pass the
        // total check unless a test plans otherwise.
        screen->setTotalDialog([this](qint64 computed) {
            computedTotals.push_back(computed);
            return plannedTotal < 0 ? computed : plannedTotal;
        });
        screen->show();
        // Active and waited for, so focus moves and the field-exit checks run as they would for a
        // user.
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        settle();
        return *screen;
    }

    // Opens a new sheet and types its header: focus ends on PROC01_Edit.
    TFCad_ZEM &openSheet(const QString &sheet = L("1")) {
        open();
        // Typing a full 7-character establishment advances to the month by itself. The month and
        // year are preset, so two Tabs reach the sheet, and the last Tab loads the sheet.
        type(ESTB); // full: the focus moves on to the month, preset
        tab();      // the year, preset
        tab();
        type(sheet);
        tab();
        EXPECT_EQ(focusName(), L("PROC01_Edit"));
        // A valid header and a free sheet produce no message.
        EXPECT_TRUE(prompter.calls().empty());
        return *screen;
    }

    QLineEdit *f(const QString &name) const {
        auto *e = screen->findChild<QLineEdit *>(name);
        EXPECT_TRUE(e) << name.toStdString();
        return e;
    }
    // For example, f("QTD", 1) finds QTD01_Edit.
    QLineEdit *f(const char *column, int n) const { return f(L(column) + Zeros(n) + L("_Edit")); }
    // Two digits with a leading zero: 7 gives "07", 20 gives "20".
    static QString Zeros(int n) { return QString::number(n).rightJustified(2, u'0'); }
    QPushButton *button(const char *name) const {
        return screen->findChild<QPushButton *>(L(name));
    }

    void focus(QLineEdit *e) {
        // settle() lets the focus change finish, so the previous field's exit check has run before
        // the test goes on.
        e->setFocus(Qt::MouseFocusReason);
        settle();
    }
    void focus(const char *column, int n) { focus(f(column, n)); }

    // Puts a line on the screen as a load would.
    void put(int n, const QString &pa, const QString &cbo, const QString &age, int qtd) {
        // All four flags are "0", so the line shows with no field in error.
        screen->inclui_campos(Zeros(n), pa, cbo, age, qtd, L("0"), L("0"), L("0"), L("0"));
    }

    // The quantity is cast to INTEGER so it prints as "12" and not as a decimal.
    QStringList stored(Session &s) {
        return test::rowsOf(
            s, L("SELECT PRD_SEQ, PRD_PA, PRD_CBO, PRD_IDADE, CAST(PRD_QT_P AS INTEGER), PRD_FLPA, "
                 "PRD_FLCBO, PRD_FLIDA, PRD_FLQT FROM S_PRD ORDER BY PRD_SEQ"));
    }

    // Stores line 01 of a sheet with the quantity, committed.
    void storeLine(const QString &estb, const char *competence, const char *sheet, int quantity) {
        // Stores the line straight through SheetStore with all flags "0"; no screen and no total
        // dialog take part.
        SheetStore(db->session())
            .saveSheet({ConsolidatedItem{L(sheet), estb, L(competence), L("01"), code10(P_ZEM),
                                         L("225125"), L("030"), QString::number(quantity), L("0"),
                                         L("0"), L("0"), L("0"), L("0")}},
                       L("200810"));
        db->session().commit();
    }
    // Every stored line by its sheet: establishment, competence, sheet,
    // line and quantity.
    QStringList sheets() {
        return test::rowsOf(db->session(),
                            L("SELECT PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, CAST(PRD_QT_P AS "
                              "INTEGER) FROM S_PRD ORDER BY 1, 2, 3, 4"));
    }
    // Replaces a field's text by typing, as a user who selected it would.
    void retype(QLineEdit *e, const QString &text) {
        // Selecting first makes the typed text replace the field instead of adding to it.
        focus(e);
        e->selectAll();
        type(text);
    }

    // ---- For the tests both screens share (sheet_screen_common_tests.h) ----
    static QStringList headerFieldNames() {
        // The header fields in tab order.
        return {L("Unidade_Edit"), L("Mes_Edit"), L("Ano_Edit"), L("Folha_Edit")};
    }
    void storeLoadableSheet() { storeLine(ESTB, "200810", "001", 2); }
    void lockLoadableSheet(Session &other) {
        SheetStore(other).loadConsolidated({ESTB, L("200810"), L("001")}, L("200810"));
    }
    void openLoadableSheet() { open(ESTB, L("10"), L("2008"), L("1")); }
    void expectNoLineShown() {
        EXPECT_EQ(f("PROC", 1)->text(), L(""));
        EXPECT_EQ(f("QTD", 1)->text(), L(""));
    }
    static std::vector<test::HeaderChange> headerChanges() {
        // For each header field, a different text and the text the loadable sheet has.
        return {{"Unidade_Edit", L("1234"), ESTB},
                {"Mes_Edit", L("9"), L("10")},
                {"Ano_Edit", L("200"), L("2008")},
                {"Folha_Edit", L("2"), L("1")}};
    }
    void prepareSheets() {
        // Each stored sheet differs from the first in one part of its key (establishment,
        // competence or sheet), and quantities 4 to 7 tell them apart.
        storeLine(ESTB, "200810", "001", 4);
        storeLine(L("0001234"), "200810", "001", 5);
        storeLine(ESTB, "200809", "001", 6);
        storeLine(ESTB, "200810", "002", 7);
        computedTotals.clear();
    }
    void loadAndTypeSecondLine() {
        openSheet(L("1"));
        put(2, code10(P_NOAGE), L("225125"), {}, 3);
    }
    void typeHeaderWithoutLoad() {
        open();
        type(ESTB);
        tab();
        tab();
        type(L("1"));
        // Before a load, the line fields are disabled.
        EXPECT_FALSE(f("PROC", 1)->isEnabled()) << "no line before a load";
    }
    void expectSaveNotReached() { EXPECT_TRUE(computedTotals.empty()); }
    void beforeEnterLoads() {}
    void expectLoadedByEnter() {
        EXPECT_EQ(focusName(), L("PROC01_Edit"));
        EXPECT_EQ(f("QTD", 1)->text(), L("4"));
    }
    QString savedSecondLine() { return ESTB + L("|200810|001|02|3"); }
    void retype(const char *field, const QString &text) { retype(f(L(field)), text); }
    // The changes: none, line 1's quantity typed back as loaded, or typed
    // anew.
    static std::vector<test::ClosingCase> closingCases() {
        using A = test::ClosingAnswer;
        // The number is the change passed to openAndChange: 0 leaves the line as loaded, 1 types
        // the stored quantity back, and 2 types a new one.
        return {
            {"walked through, Esc", 0, false, A::NoQuestion},
            {"walked through, Saida", 0, true, A::NoQuestion},
            {"typed back as loaded, Esc", 1, false, A::NoQuestion},
            {"quantity typed, Esc, No", 2, false, A::No},
            {"quantity typed, Esc, Yes", 2, false, A::Yes},
            {"quantity typed, Saida, Yes", 2, true, A::Yes},
        };
    }
    void prepareClosing() { storeLine(ESTB, "200810", "001", 4); }
    // Change 1 types "4", the quantity prepareClosing stored; any other change types "5".
    static const char *typedQuantity(int change) { return change == 1 ? "4" : "5"; }
    void openAndChange(int change) {
        openSheet(L("1"));
        // Through line 1's fields, each judged on the way, to its quantity.
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Down);
        EXPECT_EQ(focusName(), L("QTD01_Edit"));
        if (change) {
            f("QTD", 1)->selectAll();
            type(L(typedQuantity(change)));
        }
    }
    void expectChangeKept(int change) { EXPECT_EQ(f("QTD", 1)->text(), L(typedQuantity(change))); }

    Session *workstation = nullptr; // the screen's session, when not the fixture's
    qint64 plannedTotal = -1;       // answer of the total dialog; -1: the computed total
    // Every total offered to the total dialog, in order.
    std::vector<qint64> computedTotals;
};

// ---- Looks -------------------------------------------------------------------

TEST_F(ConsolidatedSheetScreen, ShowsItsControlsTextsAndTabOrder) {
    TFCad_ZEM &s = open();
    EXPECT_EQ(s.windowTitle(), L("Boletim de Produção Ambulatorial Consolidado - ZEM"));
    EXPECT_EQ(button("Button1")->text(), L("&Gravar"));
    EXPECT_EQ(button("Saida_Button")->text(), L("&Saida"));
    EXPECT_EQ(button("RepeteLinha_BitBtn")->text(), L("F8 - &Repete a linha anterior"));
    EXPECT_EQ(button("APG_LIN_BitBtn")->text(), L("Apaga a Linha"));
    // The repeat button stays disabled until a sheet is loaded.
    EXPECT_FALSE(button("RepeteLinha_BitBtn")->isEnabled());
    EXPECT_EQ(s.findChild<QLabel *>(L("Status_Label"))->text(),
              L(" F1-Pesquisa /  F4-Grava / F8 ou + -Repete Linha  / ESC-Saida"));

    QStringList labels;
    // The status label is left out: only the other labels must be blue.
    for (QLabel *l : s.findChildren<QLabel *>()) {
        if (l->objectName() == L("Status_Label"))
            continue;
        labels << l->text();
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(Qt::blue))
            << l->text().toStdString();
    }
    for (const char *t : {"ESTB", "Mês/Ano", "/", "Folha", "01", "10", "11", "20"})
        EXPECT_TRUE(labels.contains(L(t))) << t;
    // The column headings appear twice because the twenty lines are shown in two halves, numbered
    // 01 to 10 and 11 to 20.
    for (const char *t : {"SEQ", "PROC.AMB.", "CBO", "IDADE", "QTD."})
        EXPECT_EQ(labels.count(L(t)), 2) << t;

    // The month and year of the current competence; the focus on the establishment.
    EXPECT_EQ(f(L("Mes_Edit"))->text(), L("10"));
    EXPECT_EQ(f(L("Ano_Edit"))->text(), L("2008"));
    EXPECT_EQ(focusName(), L("Unidade_Edit"));

    // Every field holds its widest content in its 16-pixel font.
    struct Width {
        const char *name;
        int maxLength;
        const char *widest;
    } widths[] = {{"Unidade_Edit", 7, "8888888"},    {"Mes_Edit", 2, "88"},
                  {"Ano_Edit", 4, "8888"},           {"Folha_Edit", 3, "888"},
                  {"PROC01_Edit", 10, "8888888888"}, {"CBO20_Edit", 6, "2231F9"},
                  {"IDADE11_Edit", 3, "110"},        {"QTD10_Edit", 6, "999999"}};
    for (const Width &w : widths) {
        QLineEdit *e = f(L(w.name));
        EXPECT_EQ(e->maxLength(), w.maxLength) << w.name;
        EXPECT_EQ(e->font().pixelSize(), 16) << w.name;
        // Six pixels over the text's width leaves room for the frame and padding.
        EXPECT_GT(e->width(), QFontMetrics(e->font()).horizontalAdvance(L(w.widest)) + 6) << w.name;
    }
    EXPECT_EQ(f("PROC", 7)->toolTip(), L("F1-Pesquisar"));
    EXPECT_EQ(f("CBO", 7)->toolTip(), L("F1-Pesquisar"));

    // Tab order, once a sheet is loaded: header, then line by line, then the
    // buttons; a hidden age is skipped.
    openSheet();
    put(2, code10(P_NOAGE), L("225125"), {}, 1);
    QStringList expected{L("Unidade_Edit"), L("Mes_Edit"), L("Ano_Edit"), L("Folha_Edit")};
    for (int n = 1; n <= 20; ++n)
        for (const char *c : {"PROC", "CBO", "IDADE", "QTD"})
            if (n != 2 || L(c) != L("IDADE"))
                expected << L(c) + Zeros(n) + L("_Edit");
    expected << L("Button1") << L("Saida_Button") << L("APG_LIN_BitBtn");
    QStringList walked;
    QWidget *w = f(L("Unidade_Edit"));
    for (int i = 0; i < expected.size(); ++i, w = w->nextInFocusChain()) {
        // Passes over labels and disabled, hidden or untabbable widgets, as the Tab key would.
        while (!(w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)))
            w = w->nextInFocusChain();
        walked << w->objectName();
    }
    EXPECT_EQ(walked, expected);
}

// ---- A whole sheet -------------------------------------------------------------

TEST_F(ConsolidatedSheetScreen, TypedSheetIsSavedCommittedAndClosed) {
    openSheet(L("7"));
    // Sheet "7" is shown padded to three digits.
    EXPECT_EQ(f(L("Folha_Edit"))->text(), L("007"));
    // Line 1: every field fills up and moves on by itself.
    type(code10(P_ZEM));
    EXPECT_EQ(focusName(), L("CBO01_Edit"));
    type(L("225125"));
    EXPECT_EQ(focusName(), L("IDADE01_Edit"));
    // Two digits do not fill the age field, so Return moves on, and the age is padded to "030".
    type(L("30"));
    key(Qt::Key_Return);
    EXPECT_EQ(f("IDADE", 1)->text(), L("030"));
    type(L("12"));
    // Down from a quantity goes to the next line's procedure.
    key(Qt::Key_Down);
    // Line 2: a procedure without age; its age field is skipped.
    EXPECT_EQ(focusName(), L("PROC02_Edit"));
    type(code10(P_NOAGE));
    // Typed in lower case, the CBO is shown upper case. Its six characters fill the field, and the
    // focus jumps over the hidden age to the quantity.
    type(L("2231f9"));
    EXPECT_EQ(f("CBO", 2)->text(), L("2231F9"));
    EXPECT_EQ(focusName(), L("QTD02_Edit"));
    EXPECT_FALSE(f("IDADE", 2)->isVisible());
    type(L("3"));
    key(Qt::Key_F4);

    // The dialog was offered 12 + 3 = 15 and answered with 15, because plannedTotal is -1.
    EXPECT_EQ(computedTotals, std::vector<qint64>{15});
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(screen->result(), QDialog::Accepted);
    // A separate session sees the rows, so the save was committed.
    auto other = db->openAnother();
    EXPECT_EQ(stored(*other),
              (QStringList{L("01|") + code10(P_ZEM) + L("|225125|030|12|0|0|0|0"),
                           L("02|") + code10(P_NOAGE) + L("|2231F9|000|3|0|0|0|0")}));
    EXPECT_EQ(test::rowsOf(*other, L("SELECT DISTINCT PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_MVM, "
                                     "PRD_FLCA, PRD_FLER, PRD_FLMUN, PRD_FLCID FROM S_PRD")),
              QStringList{L("ZEM|") + ESTB + L("|200810|007|200810|0|0|0|0")});
}

TEST_F(ConsolidatedSheetScreen, StoredSheetIsLoadedWithItsFlagsAndHiddenAges) {
    SheetStore store(db->session());
    // Each call saves one line of sheet 003, and all three lines appear after the load.
    auto item = [&](const char *seq, const QString &pa, const char *cbo, const char *age,
                    const char *qtd, const char *flpa) {
        store.saveSheet({ConsolidatedItem{L("003"), ESTB, L("200809"), L(seq), pa, L(cbo), L(age),
                                          L(qtd), L(flpa), L("0"), L("0"), L("0"), L("0")}},
                        L("200810"));
    };
    item("02", code10(P_ZEM), "225125", "40", "5", "0");
    item("04", code10(P_NOAGE), "225125", "", "0", "0");
    item("20", code10(P_UNKNOWN), "322205", "7", "1", "1");
    db->session().commit();

    TFCad_ZEM &s = open(ESTB, L("09"), L("2008"), L("3"));
    // A loaded sheet's header can no longer be edited.
    for (const char *h : {"Unidade_Edit", "Mes_Edit", "Ano_Edit", "Folha_Edit"})
        EXPECT_FALSE(f(L(h))->isEnabled()) << h;
    EXPECT_EQ(focusName(), L("PROC01_Edit"));
    EXPECT_EQ(f(L("Folha_Edit"))->text(), L("003"));
    EXPECT_EQ(f("PROC", 2)->text(), code10(P_ZEM));
    EXPECT_EQ(f("IDADE", 2)->text(), L("040"));
    EXPECT_EQ(f("QTD", 2)->text(), L("5"));
    EXPECT_EQ(f("QTD", 4)->text(), L("")); // a stored 0 shows empty
    EXPECT_FALSE(s.IDADE_HABILITADO(4));
    EXPECT_EQ(f("IDADE", 4)->text(), L("000"));
    EXPECT_TRUE(red(f("PROC", 20)));
    EXPECT_FALSE(red(f("PROC", 2)));
    EXPECT_EQ(s.lineFlags(20), (QStringList{L("1"), L("0"), L("0"), L("0")}));
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(s.loading() == false);
}

// ---- Header exits --------------------------------------------------------------

TEST_F(ConsolidatedSheetScreen, EstablishmentExit) {
    // Only the check digit is changed, by one modulo 10; for example, a last digit 9 becomes 0.
    const QString wrongDigit = ESTB.left(6) + QString::number((ESTB.right(1).toInt() + 1) % 10);
    // Seven characters with leading zeros. mid(4) keeps only the last three, and the field pads
    // them back to seven.
    const QString zeros = Digito_Modulo11(u"000012", 6, u"765432");
    struct Case {
        QString typed;
        const char *message; // empty: accepted
        QString shown;
    } cases[] = {
        {L("0"), "Numero inválido!", {}},
        {L("0000000"), "Numero inválido!", {}},
        {wrongDigit, "Numero inválido!", {}},
        {ESTB, "", ESTB},
        {zeros.mid(4), "", zeros}, // typed short, shown with 7 digits
    };
    for (const Case &c : cases) {
        open();
        type(c.typed);
        // Seven characters fill the field and leave it by themselves; a shorter text needs a Tab.
        if (c.typed.size() < 7)
            tab();
        // An empty message means the case is accepted.
        if (*c.message) {
            EXPECT_EQ(prompter.messages(), std::vector<QString>{L(c.message)});
            EXPECT_EQ(prompter.calls().at(0).box, BoxKind::Error);
            EXPECT_EQ(focusName(), L("Unidade_Edit")) << c.typed.toStdString();
        } else {
            EXPECT_TRUE(prompter.calls().empty()) << c.typed.toStdString();
            EXPECT_EQ(focusName(), L("Mes_Edit"));
            EXPECT_EQ(f(L("Unidade_Edit"))->text(), c.shown);
        }
        prompter.clear();
    }
    // Going to the exit button judges nothing.
    open();
    // Moving the focus to Saida with the field still empty runs no establishment check.
    button("Saida_Button")->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(ConsolidatedSheetScreen, CompetenceWindowAtTheYearField) {
    struct Case {
        const char *current, *month, *year;
        bool accepted;
    } cases[] = {
        {"200810", "06", "2008", true},  {"200810", "10", "2008", true},
        {"200810", "05", "2008", false}, {"200810", "11", "2008", false},
        {"200902", "10", "2008", true},  {"200902", "02", "2009", true},
        {"200902", "09", "2008", false}, {"200902", "03", "2009", false},
    };
    // With current competence 200810, 06 to 10/2008 pass and 05 or 11 are refused. With 200902,
    // 10/2008 and 02/2009 pass and 09/2008 or 03/2009 are refused. The window is the current month
    // and the four before it, across a year's end.
    for (const Case &c : cases) {
        // Set before open(), which builds a new screen with this state.
        state.competence = L(c.current);
        state.competenceMonth = L(c.current).mid(4);
        state.competenceYear = L(c.current).left(4);
        // The preset replaces the month and year taken from the state.
        open().presetHeader(ESTB, L(c.month), L(c.year), {});
        focus(f(L("Ano_Edit")));
        tab();
        if (c.accepted) {
            EXPECT_TRUE(prompter.calls().empty()) << c.current << " " << c.month << c.year;
            EXPECT_EQ(focusName(), L("Folha_Edit"));
        } else {
            EXPECT_EQ(prompter.messages(), std::vector<QString>{L("Competência inválida!")})
                << c.current << " " << c.month << c.year;
            // A refused competence sends the focus back to the month, not the year.
            EXPECT_EQ(focusName(), L("Mes_Edit"));
        }
    }
}

TEST_F(ConsolidatedSheetScreen, HeaderRefusalsAtMonthAndSheet) {
    open().presetHeader(ESTB, L("13"), L("2008"), {});
    focus(f(L("Mes_Edit")));
    tab();
    EXPECT_EQ(prompter.messages(), std::vector<QString>{L("Mês inválido!")});
    EXPECT_EQ(focusName(), L("Mes_Edit"));

    prompter.clear();
    // Sheet 0 is refused on leaving the field; entering the field judges nothing.
    screen->presetHeader(ESTB, L("10"), L("2008"), L("0"));
    focus(f(L("Folha_Edit")));
    EXPECT_TRUE(prompter.calls().empty());
    tab();
    EXPECT_EQ(prompter.messages(), std::vector<QString>{L("Folha inválida!")});
    EXPECT_EQ(focusName(), L("Folha_Edit"));
}

// ---- Line exits ------------------------------------------------------------------

TEST_F(ConsolidatedSheetScreen, LineFieldExitsAskAndKeepTheirFlags) {
    struct Case {
        const char *what;
        const char *column; // field left, on line 4
        QString pa, cbo, age, qtd;
        bool answer; // Yes: go on with the error
        BoxKind box;
        const char *text;
        int flagIndex;    // -1: no flag stored
        const char *flag; //
    } cases[] = {
        {"unknown procedure",
         "PROC",
         code10(P_UNKNOWN),
         {},
         {},
         {},
         false,
         BoxKind::Plain,
         "001-PROCEDIMENTO NAO CADASTRADO NA COMPETENCIA!\rCONTINUA(C/ERRO)",
         0,
         "1"},
        {"short procedure",
         "PROC",
         L("30101"),
         {},
         {},
         {},
         true,
         BoxKind::Plain,
         "003-PROCED.:DIG.VERIFICADOR INCORRETO!\rCONTINUA(C/ERRO)",
         0,
         "4"},
        {"CBO not allowed",
         "CBO",
         code10(P_LISTED),
         L("322205"),
         {},
         {},
         false,
         BoxKind::Plain,
         "004-PROCED. NAO PERMITIDO P/CBO!\rCONTINUA(C/ERRO)",
         1,
         "5"},
        {"CBO unknown",
         "CBO",
         code10(P_LISTED),
         L("99999X"),
         {},
         {},
         true,
         BoxKind::Plain,
         "014-CBO INEXISTENTE!\rCONTINUA(C/ERRO)",
         1,
         "4"},
        {"CBO missing",
         "CBO",
         code10(P_ZEM),
         {},
         {},
         {},
         false,
         BoxKind::Information,
         "o CBO é Obrigatório!",
         -1,
         ""},
        {"age above 110",
         "IDADE",
         code10(P_ZEM),
         L("225125"),
         L("111"),
         {},
         false,
         BoxKind::Error,
         "Idade Máxima de 110 Anos!",
         -1,
         ""},
        {"age below minimum",
         "IDADE",
         code10(P_ZEM),
         L("225125"),
         L("3"),
         {},
         false,
         BoxKind::Plain,
         "005-PROCED. NAO PERMITIDO P/IDADE!\rCONTINUA(C/ERRO)",
         2,
         "2"},
        {"zero quantity",
         "QTD",
         code10(P_ZEM),
         L("225125"),
         L("30"),
         {},
         true,
         BoxKind::Plain,
         "017-QUANTIDADE ZERADA!\rCONTINUA(C/ERRO)",
         3,
         "1"},
    };
    for (const Case &c : cases) {
        TFCad_ZEM &s = openSheet();
        put(4, c.pa, c.cbo, c.age, c.qtd.toInt());
        QLineEdit *left = f(c.column, 4);
        focus(left);
        prompter.clear();
        // Only plain boxes are Yes/No questions. Information and error boxes just inform, and the
        // focus stays on the field.
        const bool question = c.box == BoxKind::Plain;
        if (question)
            prompter.planConfirm(c.answer);
        tab();
        ASSERT_EQ(prompter.calls().size(), 1u) << c.what;
        EXPECT_EQ(prompter.calls()[0].text, L(c.text)) << c.what;
        if (question) {
            EXPECT_EQ(prompter.calls()[0].kind, test::ScriptedPrompter::Kind::Confirm) << c.what;
        } else {
            EXPECT_EQ(prompter.calls()[0].box, c.box) << c.what;
        }
        // Yes, go on with the error, lets the focus leave. No, or an informing box, keeps the
        // focus on the field.
        EXPECT_EQ(focused() == left, !c.answer) << c.what;
        if (c.flagIndex >= 0) {
            // Flag positions 0 to 3 are PROC, CBO, IDADE and QTD. The value kept depends on the
            // error; a bad check digit, for example, stores "4".
            EXPECT_EQ(s.lineFlags(4).at(c.flagIndex), L(c.flag)) << c.what;
            EXPECT_TRUE(red(left)) << c.what;
        }
    }
}

// The continue-with-error question is asked about the field in error: the
// box keeps clear of the field's row (the field and its line label), not of
// the rows above or below, whichever column and half of the screen it is in.
TEST_F(ConsolidatedSheetScreen, ErrorQuestionKeepsClearOfTheFieldInError) {
    struct Case {
        const char *column;
        int line;
        QString pa, cbo, age; // the line before the field is typed
        int qtd;
        const char *typed;
    } cases[] = {
        {"PROC", 12, {}, {}, {}, 0, "30101"}, // check digit
        {"CBO", 3, code10(P_LISTED), {}, {}, 1, "3222"},
        {"IDADE", 20, code10(P_ZEM), L("225125"), {}, 1, "3"},
        {"QTD", 7, code10(P_ZEM), L("225125"), L("030"), 0, "0"},
    };
    // The field's rectangle in global coordinates, the ones keepClear is compared in.
    const auto global = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint()), w->size()); };
    for (const Case &c : cases) {
        const std::string what = std::string(c.column) + " " + std::to_string(c.line);
        openSheet();
        put(c.line, c.pa, c.cbo, c.age, c.qtd);
        QLineEdit *field = f(c.column, c.line);
        focus(field);
        type(L(c.typed));
        prompter.clear();
        prompter.planConfirm(false);
        tab();
        ASSERT_EQ(prompter.questions().size(), 1u) << what;
        const QRect keepClear = prompter.calls().back().keepClear;
        EXPECT_TRUE(keepClear.contains(global(field))) << what;
        EXPECT_TRUE(keepClear.contains(
            global(screen->findChild<QLabel *>(L("SEQ") + Zeros(c.line) + L("_Label")))))
            << what;
        const int other = c.line == 20 || c.line == 10 ? c.line - 1 : c.line + 1;
        EXPECT_FALSE(keepClear.intersects(global(f(c.column, other)))) << what;
        // The planned No returns the focus to the field in error.
        EXPECT_EQ(focused(), field) << what; // No: back to the field
    }
}

TEST_F(ConsolidatedSheetScreen, RedFieldTurnsNormalWhenCorrectedAndSavedFlagsFollow) {
    TFCad_ZEM &s = openSheet();
    // Used when the full unknown code advances by itself and its exit asks the question.
    prompter.planConfirm(true); // PAM1: go on with the error
    type(code10(P_UNKNOWN));
    EXPECT_EQ(focusName(), L("CBO01_Edit"));
    EXPECT_TRUE(red(f("PROC", 1)));
    type(L("225125"));
    // A two-digit age needs Return. The quantity "2" and Return then move on to PROC02.
    type(L("20"));
    key(Qt::Key_Return);
    type(L("2"));
    key(Qt::Key_Return);
    EXPECT_EQ(s.lineFlags(1), (QStringList{L("1"), L("0"), L("0"), L("0")}));

    // Line 2 corrected after an error: its flag is "0" again.
    type(L("1234"));
    prompter.planConfirm(false);
    tab();
    EXPECT_EQ(focusName(), L("PROC02_Edit"));
    EXPECT_TRUE(red(f("PROC", 2)));
    // Cleared so the new code is typed from scratch. Leaving the field with a valid code clears
    // both the red and the flag.
    f("PROC", 2)->clear();
    type(code10(P_ZEM));
    EXPECT_EQ(focusName(), L("CBO02_Edit"));
    EXPECT_FALSE(red(f("PROC", 2)));
    EXPECT_EQ(s.lineFlags(2).at(0), L("0"));
    type(L("225125"));
    type(L("21"));
    key(Qt::Key_Return);
    type(L("1"));

    key(Qt::Key_F4);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(stored(db->session()),
              (QStringList{L("01|") + code10(P_UNKNOWN) + L("|225125|020|2|1|0|0|0"),
                           L("02|") + code10(P_ZEM) + L("|225125|021|1|0|0|0|0")}));
}

TEST_F(ConsolidatedSheetScreen, HiddenAgeFieldComesBackNormalWithItsFlagCleared) {
    TFCad_ZEM &s = openSheet();
    s.inclui_campos(L("04"), code10(P_ZEM), L("225125"), L("002"), 1, L("0"), L("0"), L("2"),
                    L("0"));
    ASSERT_TRUE(red(f("IDADE", 4)));
    // A no-age procedure hides the age field. Switching back to an age-asking procedure shows it
    // again with its flag "0" and without the red.
    s.PROCED_EXIGE_IDADE(code10(P_NOAGE), 4);
    EXPECT_FALSE(s.IDADE_HABILITADO(4));
    s.PROCED_EXIGE_IDADE(code10(P_ZEM), 4);
    EXPECT_TRUE(s.IDADE_HABILITADO(4));
    EXPECT_EQ(s.lineFlags(4).at(2), L("0"));
    EXPECT_FALSE(red(f("IDADE", 4)));
}

// ---- Duplicates ----------------------------------------------------------------

TEST_F(ConsolidatedSheetScreen, RepeatedLinesAreNamedAtFieldExitsAndAtSave) {
    TFCad_ZEM &s = openSheet();
    for (int n : {3, 5, 7})
        put(n, code10(P_ZEM), L("225125"), L("030"), 1);
    focus("IDADE", 7);
    tab();
    EXPECT_EQ(prompter.messages(), std::vector<QString>{L("Produção já digitada na linha 5")});
    EXPECT_EQ(prompter.calls()[0].box, BoxKind::Error);
    EXPECT_EQ(focusName(), L("IDADE07_Edit"));

    prompter.clear();
    // At save the first pair found is 3 and 5. The focus goes to PROC01, and the total dialog is
    // never reached.
    key(Qt::Key_F4);
    EXPECT_EQ(prompter.messages(), std::vector<QString>{L("Produção Repetida nas linhas 3 e 5")});
    EXPECT_EQ(focusName(), L("PROC01_Edit"));
    EXPECT_TRUE(computedTotals.empty());
    EXPECT_TRUE(screen->isVisible());

    // Without an age field the CBO exit looks for the repetition, on the current line.
    prompter.clear();
    for (int n : {3, 5, 7})
        put(n, code10(P_NOAGE), L("225125"), {}, 1);
    focus("PROC", 7);
    tab();
    EXPECT_EQ(focusName(), L("CBO07_Edit"));
    tab();
    EXPECT_EQ(prompter.messages(), std::vector<QString>{L("Produção já digitada na linha 5")});
    EXPECT_EQ(focusName(), L("CBO07_Edit"));
    EXPECT_EQ(s.currentLine(), 7);
}

TEST_F(ConsolidatedSheetScreen, SaveNamesTheLineWithoutItsRequiredCbo) {
    openSheet();
    // P_ZEM requires a CBO, so saving a P_ZEM line without one is refused before the total and
    // stores nothing.
    put(6, code10(P_ZEM), {}, L("030"), 1);
    key(Qt::Key_F4);
    EXPECT_EQ(prompter.messages(), std::vector<QString>{L("O CBO é Obrigatorio na linha 6")});
    EXPECT_EQ(focusName(), L("PROC01_Edit"));
    EXPECT_TRUE(stored(db->session()).isEmpty());
}

// ---- Sheet total -------------------------------------------------------------------

TEST_F(ConsolidatedSheetScreen, TotalDialogAnswers) {
    struct Case {
        qint64 answer;
        const char *message; // empty: none
        bool saved;
    } cases[] = {{7, "", true}, {8, "Diferença no Total da Folha!", false}, {0, "", false}};
    for (const Case &c : cases) {
        // Emptied each round, so the stored count reflects only this round's save.
        db->session().run(L("DELETE FROM S_PRD"));
        db->session().commit();
        openSheet();
        prompter.clear();
        computedTotals.clear();
        put(1, code10(P_ZEM), L("225125"), L("030"), 4);
        put(2, {}, {}, {}, 3); // no procedure: counted, not stored
        plannedTotal = c.answer;
        key(Qt::Key_F4);
        EXPECT_EQ(computedTotals, std::vector<qint64>{7});
        if (*c.message) {
            EXPECT_EQ(prompter.messages(), std::vector<QString>{L(c.message)});
        } else {
            EXPECT_TRUE(prompter.calls().empty()) << c.answer;
        }
        EXPECT_EQ(screen->isVisible(), !c.saved) << c.answer;
        if (!c.saved) {
            EXPECT_EQ(focusName(), L("PROC01_Edit"));
        }
        EXPECT_EQ(stored(db->session()).size(), c.saved ? 1 : 0) << c.answer;
    }
}

TEST_F(ConsolidatedSheetScreen, TotalDialogByItsKeys) {
    struct Case {
        const char *typed; // replaces the proposed total; null keeps it
        Qt::Key key;
        qint64 entered;
    } cases[] = {{nullptr, Qt::Key_Return, 15},
                 {"16", Qt::Key_Return, 16},
                 {"abc", Qt::Key_Enter, 0},
                 {nullptr, Qt::Key_Escape, 0}};
    for (const Case &c : cases) {
        // The dialog is tested alone, without a sheet screen.
        TFTotFolha dialog;
        EXPECT_EQ(dialog.windowTitle(), L("Total da Folha"));
        EXPECT_TRUE(dialog.findChild<QLabel *>(L("Label1")));
        EXPECT_EQ(dialog.findChild<QLabel *>(L("Label1"))->text(), L("QTD.TOTAL"));
        auto *edit = dialog.findChild<QLineEdit *>(L("QTDTOT_Edit"));
        EXPECT_EQ(edit->maxLength(), 6);
        bool statusShown = false;
        for (QLabel *l : dialog.findChildren<QLabel *>())
            statusShown |= l->text() == L("ENTER - Informa Total   ESC - Saida");
        EXPECT_TRUE(statusShown);
        // The proposed total, 15, is what Return keeps when nothing is typed.
        dialog.setTotal(15);
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(QApplication::focusWidget(), edit);
        if (c.typed) {
            edit->selectAll();
            // The edit is limited to 6 characters. Non-numeric text such as "abc" yields 0, the
            // same as Escape.
            QTest::keyClicks(edit, L(c.typed));
        }
        QTest::keyClick(edit, c.key);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.enteredTotal(), c.entered) << (c.typed ? c.typed : "-") << c.key;
    }
}

// ---- Repeat and delete line ------------------------------------------------------------

TEST_F(ConsolidatedSheetScreen, RepeatLineCopiesProcedureCboAndTheirFlags) {
    struct Case {
        int line;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *focusAfter;
        QString pa, cbo;
    } cases[] = {
        {3, Qt::Key_F8, Qt::NoModifier, "IDADE03_Edit", code10(P_ZEM), L("322205")},
        {6, Qt::Key_Plus, Qt::KeypadModifier, "CBO06_Edit", code10(P_NOAGE), L("225125")},
        {1, Qt::Key_F8, Qt::NoModifier, "PROC01_Edit", {}, {}}, // no line before
        {5, Qt::Key_F8, Qt::NoModifier, "PROC05_Edit", code10(P_NOAGE),
         L("225125")},                                          // line 4 empty
        {9, Qt::Key_F8, Qt::NoModifier, "PROC09_Edit", {}, {}}, // line 8 has no CBO
    };
    for (const Case &c : cases) {
        TFCad_ZEM &s = openSheet();
        s.inclui_campos(L("02"), code10(P_ZEM), L("322205"), L("030"), 4, L("0"), L("5"), L("0"),
                        L("0"));
        s.inclui_campos(L("05"), code10(P_NOAGE), L("225125"), {}, 1, L("0"), L("0"), L("0"),
                        L("0"));
        put(8, code10(P_ZEM), {}, L("030"), 1);
        focus("PROC", c.line);
        if (c.line >= 2) {
            EXPECT_EQ(button("RepeteLinha_BitBtn")->isEnabled(),
                      f("PROC", c.line)->text().isEmpty());
        }
        key(c.key, c.mods);
        EXPECT_EQ(focusName(), L(c.focusAfter)) << c.line;
        EXPECT_EQ(f("PROC", c.line)->text(), c.pa) << c.line;
        EXPECT_EQ(f("CBO", c.line)->text(), c.cbo) << c.line;
        EXPECT_TRUE(prompter.calls().empty());
        if (c.line == 3) {
            EXPECT_EQ(s.lineFlags(3), (QStringList{L("0"), L("5"), L("0"), L("0")}));
            EXPECT_TRUE(red(f("CBO", 3)));
            EXPECT_EQ(f("IDADE", 3)->text(), L("")); // age and quantity are not copied
            EXPECT_EQ(f("QTD", 3)->text(), L(""));
        }
        if (c.line == 6) {
            EXPECT_FALSE(s.IDADE_HABILITADO(6));
        }
    }

    // The button does the same from a blank procedure field.
    TFCad_ZEM &s = openSheet();
    put(2, code10(P_ZEM), L("225125"), L("030"), 4);
    focus("PROC", 3);
    EXPECT_TRUE(button("RepeteLinha_BitBtn")->isEnabled());
    QTest::mouseClick(button("RepeteLinha_BitBtn"), Qt::LeftButton);
    settle();
    EXPECT_EQ(f("PROC", 3)->text(), code10(P_ZEM));
    EXPECT_EQ(focusName(), L("IDADE03_Edit"));
    EXPECT_EQ(s.currentLine(), 3);
}

TEST_F(ConsolidatedSheetScreen, DeleteLineAsksAndEmptiesTheCurrentLine) {
    TFCad_ZEM &s = openSheet();
    // No comes first and leaves the line red with flag "1". Yes then empties it and resets the
    // flag. The question gives the line in two digits.
    for (bool yes : {false, true}) {
        s.inclui_campos(L("04"), code10(P_UNKNOWN), L("225125"), L("030"), 4, L("1"), L("0"),
                        L("0"), L("0"));
        focus("PROC", 4);
        prompter.clear();
        prompter.planConfirm(yes);
        QTest::mouseClick(button("APG_LIN_BitBtn"), Qt::LeftButton);
        settle();
        EXPECT_EQ(prompter.questions(), std::vector<QString>{L("Exclui a linha 04 ?")});
        EXPECT_EQ(f("PROC", 4)->text(), yes ? L("") : code10(P_UNKNOWN));
        EXPECT_EQ(f("QTD", 4)->text(), yes ? L("") : L("4"));
        EXPECT_EQ(red(f("PROC", 4)), !yes);
        EXPECT_EQ(s.lineFlags(4).at(0), yes ? L("0") : L("1"));
    }
}

// ---- Typing ------------------------------------------------------------------------------

TEST_F(ConsolidatedSheetScreen, LettersNeverReachDigitFields) {
    // Each field in a fresh screen, so that no exit judges what was typed.
    for (const char *name : {"Unidade_Edit", "PROC02_Edit", "IDADE01_Edit", "QTD01_Edit"}) {
        // The establishment is tried on a blank screen. Line fields are enabled only on a loaded
        // sheet, so the others open with a full header.
        if (L(name) == L("Unidade_Edit"))
            open();
        else
            open(ESTB, L("10"), L("2008"), L("1"));
        QLineEdit *e = f(L(name));
        focus(e);
        // Of "1a B-+.,", only the digit is kept.
        QTest::keyClicks(e, L("1a B-+.,"));
        EXPECT_EQ(e->text(), L("1")) << name;
        // Pasting is filtered too: "x2" adds only the 2.
        QApplication::clipboard()->setText(L("x2"));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->text(), L("12")) << name;
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->text(), L("1")) << name;
        EXPECT_EQ(focused(), e) << name;
    }
    EXPECT_TRUE(prompter.calls().empty());
    QLineEdit *cbo = f("CBO", 1);
    focus(cbo);
    QTest::keyClicks(cbo, L("ab1"));
    // The CBO takes letters and turns them upper case.
    EXPECT_EQ(cbo->text(), L("AB1"));
}

TEST_F(ConsolidatedSheetScreen, SearchFillsTheFieldByItsKind) {
    TFCad_ZEM &s = openSheet();
    std::vector<int> kinds;
    s.setSearch([&](int kind) {
        kinds.push_back(kind);
        // The search is called with kind 3 from a procedure field and kind 2 from a CBO field. The
        // CBO result's trailing space does not reach the field.
        return kind == 3 ? code10(P_ZEM) : L("225125 ");
    });
    key(Qt::Key_F1);
    EXPECT_EQ(f("PROC", 1)->text(), code10(P_ZEM));
    EXPECT_EQ(focusName(), L("CBO01_Edit")); // a full field moves on
    key(Qt::Key_F1);
    EXPECT_EQ(f("CBO", 1)->text(), L("225125"));
    EXPECT_EQ(kinds, (std::vector<int>{3, 2}));
}

TEST_F(ConsolidatedSheetScreen, EscapeClosesWithoutSaving) {
    openSheet();
    put(1, code10(P_ZEM), L("225125"), L("030"), 4);
    // Answers the question asked on leaving a sheet with a typed line.
    prompter.planConfirm(true); // leave the typed line
    key(Qt::Key_Escape);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(screen->result(), QDialog::Rejected);
    EXPECT_TRUE(computedTotals.empty());
    EXPECT_TRUE(stored(db->session()).isEmpty());
}

// A sheet opened and left unsaved is let go at once: another workstation
// opens it and empties the production while this screen's program stays
// open, its session holding no transaction.  Through the private server
// when one runs, else two attachments of the embedded engine.
TEST_F(ConsolidatedSheetScreen, ASheetLeftUnsavedIsFreeAtOnceForOtherWorkstations) {
    storeLine(ESTB, "200810", "001", 4);
    storeLine(ESTB, "200810", "002", 6);
    // With a server, the fixture's session is disconnected so that both workstations go through
    // the server; it is reconnected at the end.
    const bool server = test::serverAvailable();
    if (server)
        db->session().Desconecta_Banco();
    {
        std::unique_ptr<Session> a = server ? db->openThroughServer() : db->openAnother();
        std::unique_ptr<Session> b = server ? db->openThroughServer() : db->openAnother();
        workstation = a.get();
        SheetStore storeB(*b);

        // Opened from the listing, walked through and left with Esc.
        open(ESTB, L("10"), L("2008"), L("1"));
        EXPECT_EQ(focusName(), L("PROC01_Edit"));
        // While the screen on session a holds sheet 001, b's load throws SheetLocked.
        EXPECT_THROW(storeB.loadConsolidated({ESTB, L("200810"), L("001")}, L("200810")),
                     SheetLocked);
        // b is rolled back so its failed attempt holds nothing afterwards.
        b->rollback();
        key(Qt::Key_Escape);
        EXPECT_FALSE(screen->isVisible());
        // After Esc, a holds no transaction, so b can now load sheet 001.
        EXPECT_FALSE(a->inTransaction());
        EXPECT_EQ(storeB.loadConsolidated({ESTB, L("200810"), L("001")}, L("200810")).size(), 1u);
        b->rollback();

        // Opened again and the screen destroyed without a close: its sheet
        // goes with it.
        open(ESTB, L("10"), L("2008"), L("2"));
        EXPECT_EQ(f("QTD", 1)->text(), L("6"));
        // The screen is destroyed without being closed, and a holds nothing afterwards.
        screen.reset();
        workstation = nullptr;
        EXPECT_FALSE(a->inTransaction());

        // The export's emptying of the production goes through.
        const auto empty = [&] {
            // Deleting every line must meet no hold left by either screen.
            b->run(L("DELETE FROM S_PRD"));
            b->commit();
        };
        EXPECT_NO_THROW(empty());
        EXPECT_TRUE(test::rowsOf(*b, L("SELECT PRD_FLH FROM S_PRD")).isEmpty());
    }
    if (server) {
        ASSERT_TRUE(db->session().Conecta_Banco());
    }
}

// Two workstations on the same new sheet: the one refused can neither type
// nor save it.
TEST_F(ConsolidatedSheetScreen, RefusedLoadLeavesNoLineToTypeOrSave) {
    auto other = db->openAnother();
    SheetStore otherStore(*other);
    // The other workstation holds sheet 005 before this screen tries it.
    otherStore.loadConsolidated({ESTB, L("200810"), L("005")}, L("200810"));

    open();
    type(ESTB);
    tab();
    tab();
    type(L("5"));
    tab();
    EXPECT_EQ(prompter.messages().size(), 2u); // the sheet is locked
    EXPECT_EQ(focusName(), L("Unidade_Edit"));
    for (int n : {1, 20})
        for (const char *column : {"PROC", "CBO", "IDADE", "QTD"})
            EXPECT_FALSE(f(column, n)->isEnabled()) << column << n;
    EXPECT_FALSE(button("APG_LIN_BitBtn")->isEnabled());
    EXPECT_FALSE(button("RepeteLinha_BitBtn")->isEnabled());

    prompter.clear();
    // F4 with no loaded sheet names that fact and sends the focus to the sheet field.
    key(Qt::Key_F4);
    EXPECT_EQ(prompter.messages(), std::vector<QString>{kNoSheetLoaded});
    EXPECT_EQ(focusName(), L("Folha_Edit"));
    EXPECT_TRUE(computedTotals.empty());

    // The other workstation saves the sheet; loaded again here, it shows
    // the other's line and can be typed.
    otherStore.saveSheet(
        {ConsolidatedItem{L("005"), ESTB, L("200810"), L("01"), code10(P_ZEM), L("225125"),
                          L("030"), L("2"), L("0"), L("0"), L("0"), L("0"), L("0")}},
        L("200810"));
    // The commit releases sheet 005, so Return on the sheet field loads it here.
    other->commit();
    prompter.clear();
    key(Qt::Key_Return);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(focusName(), L("PROC01_Edit"));
    EXPECT_EQ(f("QTD", 1)->text(), L("2"));
    EXPECT_TRUE(button("APG_LIN_BitBtn")->isEnabled());
}

// ---- A database failure while saving -----------------------------------------------------

TEST_F(ConsolidatedSheetScreen, DatabaseErrorDuringSaveLeavesNothingPending) {
    Session &session = db->session();
    session.run(L("CREATE EXCEPTION ZEM_TEST_REFUSED 'linha recusada'"));
    session.commit();
    session.run(L("CREATE TRIGGER ZEM_TEST_REFUSE FOR S_PRD BEFORE INSERT AS BEGIN "
                  "IF (NEW.PRD_SEQ = '03') THEN EXCEPTION ZEM_TEST_REFUSED; END"));
    session.commit();

    TFCad_ZEM &s = openSheet();
    for (int n = 1; n <= 3; ++n)
        put(n, code10(P_ZEM), L("225125"), QString::number(20 + n), n);
    key(Qt::Key_F4);
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].box, BoxKind::Error);
    EXPECT_TRUE(
        prompter.messages()[0].startsWith(L("A folha não foi gravada; nada foi alterado.\r")));
    EXPECT_TRUE(prompter.messages()[0].contains(L("linha recusada")));
    // The screen stays open with every line as typed.
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(f("PROC", 3)->text(), code10(P_ZEM));
    EXPECT_EQ(f("QTD", 2)->text(), L("2"));

    // A later commit anywhere finds nothing of the sheet pending.
    if (session.inTransaction())
        session.commit();
    EXPECT_TRUE(stored(session).isEmpty());
    EXPECT_TRUE(stored(*db->openAnother()).isEmpty());

    // The suite shares one database, so the trigger and exception are dropped before later tests
    // save.
    session.run(L("DROP TRIGGER ZEM_TEST_REFUSE"));
    session.run(L("DROP EXCEPTION ZEM_TEST_REFUSED"));
    session.commit();
}

} // namespace

namespace zem::test {
// Runs the shared sheet-screen tests on this fixture through the hooks defined above.
INSTANTIATE_TYPED_TEST_SUITE_P(Consolidated, SheetScreen,
                               ::testing::Types<ConsolidatedSheetScreen>);
} // namespace zem::test
