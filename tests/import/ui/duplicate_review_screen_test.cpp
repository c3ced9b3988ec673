/*
 * Drives the duplicate review dialog TFrmIportacaoDuplicada as a user would, over the fixture's
 * database. Tests that need held-back lines first run an import whose review hook does nothing, so
 * the duplicates stay staged, and only then open the dialog. The checks cover the grid titles and
 * widths, the empty state, the keyboard path to Gravar with its save of the first line of each
 * key, and leaving with Sair.
 */
#include "entry/ui/screen_driver.h"
#include "import/ui/duplicate_review_screen.h"
#include "import_fixture.h"
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using namespace zem;
using namespace zem::test;

namespace {

using Driver = ScreenDriver<3>;

const QString kSuccess =
    QStringLiteral("Atenção! Importação foi, feita com sucesso!\rPor favor, execute a rotina de "
                   "CONSISTENCIA");

class DuplicateReviewScreen : public ImportFixture {
  protected:
    // The application is ensured before the fixture's own suite setup, so widgets can be built in
    // every test.
    static void SetUpTestSuite() {
        ensureApplication("import_ui_tests");
        ImportFixture::SetUpTestSuite();
    }

    std::unique_ptr<TFrmIportacaoDuplicada> open() {
        auto screen = std::make_unique<TFrmIportacaoDuplicada>(session(), prompter_);
        screen->show();
        screen->activateWindow();
        // Waiting for activation matters for the focus and key checks; EXPECT is used here because
        // gtest's ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        return screen;
    }
    // A remittance whose consolidated key 001/01 comes three times and whose
    // individualised key 005/01 twice; the import leaves both for the review.
    void stageDuplicates() {
        ImportHooks hooks;
        // An empty review hook keeps the held-back lines staged instead of opening a review; the
        // prompter is then cleared so each test sees only its own messages.
        hooks.review = [](BulletinKind) {};
        importBytes(
            remittance("202405", {consolidated("001", "01", "1"), consolidated("001", "02", "2"),
                                  consolidated("001", "01", "3"), consolidated("001", "01", "4"),
                                  individualised("005", "01"), individualised("005", "01")}),
            hooks);
        prompter_.clear();
    }
    static QTableWidget *grid(const QWidget &s, const char *name) {
        auto *g = s.findChild<QTableWidget *>(QString::fromLatin1(name));
        EXPECT_TRUE(g) << name;
        return g;
    }
    static QPushButton *button(const QWidget &s, const char *name) {
        return s.findChild<QPushButton *>(QString::fromLatin1(name));
    }
};

TEST_F(DuplicateReviewScreen, ColumnsCarryTheirTitlesAtLeastAsWideAsGiven) {
    auto screen = open();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Lista de Items Duplicados na Iportação"));
    const struct {
        const char *grid;
        std::vector<std::pair<const char *, int>> columns;
    } grids[] = {
        {"DBGrid2",
         {{"Tipo de Formulario", 120},
          {"ESTB", 109},
          {"CMP - Comp do proc", 131},
          {"Núm da folha", 106},
          {"Núm. sequencial", 111},
          {"Total ", 101}}},
        {"DBGrid1",
         {{"Tipo de Formulario", 109},
          {"ESTB", 74},
          {"CMP - Comp do proc", 124},
          {"N.folha", 52},
          {"N.Seq.", 47},
          {"NHI Profiss.", 142},
          {"CBO", 61},
          {"TOTAL", 0}}},
    };
    for (const auto &g : grids) {
        QTableWidget *t = grid(*screen, g.grid);
        ASSERT_EQ(t->columnCount(), int(g.columns.size()));
        const QFontMetrics fm(t->horizontalHeader()->font());
        for (int c = 0; c < t->columnCount(); ++c) {
            const QString title = QString::fromUtf8(g.columns[size_t(c)].first);
            EXPECT_EQ(t->horizontalHeaderItem(c)->text(), title);
            // Each width is checked twice: it must not fall below the given minimum, and it must
            // be wider than the title in the header font. A minimum of 0, as for TOTAL, leaves
            // only the text check.
            EXPECT_GE(t->columnWidth(c), g.columns[size_t(c)].second) << g.grid << c;
            EXPECT_GT(t->columnWidth(c), fm.horizontalAdvance(title)) << g.grid << c;
        }
    }
}

TEST_F(DuplicateReviewScreen, EmptyStagingOffersNothingToSave) {
    auto screen = open();
    EXPECT_FALSE(button(*screen, "BtnGravar")->isEnabled());
    EXPECT_EQ(grid(*screen, "DBGrid2")->rowCount(), 0);
    EXPECT_EQ(grid(*screen, "DBGrid1")->rowCount(), 0);
    const QString info = screen->findChild<QLabel *>(QStringLiteral("Memo1"))->text();
    // The info label holds three lines separated by newlines, compared text for text, including
    // the first line's trailing blank.
    EXPECT_EQ(
        info.split(u'\n'),
        (QStringList{QStringLiteral("Todos os Itens Importados, ainda estão pendentes por "
                                    "causa da duplicações no arquivo. "),
                     QStringLiteral("* Á coluna total, informa Quantas vezes a linha esta "
                                    "duplicada, no arquivo."),
                     QStringLiteral("O Sistema permite gravar apenas a primeira linha de cada "
                                    "duplicidade.")}));
}

TEST_F(DuplicateReviewScreen, ListsTheHeldBackKeysAndGravarSavesTheFirstOfEach) {
    stageDuplicates();
    auto screen = open();
    // There is one row per held-back key, and its last column counts the later copies: the three
    // lines of 001/01 give 2, and the two of 005/01 give 1.
    EXPECT_EQ(gridRows(grid(*screen, "DBGrid2")),
              QStringList{QStringLiteral("ZEM|1234560|202405|001|01|2")});
    EXPECT_EQ(gridRows(grid(*screen, "DBGrid1")),
              QStringList{QStringLiteral("ZEI|1234560|202405|005|01|100000000000007|225125|1")});
    QPushButton *save = button(*screen, "BtnGravar");
    ASSERT_TRUE(save->isEnabled());
    // By keys: the first list has the focus, Tab goes from list to list and
    // on to "&Gravar", and Enter presses it.
    const char *tabs[] = {"DBGrid2", "DBGrid1", "BtnGravar"};
    // At each stop the focus name is checked first, then Tab moves on unless the save button
    // already has the focus.
    for (const char *name : tabs) {
        EXPECT_EQ(Driver::focusName(), QLatin1String(name));
        if (Driver::focused() != save)
            Driver::tab();
    }
    Driver::key(Qt::Key_Return);

    EXPECT_EQ(prompter_.messages(), std::vector<QString>{kSuccess});
    // Only the first line of each key is saved. The kept 001/01 row shows 1, from its first line,
    // rather than the 3 or 4 of the later copies; 001/02, never duplicated, is saved as well.
    EXPECT_EQ(production(),
              (QStringList{QStringLiteral("ZEI|005|01|1"), QStringLiteral("ZEM|001|01|1"),
                           QStringLiteral("ZEM|001|02|2")}));
    // After saving, the staging table is empty, the dialog has nothing left to save and no busy
    // cursor is left overridden.
    EXPECT_TRUE(staged().isEmpty());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(grid(*screen, "DBGrid2")->rowCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DuplicateReviewScreen, SaidaLeavesTheStagedLinesForLater) {
    stageDuplicates();
    {
        // The block ends this dialog's life before a second one is opened, and the second must
        // still find the one consolidated key and all six staged lines.
        auto screen = open();
        button(*screen, "BtnSair")->setFocus();
        Driver::key(Qt::Key_Return);
        EXPECT_FALSE(screen->isVisible());
    }
    auto again = open();
    EXPECT_EQ(grid(*again, "DBGrid2")->rowCount(), 1);
    EXPECT_EQ(staged().size(), 6);
    EXPECT_TRUE(production().isEmpty());
}

} // namespace
