// The individualised sheet screen driven by keys on its real widgets,
// offscreen, with a scripted prompter and the line dialog answered by the
// test.
#include "core/app_state.h"
#include "entry/sheet_store.h"
#include "entry/ui/individualised_listing.h"
#include "entry/ui/individualised_sheet_screen.h"
#include "kit_tables.h"
#include "rules/validators.h"
#include "sheet_screen_common_tests.h"
#include "sheet_screen_fixture.h"
#include "support/qt_printers.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>
#include <gtest/gtest.h>

using namespace zem;
using test::kNoSheetLoaded;

namespace {

// Every literal in the file passes through fromUtf8, so accented texts such as "Mês" or "ANA
// LÚCIA" compare equal to the screen's own strings.
QString L(const char *s) {
    return QString::fromUtf8(s);
}

// The establishment code the header accepts: typeHeader types it and then expects focus on
// NHI_Edit. It is built with Digito_Modulo11 from the two strings shown.
const QString ESTB = Digito_Modulo11(u"123456", 6, u"765432");
// A professional NHI that NHI_Edit accepts: typed whole, focus moves on to CBO_Edit with no
// message, as HeaderFieldsAreJudgedWhenLeft checks.
const QString PROFESSIONAL = L("100000000000007");

// A line as the line dialog confirms it.
IndividualisedLine patient(const char *nhi, const char *name, const char *procedure) {
    // Only NHI, name and procedure vary. The fixed birth date 15/03/1990 and attendance date
    // 02/10/2008 give the age stored as "018", and they fall in the competence 200810 that stored
    // sheets use. Tests copy this line and change single fields.
    IndividualisedLine l;
    l.patientNhi = L(nhi);
    l.name = L(name);
    l.birthDate = L("15/03/1990");
    l.sex = L("F");
    l.municipality = L("355030");
    l.attendanceDate = L("02/10/2008");
    l.procedure = L(procedure);
    l.quantity = L("1");
    l.cid = L("A09");
    l.caten = L("01");
    l.authorisation = QString();
    // The trailing space is kept because the grid shows the race/colour as typed here. The save
    // keeps only the leading code, "01" in PRD_RACA.
    l.raceColour = L("01 Branca ");
    l.ethnicity = QString();
    return l;
}

// Each line of the dialog chain is one queued event: thirty passes let a
// chain of lines run.
class IndividualisedSheetScreen : public test::SheetScreenFixture<TFCad_ZEI, 30> {
  protected:
    // Runs once for the suite. It opens the named test database and gives the kit tables the code
    // 225125, the CBO every header types. The commit makes that code visible to the other sessions
    // that tests open.
    static void SetUpTestSuite() {
        openDatabase("individualised_sheet_screen_tests");
        test::KitTables kit(db->session());
        kit.code(L("50"), L("225125"), L("MEDICO CLINICO"));
        db->session().commit();
    }
    // CADNHI is emptied before each test, so the patients the line dialog records are the only
    // ones the CADNHI queries find.
    void SetUp() override {
        SheetScreenFixture::SetUp();
        db->session().run(L("DELETE FROM CADNHI"));
        db->session().commit();
    }
    // Every planned answer must have been used. A leftover means the chain of dialogs stopped
    // earlier than the test planned.
    void TearDown() override {
        SheetScreenFixture::TearDown();
        EXPECT_TRUE(answers.empty()) << "planned lines not asked for";
    }

    // The screen as the listing opens it, shown and active; the line
    // dialog answers from `answers` (nothing: Esc) and records its calls.
    TFCad_ZEI &open(const QString &estb = L(" "), const QString &month = L(" "),
                    const QString &year = L(" "), const QString &sheet = L(" "),
                    const QString &nhi = L(" "), const QString &cbo = L(" ")) {
        // The previous screen is dropped and the prompter is cleared first. Tests that loop over
        // cases call open several times, and each pass must see only its own messages.
        screen.reset();
        prompter.clear();
        screen = std::make_unique<TFCad_ZEI>(db->session(), prompter, state);
        screen->setLineEditor(
            [this](const IndividualisedLine &line, const LineDialogContext &context) {
                asked.push_back(context);
                shownLines.push_back(line);
                lineInView.push_back(grid()->currentRow() == context.row - 1 &&
                                     cellInView(context.row - 1, grid()->currentColumn()));
                std::optional<IndividualisedLine> answer;
                // Once the queue is empty, each further dialog gets no answer, which acts as Esc
                // and ends the chain.
                if (!answers.empty()) {
                    answer = answers.front();
                    answers.pop_front();
                }
                // An answer with an empty NHI records no patient. Any other answer is written to
                // CADNHI, as the dialog's OK would do.
                if (answer && !answer->patientNhi.isEmpty())
                    // What the dialog's OK does: the patient joins the register,
                    // in the open transaction.
                    db->session().run(L("UPDATE OR INSERT INTO CADNHI (NHI, NOME, DTNASC, SEXO, "
                                        "IBGE) VALUES (:nhi, :nome, '19900315', 'F', '355030') "
                                        "MATCHING (NHI)"),
                                      {answer->patientNhi, answer->name});
                return answer;
            });
        // The header values are set before the screen is shown, the way the listing passes them.
        // With a full header the load runs on opening, as openLoadableSheet relies on.
        screen->presetHeader(estb, month, year, sheet, nhi, cbo);
        screen->show();
        screen->activateWindow();
        // Keys are sent to the active window, so the test waits until the screen really is active.
        // settle then runs the queued events, including any load and the chain of dialogs it
        // starts.
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        settle();
        return *screen;
    }

    // A new sheet with its header typed: the load has run.
    TFCad_ZEI &openSheet(const QString &sheet = L("1")) {
        // Answers must be queued before this call: leaving Folha_Edit in typeHeader runs the load
        // and the chain of line dialogs at once.
        open();
        return typeHeader(sheet);
    }
    // Types a new sheet's header, from the establishment on.
    TFCad_ZEI &typeHeader(const QString &sheet) {
        // No tab follows the establishment, the NHI or the CBO. Each fills its field's maxLength,
        // so focus moves on by itself, as each EXPECT_EQ checks.
        type(ESTB);
        EXPECT_EQ(focusName(), L("NHI_Edit"));
        type(PROFESSIONAL);
        EXPECT_EQ(focusName(), L("CBO_Edit"));
        type(L("225125"));
        EXPECT_EQ(focusName(), L("Mes_Edit"));
        // Month and year keep the 10 and 2008 they open with, so two tabs reach Folha_Edit.
        tab();
        tab();
        EXPECT_EQ(focusName(), L("Folha_Edit"));
        type(sheet);
        // Leaving the sheet field is what starts the load.
        tab();
        return *screen;
    }

    QLineEdit *f(const char *name) const {
        auto *e = screen->findChild<QLineEdit *>(L(name));
        // EXPECT rather than ASSERT: the failure is reported with the field's name, and the test
        // goes on.
        EXPECT_TRUE(e) << name;
        return e;
    }
    QPushButton *button(const char *name) const {
        return screen->findChild<QPushButton *>(L(name));
    }
    QTableWidget *grid() const { return screen->grid(); }
    // n is the 1-based line number. Columns 1 to 13 skip the Seq column, so index 1 is the name, 7
    // the quantity and 11 the race/colour.
    QStringList row(int n) const {
        QStringList cells;
        for (int c = 1; c < 14; ++c)
            cells << grid()->item(n - 1, c)->text();
        return cells;
    }

    // Stores lines of the sheet 001 of the professional, committed.
    void storeLines(const std::vector<IndividualisedLine> &lines) {
        // The default header is sheet 1 of October 2008 for ESTB, PROFESSIONAL and CBO 225125. The
        // load opens this as competence 200810 and sheet "001".
        storeLines({ESTB, PROFESSIONAL, L("225125"), L("10"), L("2008"), L("1")}, lines);
    }
    // Each line goes through its own saveSheet call. all holds the lines so far, and n names the
    // one itemFor builds. A single commit at the end makes every line visible to other sessions
    // together.
    void storeLines(const IndividualisedHeader &h, const std::vector<IndividualisedLine> &lines) {
        SheetStore store(db->session());
        IndividualisedLines all;
        int n = 1;
        for (const auto &l : lines) {
            all[n - 1] = l;
            store.saveSheet({itemFor(h, all, n)}, state.competence);
            ++n;
        }
        db->session().commit();
    }

    QStringList stored(Session &s, const char *columns) {
        // Rows come in PRD_SEQ order, joined with "|", from whichever session is passed. Passing
        // another session shows only what has been committed.
        return test::rowsOf(s, L("SELECT ") + L(columns) + L(" FROM S_PRD ORDER BY PRD_SEQ"));
    }

    // Every stored line by its sheet, sorted: establishment, competence,
    // sheet, professional, CBO, line and patient.
    QStringList sheets() {
        QStringList rows =
            test::rowsOf(db->session(), L("SELECT PRD_UID, PRD_CMP, PRD_FLH, PRD_NHIMED, PRD_CBO, "
                                          "PRD_SEQ, PRD_NMPAC FROM S_PRD"));
        // Sorted so that comparisons do not depend on the order the database returns.
        rows.sort();
        return rows;
    }
    // Replaces a header field's text by typing, as a user who selected it
    // would.
    void retype(const char *field, const QString &text) {
        // A mouse-style focus change, and settle, let the field's focus handling run before the
        // text is selected. Typing then replaces the whole text.
        f(field)->setFocus(Qt::MouseFocusReason);
        settle();
        f(field)->selectAll();
        type(text);
    }

    // Leaves the maximised state for a window of that size.
    void resizeWindow(int width, int height) {
        // The screen opens maximised (ShowsItsControlsTextsAndColumns checks this), so the state
        // is cleared before the size is set.
        screen->setWindowState(Qt::WindowNoState);
        screen->resize(width, height);
        settle();
    }
    // Whether the cell lies whole inside the grid's viewport.
    bool cellInView(int row, int column) const {
        // The item's rect is in viewport coordinates. A cell cut off at any edge does not count as
        // in view.
        return grid()->viewport()->rect().contains(
            grid()->visualItemRect(grid()->item(row, column)));
    }

    // ---- For the tests both screens share (sheet_screen_common_tests.h) ----
    static QStringList headerFieldNames() {
        // In the order typing visits them.
        return {L("Unidade_Edit"), L("NHI_Edit"), L("CBO_Edit"),
                L("Mes_Edit"),     L("Ano_Edit"), L("Folha_Edit")};
    }
    void storeLoadableSheet() { storeLines({patient("700000000000005", "ANA", "0301010072")}); }
    // Loading the sheet through another session's store holds it for that session. The screen then
    // refuses the load, as SaveAfterARefusedLoadWritesNothing shows with its two messages.
    void lockLoadableSheet(Session &other) {
        SheetStore(other).loadIndividualised(
            {ESTB, L("200810"), L("001"), PROFESSIONAL, L("225125")}, L("200810"));
    }
    void openLoadableSheet() {
        open(ESTB, L("10"), L("2008"), L("001"), PROFESSIONAL, L("225125"));
    }
    void expectNoLineShown() {
        EXPECT_TRUE(row(1).join(QString()).isEmpty());
        EXPECT_FALSE(grid()->isEnabled());
        EXPECT_TRUE(asked.empty());
    }
    static std::vector<test::HeaderChange> headerChanges() {
        // Each entry gives a field, a different value to type and its first value. The changed
        // establishment, CBO, month and sheet each name one of the extra sheets prepareSheets
        // stores. The NHI and year changes do not.
        return {{"Unidade_Edit", L("1234"), ESTB},    {"NHI_Edit", L("8"), PROFESSIONAL},
                {"CBO_Edit", L("3222"), L("225125")}, {"Mes_Edit", L("9"), L("10")},
                {"Ano_Edit", L("200"), L("2008")},    {"Folha_Edit", L("2"), L("1")}};
    }
    void prepareSheets() {
        storeLines({ESTB, PROFESSIONAL, L("225125"), L("10"), L("2008"), L("1")},
                   {patient("700000000000005", "ANA", "0301010072")});
        // Each extra sheet differs from the base sheet in one header field and holds CARLA in
        // place of ANA.
        for (const IndividualisedHeader &other :
             {IndividualisedHeader{L("1234"), PROFESSIONAL, L("225125"), L("10"), L("2008"),
                                   L("1")},
              IndividualisedHeader{ESTB, PROFESSIONAL, L("3222"), L("10"), L("2008"), L("1")},
              IndividualisedHeader{ESTB, PROFESSIONAL, L("225125"), L("9"), L("2008"), L("1")},
              IndividualisedHeader{ESTB, PROFESSIONAL, L("225125"), L("10"), L("2008"), L("2")}})
            storeLines(other, {patient("900000000000008", "CARLA", "0301010072")});
    }
    void loadAndTypeSecondLine() {
        // Line 1 as stored, line 2 typed.
        answers = {std::nullopt, patient("800000000000001", "BIA", "0301010072"), std::nullopt};
        openSheet(L("1"));
        grid()->setCurrentCell(1, 1);
        key(Qt::Key_Return);
        EXPECT_EQ(row(2)[1], L("BIA"));
    }
    // No tab follows the sheet number, so Folha_Edit is never left and no load runs.
    void typeHeaderWithoutLoad() {
        open();
        type(ESTB);
        type(PROFESSIONAL);
        type(L("225125"));
        tab();
        tab();
        type(L("1"));
    }
    void expectSaveNotReached() {}
    void beforeEnterLoads() {
        EXPECT_FALSE(grid()->isEnabled());
        answers = {std::nullopt};
    }
    void expectLoadedByEnter() {
        EXPECT_TRUE(grid()->isEnabled());
        EXPECT_EQ(row(1)[1], L("ANA"));
    }
    QString savedSecondLine() {
        // Ordered like a row of sheets(): establishment, competence, sheet padded to three digits,
        // professional, CBO, line "02" and name.
        return ESTB + L("|200810|001|") + PROFESSIONAL + L("|225125|02|BIA");
    }

    // The changes: none, line 3 confirmed in the line dialog, or line 2
    // deleted.
    enum Change { None, LineConfirmed, LineDeleted };
    // Each case gives a label, the change made, whether the screen is left with the Saida button
    // (true) or with Esc, and the expected answer to the closing question.
    static std::vector<test::ClosingCase> closingCases() {
        using A = test::ClosingAnswer;
        return {
            {"nothing changed, Esc", None, false, A::NoQuestion},
            {"nothing changed, Saida", None, true, A::NoQuestion},
            {"line confirmed, Esc, No", LineConfirmed, false, A::No},
            {"line confirmed, Esc, Yes", LineConfirmed, false, A::Yes},
            {"line deleted, Saida, Yes", LineDeleted, true, A::Yes},
        };
    }
    void prepareClosing() {
        storeLines({patient("700000000000005", "ANA", "0301010072"),
                    patient("800000000000001", "BIA", "0301010072")});
    }
    void openAndChange(int change) {
        answers = {std::nullopt};
        open(ESTB, L("10"), L("2008"), L("001"), PROFESSIONAL, L("225125"));
        EXPECT_EQ(focusName(), L("ZEI_StringGrid"));
        grid()->setCurrentCell(2, 1);
        if (change == LineConfirmed) {
            answers = {patient("900000000000008", "CARLA", "0301010072"), std::nullopt};
            key(Qt::Key_Return);
        } else if (change == LineDeleted) {
            grid()->setCurrentCell(1, 1);
            key(Qt::Key_Delete);
        }
    }
    void expectChangeKept(int) { EXPECT_EQ(row(3)[1], L("CARLA")); }

    // One entry for each dialog call, in order; nullopt acts as Esc.
    std::deque<std::optional<IndividualisedLine>> answers;
    // The context of each line dialog, in call order.
    std::vector<LineDialogContext> asked;
    // The line each dialog was given to show.
    std::vector<IndividualisedLine> shownLines;
    // For each line dialog: whether its line was the grid's current one,
    // in view, while the dialog was open.
    std::vector<bool> lineInView;
};

// ---- Looks ------------------------------------------------------------------------

TEST_F(IndividualisedSheetScreen, ShowsItsControlsTextsAndColumns) {
    TFCad_ZEI &s = open();
    EXPECT_EQ(s.windowTitle(), L("Boletim de Produção Ambulatorial Individualizada - ZEM-I"));
    // The window opens maximised; resizeWindow clears that state before resizing.
    EXPECT_TRUE(s.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(button("Button1")->text(), L("&Gravar"));
    EXPECT_EQ(button("Saida_Button")->text(), L("&Saida"));
    EXPECT_EQ(s.findChild<QLabel *>(L("Status_Label"))->text(),
              L(" F4 - Grava   ESC - Sai   ENTER - Inclui/Altera  - DEL - Apaga Linha"));
    QStringList labels;
    for (QLabel *l : s.findChildren<QLabel *>())
        labels << l->text();
    for (const char *t : {"ESTB", "NHI Profissional", "CBO", "Mês/Ano", "/", "Folha"})
        EXPECT_TRUE(labels.contains(L(t))) << t;
    // Month and year come filled in, 10 and 2008, while the establishment is empty and holds
    // focus.
    EXPECT_EQ(f("Mes_Edit")->text(), L("10"));
    EXPECT_EQ(f("Ano_Edit")->text(), L("2008"));
    EXPECT_EQ(f("Unidade_Edit")->text(), L(""));
    EXPECT_EQ(focusName(), L("Unidade_Edit"));
    // Typing a value as long as a field's maxLength moves focus on by itself, which typeHeader
    // relies on.
    for (auto [name, max] : {std::pair{"Unidade_Edit", 7},
                             {"NHI_Edit", 15},
                             {"CBO_Edit", 6},
                             {"Mes_Edit", 2},
                             {"Ano_Edit", 4},
                             {"Folha_Edit", 3}})
        EXPECT_EQ(f(name)->maxLength(), max) << name;

    QTableWidget *g = grid();
    EXPECT_EQ(g->objectName(), L("ZEI_StringGrid"));
    // The grid stays disabled until a sheet loads.
    EXPECT_FALSE(g->isEnabled());
    EXPECT_EQ(g->rowCount(), 20);
    EXPECT_EQ(g->font().pixelSize(), 16);
    const char *headers[] = {"Seq",
                             "NHI Usuário",
                             "Nome ",
                             "Dt.Nasc",
                             "Sexo",
                             "Munic.Residencia",
                             "Dt.Atendimento",
                             "Procedimento",
                             "QTD.",
                             "CID",
                             "Car.Atend.",
                             "Num.Autorização",
                             "Raça/Cor",
                             "Etnia"};
    // Minimum pixel widths, one for each of the 14 columns, in header order.
    const int minimums[] = {32, 204, 278, 81, 64, 131, 100, 128, 111, 65, 90, 197, 182, 64};
    // Contents as wide as each column can hold.
    s.inclui_campos(L("20"), L("888888888888888"), L("MARIA APARECIDA DOS SANTOS SILV"), L("F"),
                    L("28/08/1988"), L("888888"), L("28/08/2008"), L("8888888888"), 888888,
                    L("W999"), L("08"), L("WWWWWWWWWWWWW"), L("0"), L("0"), L("0"), L("0"), L("0"),
                    L("0"), L("99"), L("WWWW"));
    const QFontMetrics cell(g->font());
    const QFontMetrics head(g->horizontalHeader()->font());
    for (int c = 0; c < 14; ++c) {
        EXPECT_EQ(g->horizontalHeaderItem(c)->text(), L(headers[c]));
        EXPECT_GE(g->columnWidth(c), minimums[c]) << c;
        EXPECT_GT(g->columnWidth(c), head.horizontalAdvance(L(headers[c]))) << c;
        EXPECT_GT(g->columnWidth(c), cell.horizontalAdvance(g->item(19, c)->text())) << c;
    }
    // The race/colour code "99" is shown with its description.
    EXPECT_EQ(g->item(19, 12)->text(), L("99 Sem informação"));
    // The Seq column numbers the rows from 1 to 20.
    for (int r = 0; r < 20; ++r)
        EXPECT_EQ(g->item(r, 0)->text(), QString::number(r + 1));
}

// At a desktop's full width the grid shows every column whole at once, each
// as wide as its widest content; a narrower window scrolls sideways rather
// than cutting columns.
TEST_F(IndividualisedSheetScreen, EveryColumnIsWholeAtFullWidthAndScrollsWhenNarrower) {
    TFCad_ZEI &s = open();
    s.inclui_campos(L("20"), L("888888888888888"), L("MARIA APARECIDA DOS SANTOS SILVA"), L("F"),
                    L("28/08/1988"), L("888888"), L("28/08/2008"), L("8888888888"), 888888,
                    L("W999"), L("08"), L("WWWWWWWWWWWWW"), L("0"), L("0"), L("0"), L("0"), L("0"),
                    L("0"), L("05"), L("WWWW"));
    resizeWindow(1920, 1080);
    const int viewport = grid()->viewport()->width();
    std::vector<int> widths;
    for (int c = 0; c < 14; ++c) {
        // sectionViewportPosition is relative to the viewport, so a left edge at 0 or more and a
        // right edge within the width mean the column is fully visible without scrolling.
        const int left = grid()->horizontalHeader()->sectionViewportPosition(c);
        EXPECT_GE(left, 0) << c;
        EXPECT_LE(left + grid()->columnWidth(c), viewport) << c;
        widths.push_back(grid()->columnWidth(c));
    }
    EXPECT_FALSE(grid()->horizontalScrollBar()->isVisible());

    // At 1280 pixels the columns no longer fit. They keep their 1920 widths and the horizontal
    // scroll bar appears.
    resizeWindow(1280, 800);
    EXPECT_TRUE(grid()->horizontalScrollBar()->isVisible());
    for (int c = 0; c < 14; ++c)
        EXPECT_EQ(grid()->columnWidth(c), widths[c]) << c;
}

// Wherever the current cell goes, a line the chain of dialogs reaches below
// the visible rows or a far column, it is scrolled into view.
TEST_F(IndividualisedSheetScreen, TheCurrentCellIsScrolledIntoView) {
    for (int n = 1; n <= 20; ++n)
        answers.push_back(patient("700000000000005", "ANA", "0301010072"));
    open();
    // The window is shrunk before the header is typed, so the chain of 20 dialogs runs where most
    // rows are out of view. lineInView must still be true for every dialog.
    resizeWindow(900, 420);
    typeHeader(L("1"));
    ASSERT_EQ(lineInView.size(), 20u);
    EXPECT_EQ(std::count(lineInView.begin(), lineInView.end(), true), 20);

    // Cells at the far right, at the bottom, and back to the top-left corner.
    for (auto [row, column] : {std::pair{0, 13}, {19, 1}, {10, 13}, {19, 6}, {0, 1}}) {
        grid()->setCurrentCell(row, column);
        settle();
        EXPECT_TRUE(cellInView(row, column)) << row << "," << column;
    }
}

// A save refused for a line's age shows that line's birth date, scrolled
// into view.
TEST_F(IndividualisedSheetScreen, RefusedAgeShowsTheLineInError) {
    std::vector<IndividualisedLine> lines(20, patient("700000000000005", "ANA", "0301010072"));
    lines[18].birthDate = L("01/10/2009");
    lines[18].attendanceDate = L("30/09/2008");
    storeLines(lines);
    answers = {std::nullopt};
    open(ESTB, L("10"), L("2008"), L("1"), PROFESSIONAL, L("225125"));
    resizeWindow(900, 420);
    ASSERT_FALSE(cellInView(18, 3));
    key(Qt::Key_F4);
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{L("Idade do usuario da linha 19inválido!")});
    EXPECT_EQ(grid()->currentRow(), 18);
    EXPECT_EQ(grid()->currentColumn(), 3);
    EXPECT_TRUE(cellInView(18, 3));
}

// ---- A whole sheet ----------------------------------------------------------------

TEST_F(IndividualisedSheetScreen, SheetTypedThroughTheChainOfLineDialogsIsSaved) {
    IndividualisedLine ana = patient("700000000000005", "ANA LÚCIA", "0301010072");
    // The same patient on a second line, with its own procedure, quantity 3 and quantity flag "2",
    // which is stored as PRD_FLQT 2.
    IndividualisedLine ana2 = ana; // the same patient repeated with "+"
    ana2.procedure = L("0301010080");
    ana2.quantity = L("3");
    ana2.quantityFlag = L("2");
    IndividualisedLine bia = patient("800000000000001", "BIA", "0302010017");
    // A blank attendance date is stored as an empty PRD_DTATEN. The general flag "E" is stored as
    // PRD_FLER.
    bia.attendanceDate = L("          ");
    bia.raceColour = L("05 Indígena ");
    bia.ethnicity = L("X123");
    bia.generalFlag = L("E");
    bia.authorisation = L("ABC123");
    answers = {ana, ana2, bia, std::nullopt};

    openSheet(L("4"));
    EXPECT_TRUE(prompter.calls().empty());
    // The sheet typed as "4" is shown padded to three digits.
    EXPECT_EQ(f("Folha_Edit")->text(), L("004"));
    ASSERT_EQ(asked.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(asked[i].row, i + 1);
        EXPECT_EQ(asked[i].professionalNhi, PROFESSIONAL);
        EXPECT_EQ(asked[i].professionalCbo, L("225125"));
        // The competence 200810 joins the year 2008 and the month 10 kept in the header.
        EXPECT_EQ(asked[i].competence, L("200810"));
    }
    EXPECT_TRUE(asked[0].previous.nhi.isEmpty());
    EXPECT_EQ(asked[1].previous.nhi, L("700000000000005"));
    EXPECT_EQ(asked[1].previous.name, L("ANA LÚCIA"));
    EXPECT_EQ(asked[1].previous.raceColour, L("01 Branca "));
    EXPECT_EQ(asked[3].previous.ethnicity, L("X123"));
    EXPECT_EQ(focusName(), L("ZEI_StringGrid"));
    EXPECT_EQ(grid()->currentRow(), 3);
    EXPECT_EQ(row(2)[1], L("ANA LÚCIA"));
    EXPECT_EQ(row(3)[11], L("05 Indígena "));
    EXPECT_EQ(screen->line(2).quantityFlag, L("2"));
    EXPECT_TRUE(row(4).join(QString()).isEmpty());

    // F4 saves and accepts the dialog with no question, which hides the screen.
    key(Qt::Key_F4);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(screen->result(), QDialog::Accepted);

    // A second session sees only committed data, so these rows prove the save was committed.
    auto other = db->openAnother();
    // The stored name drops the accent ("ANA LUCIA"), while CADNHI keeps "ANA LÚCIA". PRD_IDADE
    // 018 is the age from 15/03/1990 to 02/10/2008. BIA's blank attendance date still gives 018,
    // counted to the competence's first day, 01/10/2008. An empty ethnicity is stored as four
    // spaces.
    EXPECT_EQ(stored(*other, "PRD_SEQ, PRD_NHIPAC, PRD_NMPAC, PRD_DTNASC, PRD_SEXO, PRD_IBGE, "
                             "PRD_DTATEN, PRD_PA, CAST(PRD_QT_P AS INTEGER), PRD_CID, PRD_CATEN, "
                             "PRD_NAUT, PRD_RACA, PRD_ETNIA, PRD_IDADE"),
              (QStringList{L("01|700000000000005|ANA LUCIA|19900315|F|355030|20081002|"
                             "0301010072|1|A09|01||01|    |018"),
                           L("02|700000000000005|ANA LUCIA|19900315|F|355030|20081002|"
                             "0301010080|3|A09|01||01|    |018"),
                           L("03|800000000000001|BIA|19900315|F|355030||0302010017|1|A09|01|"
                             "ABC123|05|X123|018")}));
    EXPECT_EQ(stored(*other, "PRD_FLPA, PRD_FLCBO, PRD_FLCA, PRD_FLIDA, PRD_FLQT, PRD_FLER, "
                             "PRD_FLMUN, PRD_FLCID"),
              (QStringList{L("0|0|0|0|0|0|0|0"), L("0|0|0|0|2|0|0|0"), L("0|0|0|0|0|E|0|0")}));
    // DISTINCT collapses to one row: every line shares origin, establishment, competence, sheet
    // 004, professional, CBO and PRD_MVM.
    EXPECT_EQ(
        test::rowsOf(*other, L("SELECT DISTINCT PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, "
                               "PRD_NHIMED, PRD_CBO, PRD_MVM FROM S_PRD")),
        QStringList{L("ZEI|") + ESTB + L("|200810|004|") + PROFESSIONAL + L("|225125|200810")});
    // The patients the line dialog recorded are committed with the sheet.
    EXPECT_EQ(test::rowsOf(*other, L("SELECT NHI, NOME FROM CADNHI ORDER BY NHI")),
              (QStringList{L("700000000000005|ANA LÚCIA"), L("800000000000001|BIA")}));
}

TEST_F(IndividualisedSheetScreen, ConfirmingEveryLineRunsTheChainToLineTwentyAndStops) {
    for (int n = 1; n <= 20; ++n)
        answers.push_back(patient("700000000000005", "ANA", "0301010072"));
    openSheet();
    ASSERT_EQ(asked.size(), 20u);
    EXPECT_EQ(asked.back().row, 20);
    EXPECT_EQ(focusName(), L("ZEI_StringGrid"));

    // Enter reopens the dialog for the current line and chains on; a double
    // click opens it for its line alone.
    grid()->setCurrentCell(17, 1);
    answers = {patient("800000000000001", "BIA", "0301010072"), std::nullopt};
    key(Qt::Key_Return);
    ASSERT_EQ(asked.size(), 22u);
    EXPECT_EQ(asked[20].row, 18);
    EXPECT_EQ(asked[21].row, 19);
    EXPECT_EQ(shownLines[21].name, L("ANA"));
    EXPECT_EQ(row(18)[1], L("BIA"));

    answers = {patient("800000000000001", "CARLA", "0301010072")};
    const QRect cell = grid()->visualItemRect(grid()->item(4, 2));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    settle();
    ASSERT_EQ(asked.size(), 23u);
    EXPECT_EQ(asked[22].row, 5);
    EXPECT_EQ(row(5)[1], L("CARLA"));
    // Esc asks before the typed lines are lost; No keeps them.
    prompter.planConfirm(false);
    key(Qt::Key_Escape);
    EXPECT_EQ(prompter.questions(), std::vector<QString>{L("Sair sem gravar as alterações?")});
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(row(5)[1], L("CARLA"));
}

// ---- Header --------------------------------------------------------------------------

TEST_F(IndividualisedSheetScreen, HeaderFieldsAreJudgedWhenLeft) {
    // Each case gives a field, the text typed into it, the expected error (empty for none) and the
    // field that should hold focus afterwards.
    struct Case {
        const char *field, *typed, *message;
        const char *focusAfter;
    } cases[] = {
        {"Unidade_Edit", "0", "Numero inválido!", "Unidade_Edit"},
        {"NHI_Edit", "0", "NHI Profissional Obrigatorio!", "NHI_Edit"},
        {"NHI_Edit", "", "NHI Profissional Obrigatorio!", "NHI_Edit"},
        {"CBO_Edit", "", "CBO Profissional Obrigatorio!", "CBO_Edit"},
        {"Mes_Edit", "13", "Mês inválido!", "Mes_Edit"},
        {"Mes_Edit", "9", "", "Ano_Edit"},
        {"NHI_Edit", "100000000000007", "", "CBO_Edit"},
    };
    for (const Case &c : cases) {
        open(ESTB);
        f(c.field)->setFocus();
        settle();
        f(c.field)->clear();
        type(L(c.typed));
        // A text shorter than the field's maxLength needs a tab to leave the field. A full-length
        // one leaves by itself.
        if (L(c.typed).size() < f(c.field)->maxLength())
            tab();
        if (*c.message) {
            EXPECT_EQ(prompter.messages(), std::vector<QString>{L(c.message)}) << c.field;
            EXPECT_EQ(prompter.calls().at(0).box, BoxKind::Error);
        } else {
            EXPECT_TRUE(prompter.calls().empty()) << c.field;
        }
        EXPECT_EQ(focusName(), L(c.focusAfter)) << c.field << " " << c.typed;
    }
    // Going to "Saida" judges nothing.
    open();
    button("Saida_Button")->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(IndividualisedSheetScreen, LoadStopsAtAFaultyHeaderWithTheGridDisabled) {
    struct Case {
        const char *month, *sheet, *nhi, *message, *focusAfter;
    } cases[] = {
        {"10", "0", "100000000000007", "Folha inválida!", "Folha_Edit"},
        {"10", "1", "", "NHI Profissional Obrigatorio!", "NHI_Edit"},
        {"05", "1", "100000000000007", "Competência inválida!", "Mes_Edit"},
    };
    for (const Case &c : cases) {
        open(ESTB, L(c.month), L("2008"), L(c.sheet), L(c.nhi), L("225125"));
        EXPECT_EQ(prompter.messages(), std::vector<QString>{L(c.message)}) << c.message;
        EXPECT_EQ(focusName(), L(c.focusAfter)) << c.message;
        // After a refused load the grid stays disabled and the header stays editable.
        EXPECT_FALSE(grid()->isEnabled());
        EXPECT_TRUE(f("Unidade_Edit")->isEnabled());
        EXPECT_TRUE(asked.empty());
    }
}

// ---- Stored sheets -------------------------------------------------------------------

TEST_F(IndividualisedSheetScreen, DeletedLineIsRemovedBySaveAndRedCellsShowTheFlags) {
    IndividualisedLine flagged = patient("800000000000001", "BIA", "0301010072");
    flagged.quantityFlag = L("2");
    flagged.generalFlag = L("E");
    storeLines({patient("700000000000005", "ANA", "0301010072"), flagged,
                patient("900000000000008", "CARLA", "0301010072")});
    // A stored sheet: the header is not judged again, even a short CBO.
    db->session().run(L("UPDATE S_PRD SET PRD_CBO = '2251'"));
    db->session().commit();
    answers = {std::nullopt};

    open(ESTB, L("10"), L("2008"), L("001"), PROFESSIONAL, L("2251"));
    EXPECT_TRUE(prompter.calls().empty());
    ASSERT_EQ(asked.size(), 1u); // line 1's dialog, left with Esc
    EXPECT_EQ(shownLines[0].name, L("ANA"));
    // Once a sheet is loaded, the header fields are all disabled.
    for (const char *h :
         {"Unidade_Edit", "NHI_Edit", "CBO_Edit", "Mes_Edit", "Ano_Edit", "Folha_Edit"})
        EXPECT_FALSE(f(h)->isEnabled()) << h;

    // The red cells, as drawn.
    auto cellColour = [&](int r, int c) {
        // The cell is scrolled into view before it is grabbed. The colour is taken near its
        // bottom-right corner, away from the text.
        grid()->scrollToItem(grid()->item(r, c));
        settle();
        const QRect rect = grid()->visualItemRect(grid()->item(r, c));
        return grid()->viewport()->grab(rect).toImage().pixelColor(rect.width() - 3,
                                                                   rect.height() - 3);
    };
    EXPECT_EQ(cellColour(1, 8), QColor(Qt::red));
    for (int c = 1; c < 14; ++c)
        if (c != 8) {
            EXPECT_NE(cellColour(1, c), QColor(Qt::red)) << c;
            EXPECT_NE(cellColour(2, c), QColor(Qt::red)) << c;
        }
    // The red cell's "1" is white and stands where the plain "1" of the
    // line below stands in its cell, selected row or not.
    struct Ink {
        QRect box;
        bool white = false;
    };
    // The background is the corner pixel. A pixel whose summed RGB distance from it exceeds 300
    // counts as ink, and white ink is above 230 in all three channels. The rightmost two pixel
    // columns are left out of the scan.
    auto inkOf = [&](int r, int c) {
        const QRect rect = grid()->visualItemRect(grid()->item(r, c));
        const QImage image = grid()->viewport()->grab(rect).toImage();
        const QColor background = image.pixelColor(rect.width() - 3, rect.height() - 3);
        Ink ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() - 2; ++x) {
                const QColor p = image.pixelColor(x, y);
                const int distance = std::abs(p.red() - background.red()) +
                                     std::abs(p.green() - background.green()) +
                                     std::abs(p.blue() - background.blue());
                if (distance > 300) {
                    ink.box |= QRect(x, y, 1, 1);
                    ink.white = ink.white || (p.red() > 230 && p.green() > 230 && p.blue() > 230);
                }
            }
        return ink;
    };
    for (int selected : {0, 1, 2}) {
        grid()->setCurrentCell(selected, 3);
        settle();
        const Ink red = inkOf(1, 8), plain = inkOf(2, 8);
        EXPECT_TRUE(red.white) << selected;
        ASSERT_FALSE(plain.box.isEmpty()) << selected;
        EXPECT_LE(std::abs(red.box.top() - plain.box.top()), 1) << selected;
        EXPECT_LE(std::abs(red.box.left() - plain.box.left()), 1) << selected;
        EXPECT_EQ(cellColour(1, 8), QColor(Qt::red)) << selected;
    }

    grid()->setCurrentCell(1, 3);
    key(Qt::Key_Delete);
    EXPECT_TRUE(row(2).join(QString()).isEmpty());
    EXPECT_EQ(screen->line(2).quantityFlag, L("0"));
    EXPECT_EQ(row(3)[1], L("CARLA"));
    key(Qt::Key_F4);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_FALSE(screen->isVisible());
    auto other = db->openAnother();
    // The save keeps the line numbers 01 and 03, and the stored short CBO.
    EXPECT_EQ(stored(*other, "PRD_SEQ, PRD_NMPAC, PRD_CBO"),
              (QStringList{L("01|ANA|2251"), L("03|CARLA|2251")}));
}

TEST_F(IndividualisedSheetScreen, MoreThanTwentyStoredLinesShowTheFirstTwentyAndTheLimit) {
    std::vector<IndividualisedLine> lines(20, patient("700000000000005", "ANA", "0301010072"));
    storeLines(lines);
    // A 21st line with PRD_SEQ '21' is added directly in the database, beyond what the screen
    // writes.
    db->session().run(L("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, "
                        "PRD_NHIMED, PRD_CBO, PRD_MVM, PRD_PA, PRD_NMPAC) VALUES ('ZEI', :uid, "
                        "'200810', '001', '21', :nhi, '225125', '200810', '0301010072', 'BIA')"),
                      {ESTB, PROFESSIONAL});
    db->session().commit();
    answers = {std::nullopt};

    open(ESTB, L("10"), L("2008"), L("1"), PROFESSIONAL, L("225125"));
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{
                  L("ATENÇÃO :O ZEM limita em até 20 linhas a produção de ZEM-I\r\r"
                    "apenas as 20 primeiras linhas foram lidas, o restante sera excluido.\r\r"
                    "o TUK aceita mais de as 20 linhas do formulario, apenas o ZEM não aceita")});
    // The limit warning is a plain box, not an error.
    EXPECT_EQ(prompter.calls().at(0).box, BoxKind::Plain);
    int filled = 0;
    for (int n = 1; n <= 20; ++n)
        filled += row(n)[1].isEmpty() ? 0 : 1;
    // No order is asked of the database: line 21 may be among the 20 read,
    // and a line number beyond 20 has no row.
    EXPECT_GE(filled, 19);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(IndividualisedSheetScreen, NegativeAgeStopsTheSaveBeforeAnyWrite) {
    IndividualisedLine born = patient("800000000000001", "BIA", "0301010072");
    born.birthDate = L("01/10/2009");
    born.attendanceDate = L("30/09/2008");
    storeLines({patient("700000000000005", "ANA", "0301010072"), born});
    // Setting every stored quantity to 7 makes any write by the refused save show up.
    db->session().run(L("UPDATE S_PRD SET PRD_QT_P = 7"));
    db->session().commit();
    answers = {std::nullopt};

    open(ESTB, L("10"), L("2008"), L("1"), PROFESSIONAL, L("225125"));
    key(Qt::Key_F4);
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{L("Idade do usuario da linha 02inválido!")});
    EXPECT_EQ(prompter.calls().at(0).box, BoxKind::Error);
    EXPECT_TRUE(screen->isVisible());
    // Commits the test's own session before reading, so the query below does not run inside the
    // transaction F4 used.
    db->session().commit();
    // Both quantities are still 7, so the refused save wrote nothing.
    EXPECT_EQ(stored(db->session(), "CAST(PRD_QT_P AS INTEGER)"), (QStringList{L("7"), L("7")}));
}

TEST_F(IndividualisedSheetScreen, FailedWriteLeavesNothingOfTheSavePendingAndKeepsTheGrid) {
    IndividualisedLine tooLong = patient("800000000000001", "BIA", "0301010072");
    // A failing write is provoked with an authorisation too long for its column.
    tooLong.authorisation = L("12345678901234567890"); // wider than PRD_NAUT
    answers = {patient("700000000000005", "ANA", "0301010072"), tooLong, std::nullopt};
    openSheet();
    key(Qt::Key_F4);
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_TRUE(
        prompter.messages()[0].startsWith(L("A folha não foi gravada; nada foi alterado.\r")))
        << prompter.messages()[0].toStdString();
    // The message carries more than its fixed opening text.
    EXPECT_GT(prompter.messages()[0].size(), 50);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(row(1)[1], L("ANA"));
    EXPECT_EQ(row(2)[1], L("BIA"));

    // The next commit anywhere finds no line of the failed save, but keeps
    // the patients the line dialog recorded.
    db->session().commit();
    EXPECT_TRUE(stored(db->session(), "PRD_SEQ").isEmpty());
    EXPECT_EQ(test::rowsOf(db->session(), L("SELECT NHI FROM CADNHI ORDER BY NHI")),
              (QStringList{L("700000000000005"), L("800000000000001")}));
}

TEST_F(IndividualisedSheetScreen, SavedSheetReopensFromTheListing) {
    answers = {patient("700000000000005", "ANA", "0301010072"), std::nullopt};
    openSheet(L("2"));
    key(Qt::Key_F4);
    ASSERT_FALSE(screen->isVisible());

    std::vector<QStringList> seen;
    // The listing calls back with the key of the chosen sheet. The competence "200810" is split
    // into month mid(4, 2) = "10" and year left(4) = "2008".
    TF_Cons_ZEi listing(db->session(), prompter, [&](const IndividualisedSheetKey &key) {
        answers = {std::nullopt};
        TFCad_ZEI &s = open(key.establishment, key.competence.mid(4, 2), key.competence.left(4),
                            key.sheet, key.professionalNhi, key.cbo);
        seen.push_back({s.findChild<QLineEdit *>(L("Folha_Edit"))->text(), row(1)[1]});
        // reject closes the reopened screen, so the listing's callback returns.
        s.reject();
    });
    listing.show();
    listing.grid()->setCurrentCell(0, 0);
    QTest::keyClick(listing.grid(), Qt::Key_Return);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (QStringList{L("002"), L("ANA")}));
}

// ---- The save writes the sheet loaded and locked, and nothing else -----------------------

TEST_F(IndividualisedSheetScreen, SaveAfterARefusedLoadWritesNothing) {
    storeLines({patient("700000000000005", "ANA", "0301010072")});
    auto other = db->openAnother();
    SheetStore(*other).loadIndividualised({ESTB, L("200810"), L("001"), PROFESSIONAL, L("225125")},
                                          L("200810"));
    open(ESTB, L("10"), L("2008"), L("001"), PROFESSIONAL, L("225125"));
    // Only the number of messages is checked for the locked sheet.
    EXPECT_EQ(prompter.messages().size(), 2u); // the sheet is locked
    EXPECT_FALSE(grid()->isEnabled());

    prompter.clear();
    key(Qt::Key_F4);
    // With no sheet loaded, F4 refuses and sends focus back to the sheet field.
    EXPECT_EQ(prompter.messages(), std::vector<QString>{kNoSheetLoaded});
    EXPECT_EQ(focusName(), L("Folha_Edit"));
    EXPECT_TRUE(screen->isVisible());
    // The other session's rollback releases the sheet. The stored line is still the one written
    // before.
    other->rollback();
    EXPECT_EQ(stored(*db->openAnother(), "PRD_SEQ, PRD_NMPAC"), QStringList{L("01|ANA")});
}

// A month typed with one digit: the line dialog, the ages and the stored
// lines all work in the competence with two.
TEST_F(IndividualisedSheetScreen, SingleDigitMonthReachesTheLineDialogWithTwo) {
    IndividualisedLine ana = patient("700000000000005", "ANA", "0302010017");
    // The quantity here is blank in the attendance date, so the age is counted to 01/09/2008. From
    // 15/09/1990 that is 17, because the birthday is not yet reached, which gives "017" below.
    ana.attendanceDate = L("          "); // the age counts to 01/09/2008
    ana.birthDate = L("15/09/1990");
    answers = {ana, std::nullopt};
    open();
    type(ESTB);
    type(PROFESSIONAL);
    type(L("225125"));
    EXPECT_EQ(focusName(), L("Mes_Edit"));
    // Selecting the preset "10" first makes the typed "9" replace it.
    f("Mes_Edit")->selectAll();
    type(L("9"));
    // A one-digit month does not fill the field, so a tab leaves it and a second tab leaves the
    // year.
    tab();
    tab();
    type(L("1"));
    tab();
    EXPECT_TRUE(prompter.calls().empty());
    ASSERT_EQ(asked.size(), 2u);
    // The single digit reaches the dialog padded, in competence 200809.
    EXPECT_EQ(asked[0].competence, L("200809"));
    EXPECT_EQ(asked[1].competence, L("200809"));

    key(Qt::Key_F4);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(stored(db->session(), "PRD_CMP, PRD_SEQ, PRD_IDADE"),
              QStringList{L("200809|01|017")});
}

// A stored sheet whose CBO is shorter than 6 characters keeps its lines,
// old and new, under that CBO: one sheet, not two.
TEST_F(IndividualisedSheetScreen, ShortStoredCboKeepsEveryLineOfItsSheet) {
    storeLines({patient("700000000000005", "ANA", "0301010072")});
    db->session().run(L("UPDATE S_PRD SET PRD_CBO = '2251'"));
    db->session().commit();
    answers = {std::nullopt, patient("800000000000001", "BIA", "0301010072"), std::nullopt};

    open(ESTB, L("10"), L("2008"), L("001"), PROFESSIONAL, L("2251"));
    grid()->setCurrentCell(1, 1);
    key(Qt::Key_Return);
    ASSERT_EQ(asked.size(), 3u);
    // Every dialog, including the one for the new line, is given the stored four-character CBO.
    for (const LineDialogContext &context : asked)
        EXPECT_EQ(context.professionalCbo, L("2251"));
    key(Qt::Key_F4);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(stored(*db->openAnother(), "PRD_SEQ, PRD_NMPAC, PRD_CBO"),
              (QStringList{L("01|ANA|2251"), L("02|BIA|2251")}));
}

} // namespace

namespace zem::test {
// Runs the tests shared with the other sheet screen against this fixture, through the hooks
// defined above.
INSTANTIATE_TYPED_TEST_SUITE_P(Individualised, SheetScreen,
                               ::testing::Types<IndividualisedSheetScreen>);
} // namespace zem::test
