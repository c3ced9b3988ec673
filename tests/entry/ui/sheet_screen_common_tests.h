#pragma once
// What both sheet screens do alike, the header's lock and the save of the
// loaded sheet only, written once as typed tests over each screen's own
// fixture.  A screen's test program instantiates them with its fixture,
// which supplies:
//   static QStringList headerFieldNames();        the header's edits in tab order
//   void storeLoadableSheet();                    one stored line of the sheet below
//   void lockLoadableSheet(Session &other);       that sheet read and locked by other
//   void openLoadableSheet();                     the screen opened on it from the listing
//   void expectNoLineShown();                     after a refused load
//   std::vector<HeaderChange> headerChanges();    per header field: a text naming
//                                                 another sheet, and the loaded one's
//   void prepareSheets();                         the sheet to load (sheet 1, one line)
//                                                 and the sheets a changed header names
//   void loadAndTypeSecondLine();                 sheet 1 loaded, its line 2 typed
//   void typeHeaderWithoutLoad();                 a new screen, sheet 1's header typed
//   void expectSaveNotReached();                  nothing of the save's own steps ran
//   void beforeEnterLoads();                      just before Enter loads sheet 1
//   void expectLoadedByEnter();                   sheet 1 shown after that Enter
//   QString savedSecondLine();                    line 2 as sheets() lists it
//   QStringList sheets();                         every stored line by its sheet
//   void retype(const char *field, const QString &text);
//   static std::vector<ClosingCase> closingCases(); the ways to close, with their changes
//   void prepareClosing();                        the stored sheet the cases open
//   void openAndChange(int change);               that sheet opened, the change made
//   void expectChangeKept(int change);            after the user chose to stay
#include "core/prompter.h"
#include "support/scripted_prompter.h"
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <gtest/gtest.h>
#include <vector>

namespace zem::test {

// A header field changed after the load: the text typed over it, and the
// loaded sheet's.
struct HeaderChange {
    const char *field;
    QString typed, restored;
};

// A way to close a loaded sheet: after a change of the screen's own (0: none),
// with the exit button or Esc, and the answer to the question it asks.
enum class ClosingAnswer { NoQuestion, No, Yes };
struct ClosingCase {
    const char *what;
    int change;
    bool saida; // the button instead of Esc
    ClosingAnswer answer;
};

inline const QString kNoSheetLoaded =
    QStringLiteral("Nenhuma folha foi carregada; nada foi gravado!\r"
                   "Tecle ENTER no campo Folha para carregar a folha.");
inline const QString kHeaderLeftSheet = QStringLiteral(
    "O cabeçalho não corresponde mais à folha carregada; nada foi gravado!\r"
    "Volte o campo ao valor da folha carregada, ou tecle ENTER no campo Folha para carregar a "
    "folha do cabeçalho.");

template <class ScreenFixture> class SheetScreen : public ScreenFixture {
  protected:
    QLineEdit *headerField(const QString &name) const {
        auto *e = this->screen->template findChild<QLineEdit *>(name);
        EXPECT_TRUE(e) << name.toStdString();
        return e;
    }
};

TYPED_TEST_SUITE_P(SheetScreen);

TYPED_TEST_P(SheetScreen, SheetLockedByAnotherSessionIsRefused) {
    this->storeLoadableSheet();
    auto other = this->db->openAnother();
    this->lockLoadableSheet(*other);

    this->openLoadableSheet();
    EXPECT_EQ(
        this->prompter.messages(),
        (std::vector<QString>{QStringLiteral("A Produção desse estabelecimento está sendo "
                                             "alterada por outro usuário!\r\r"
                                             "               Enquanto isso este ZEM ficará "
                                             "BLOQUEADO."),
                              QStringLiteral("Por favor, clique em OK e selecione outro ZEM")}));
    for (const auto &c : this->prompter.calls())
        EXPECT_EQ(c.box, BoxKind::Plain);
    for (const QString &h : TypeParam::headerFieldNames())
        EXPECT_TRUE(this->headerField(h)->isEnabled()) << h.toStdString();
    EXPECT_EQ(this->focusName(), QStringLiteral("Unidade_Edit"));
    this->expectNoLineShown();
    other->rollback();
}

// The save writes the sheet loaded and locked, and nothing else: F4 before
// any load, or with a header field that names another sheet, is refused;
// the field put back, the loaded sheet is saved.
TYPED_TEST_P(SheetScreen, SaveWritesOnlyTheSheetItLoaded) {
    std::vector<HeaderChange> cases{{nullptr, {}, {}}};
    for (const HeaderChange &change : this->headerChanges())
        cases.push_back(change);
    for (const HeaderChange &c : cases) {
        SCOPED_TRACE(c.field ? c.field : "before the load");
        this->db->session().run(QStringLiteral("DELETE FROM S_PRD"));
        this->db->session().commit();
        this->prepareSheets();
        const QStringList before = this->sheets();
        if (c.field) {
            this->loadAndTypeSecondLine();
            this->retype(c.field, c.typed);
        } else {
            this->typeHeaderWithoutLoad();
        }
        this->prompter.clear();
        this->key(Qt::Key_F4);
        EXPECT_EQ(this->prompter.messages(),
                  std::vector<QString>{c.field ? kHeaderLeftSheet : kNoSheetLoaded});
        EXPECT_EQ(this->prompter.calls().at(0).box, BoxKind::Error);
        EXPECT_EQ(this->focusName(), QString::fromLatin1(c.field ? c.field : "Folha_Edit"));
        this->expectSaveNotReached();
        EXPECT_TRUE(this->screen->isVisible());
        EXPECT_EQ(this->sheets(), before);

        this->prompter.clear();
        if (!c.field) {
            // As the message says: Enter on the sheet number loads it.
            this->beforeEnterLoads();
            this->key(Qt::Key_Return);
            EXPECT_TRUE(this->prompter.calls().empty());
            this->expectLoadedByEnter();
            continue;
        }
        // Put back, the header names the loaded sheet again, which is saved.
        this->retype(c.field, c.restored);
        this->key(Qt::Key_F4);
        EXPECT_TRUE(this->prompter.calls().empty());
        EXPECT_FALSE(this->screen->isVisible());
        QStringList expected = before;
        expected << this->savedSecondLine();
        expected.sort();
        EXPECT_EQ(this->sheets(), expected);
    }
}

// Typed work is never thrown away unasked: Esc or "Saida" asks when the
// lines changed since the load, and closes at once otherwise.
TYPED_TEST_P(SheetScreen, ClosingAsksOnlyWhenLinesChangedSinceTheLoad) {
    using Answer = ClosingAnswer;
    this->prepareClosing();
    const QStringList before = this->sheets();
    for (const ClosingCase &c : TypeParam::closingCases()) {
        SCOPED_TRACE(c.what);
        this->openAndChange(c.change);
        this->prompter.clear();
        if (c.answer != Answer::NoQuestion)
            this->prompter.planConfirm(c.answer == Answer::Yes);
        if (c.saida) {
            QTest::mouseClick(
                this->screen->template findChild<QPushButton *>(QStringLiteral("Saida_Button")),
                Qt::LeftButton);
            this->settle();
        } else {
            this->key(Qt::Key_Escape);
        }
        EXPECT_EQ(this->prompter.questions(),
                  c.answer == Answer::NoQuestion
                      ? std::vector<QString>{}
                      : std::vector<QString>{QStringLiteral("Sair sem gravar as alterações?")});
        EXPECT_EQ(this->screen->isVisible(), c.answer == Answer::No);
        if (c.answer == Answer::No) {
            this->expectChangeKept(c.change);
        } else {
            EXPECT_EQ(this->screen->result(), QDialog::Rejected);
        }
        EXPECT_EQ(this->sheets(), before);
    }
}

REGISTER_TYPED_TEST_SUITE_P(SheetScreen, SheetLockedByAnotherSessionIsRefused,
                            SaveWritesOnlyTheSheetItLoaded,
                            ClosingAsksOnlyWhenLinesChangedSinceTheLoad);

} // namespace zem::test
