/*
 * Drives the remittance import dialog TFrmImportacao by mouse and keys, over the fixture's
 * database and a remittance written as REMESSA.MAI in the fixture's folder. Each dialog gets the
 * session, the prompter, an application state set to competence 202405, and a review callback that
 * only records the bulletin kind. The prompter answers the dialog's questions from answers planned
 * beforehand, in order: the import question first, then any question about held lines or a header
 * mismatch. Tests then check what was asked and told, what stayed staged, what reached production
 * and which buttons are enabled.
 */
#include "core/app_state.h"
#include "entry/ui/screen_driver.h"
#include "import/ui/remittance_import_screen.h"
#include "import_fixture.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace zem;
using namespace zem::test;

namespace {

using Driver = ScreenDriver<3>;

// This is asked first by every import started with OK, so the first planned answer always goes to
// it.
const QString kQuestion = QStringLiteral("Atenção, deseja realmente fazer importações dos dados!");
const QString kSuccess =
    QStringLiteral("Atenção! Importação foi, feita com sucesso!\rPor favor, execute a rotina de "
                   "CONSISTENCIA");

class RemittanceImportScreen : public ImportFixture {
  protected:
    static void SetUpTestSuite() {
        ensureApplication("import_ui_tests");
        ImportFixture::SetUpTestSuite();
    }
    void SetUp() override {
        ImportFixture::SetUp();
        // The dialog compares the file's competence with this value, so the 202404 file in the
        // refusal test is turned down.
        state.competence = QStringLiteral("202405");
    }

    // The dialog, active, showing the remittance's folder.
    std::unique_ptr<TFrmImportacao> open() {
        auto screen = std::make_unique<TFrmImportacao>(
            session(), prompter_, state,
            [this](BulletinKind kind, QWidget *) { reviewed.push_back(kind); });
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        screen->setFolder(dir_.path());
        // Settling after setting the folder lets the file list fill before a test looks for items
        // in it.
        Driver::settle();
        return screen;
    }
    template <typename W> static W *child(const QWidget &s, const char *name) {
        W *w = s.findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Clicks the remittance in the file list.
    static void chooseFile(TFrmImportacao &screen, const QString &name) {
        auto *list = child<QListWidget>(screen, "FileListBox1");
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        // The remittance must appear exactly once in the list; ASSERT can be used here because the
        // function returns nothing.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        // The click lands on the centre of the item's rectangle, in viewport coordinates, as a
        // user's click would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.front()).center());
        Driver::settle();
    }
    // Focus on OK; the space bar then starts the import.
    static QPushButton *focusOk(TFrmImportacao &screen) {
        auto *ok = child<QPushButton>(screen, "OK_Button");
        ok->setFocus();
        Driver::settle();
        return ok;
    }
    // Answers must be planned before calling, because the questions come while the space bar press
    // is being handled and the results are ready when it returns.
    std::unique_ptr<TFrmImportacao> importFile(const QByteArray &bytes) {
        writeFile(remittancePath(), bytes);
        auto screen = open();
        chooseFile(*screen, QStringLiteral("REMESSA.MAI"));
        focusOk(*screen);
        Driver::key(Qt::Key_Space);
        return screen;
    }

    AppState state;
    std::vector<BulletinKind> reviewed;
};

TEST_F(RemittanceImportScreen, OpensWaitingForAFile) {
    auto screen = open();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Importação de Remessa TXT"));
    // Before a file is chosen, the path box shows the wildcard and is read-only, and OK stays
    // disabled.
    EXPECT_EQ(child<QLineEdit>(*screen, "edtArquivo")->text(), QStringLiteral("*.*"));
    EXPECT_TRUE(child<QLineEdit>(*screen, "edtArquivo")->isReadOnly());
    EXPECT_FALSE(child<QLineEdit>(*screen, "Edit1")->isVisible());
    EXPECT_FALSE(child<QPushButton>(*screen, "OK_Button")->isEnabled());
    EXPECT_EQ(child<QPushButton>(*screen, "OK_Button")->text(), QStringLiteral("&OK"));
    EXPECT_EQ(child<QPushButton>(*screen, "Saida_Button")->text(), QStringLiteral("Saida"));
    EXPECT_FALSE(child<QProgressBar>(*screen, "ProgressBar")->isVisible());
    EXPECT_EQ(child<QLabel>(*screen, "Label1")->text(), QStringLiteral("Escolha o Drive/Pasta"));
    EXPECT_EQ(child<QLabel>(*screen, "StatusLine")->text(),
              QStringLiteral("Informe o drive/pasta e nome do arquivo    ESC - Saida"));
}

// By keys alone: the dialog opens on the list of files (not the drive
// box), Down chooses the first file, Tab reaches "&OK" and Enter imports.
TEST_F(RemittanceImportScreen, KeysChooseTheFileAndEnterOnOkImportsIt) {
    writeFile(remittancePath(), remittance("202405", {consolidated("001", "01")}));
    auto screen = open();
    EXPECT_EQ(Driver::focusName(), QStringLiteral("FileListBox1"));
    Driver::key(Qt::Key_Down);
    // Choosing a file with Down fills the path box with the full path, not just the file name.
    EXPECT_EQ(child<QLineEdit>(*screen, "edtArquivo")->text(), remittancePath());
    Driver::tab();
    EXPECT_EQ(Driver::focusName(), QStringLiteral("OK_Button"));
    prompter_.planConfirm(true);
    // Enter on the focused OK starts the import just as the space bar does, and the single planned
    // yes answers the import question.
    Driver::key(Qt::Key_Return);
    EXPECT_EQ(prompter_.questions(), std::vector<QString>{kQuestion});
    EXPECT_EQ(production().size(), 1);
}

TEST_F(RemittanceImportScreen, ClickingAFileChoosesIt) {
    writeFile(remittancePath(), remittance("202405", {}));
    auto screen = open();
    chooseFile(*screen, QStringLiteral("REMESSA.MAI"));
    EXPECT_EQ(child<QLineEdit>(*screen, "edtArquivo")->text(), remittancePath());
    EXPECT_EQ(child<QLineEdit>(*screen, "Edit1")->text(), QStringLiteral("REMESSA.MAI"));
    EXPECT_TRUE(child<QPushButton>(*screen, "OK_Button")->isEnabled());
}

TEST_F(RemittanceImportScreen, OkImportsTheFileAndTheDialogStaysForAnother) {
    prompter_.planConfirm(true);
    auto screen =
        importFile(remittance("202405", {consolidated("001", "01"), consolidated("001", "02"),
                                         individualised("002", "01")}));

    EXPECT_EQ(prompter_.questions(), std::vector<QString>{kQuestion});
    EXPECT_EQ(prompter_.messages(), std::vector<QString>{kSuccess});
    EXPECT_EQ(production().size(), 3);
    // No key repeats, so the review callback is never called and all three lines reach production;
    // the dialog stays open, ready for another file.
    EXPECT_TRUE(reviewed.empty());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(child<QProgressBar>(*screen, "ProgressBar")->isVisible());
    EXPECT_TRUE(child<QPushButton>(*screen, "OK_Button")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(*screen, "Saida_Button")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RemittanceImportScreen, CancelAtTheQuestionImportsNothing) {
    prompter_.planConfirm(false);
    auto screen = importFile(remittance("202405", {consolidated("001", "01")}));
    EXPECT_EQ(prompter_.questions(), std::vector<QString>{kQuestion});
    // Answering No to the first question ends the run before anything else is asked or told.
    EXPECT_TRUE(prompter_.messages().empty());
    EXPECT_TRUE(production().isEmpty());
    EXPECT_TRUE(child<QPushButton>(*screen, "OK_Button")->isEnabled());
}

// Lines of an earlier remittance waiting for the review are discarded only
// when the user says so (the question's No is preselected).
TEST_F(RemittanceImportScreen, LinesWaitingForTheReviewAreDiscardedOnlyWhenTheUserSaysSo) {
    // A bare staged row marked as a duplicate stands for one line left over from an earlier
    // review, so the held-lines question is asked for 1 line.
    exec(QStringLiteral("INSERT INTO S_PRD_TEMP (PRD_ORG, LINHA_DUP) VALUES ('ZEM', 'S')"));
    session().commit();
    const QString discard = heldLinesQuestion(1);
    // The plan is Yes to the import, then No to the discard question, which stops the import: the
    // old row stays staged and nothing is moved.
    prompter_.planConfirm(true);
    prompter_.planConfirm(false);
    auto screen = importFile(remittance("202405", {consolidated("001", "01")}));
    EXPECT_FALSE(session().inTransaction()); // the count left nothing open
    EXPECT_EQ(prompter_.questions(), (std::vector<QString>{kQuestion, discard}));
    EXPECT_TRUE(prompter_.messages().empty());
    EXPECT_EQ(staged().size(), 1);
    EXPECT_TRUE(production().isEmpty());

    prompter_.clear();
    // Answering Yes to both drops the held line and moves the new one, leaving staging empty and
    // one line in production.
    prompter_.planConfirm(true);
    prompter_.planConfirm(true);
    focusOk(*screen);
    Driver::key(Qt::Key_Space);
    EXPECT_EQ(prompter_.questions(), (std::vector<QString>{kQuestion, discard}));
    EXPECT_EQ(prompter_.messages(), std::vector<QString>{kSuccess});
    EXPECT_TRUE(staged().isEmpty());
    EXPECT_EQ(production().size(), 1);
}

TEST_F(RemittanceImportScreen, RefusedFilesSayWhyAndStageNothing) {
    QByteArray other = remittance("202405", {consolidated("001", "01")});
    // The first five bytes of the header are overwritten with another prefix, which the dialog
    // refuses with the first message below.
    other.replace(0, 5, "#SZEM");
    const struct {
        QByteArray bytes;
        QString message;
    } cases[] = {
        {other, QStringLiteral("Atenção, Arquivo gerado pelo VORTEL não deve ser importado\" "
                               "\rImportação Cancelada")},
        {remittance("202404", {consolidated("001", "01")}),
         QStringLiteral("Atenção, A competência do arquivo é diferente da competência atual!\r"
                        "Importação Cancelada")},
    };
    for (const auto &c : cases) {
        // Only the import question is planned, because a refused file asks nothing more and gives
        // one message. Each case opens a fresh dialog, and the previous one is destroyed at the
        // end of its iteration.
        prompter_.planConfirm(true);
        auto screen = importFile(c.bytes);
        EXPECT_EQ(prompter_.messages(), std::vector<QString>{c.message});
        EXPECT_TRUE(staged().isEmpty());
        EXPECT_TRUE(production().isEmpty());
        EXPECT_TRUE(child<QPushButton>(*screen, "Saida_Button")->isEnabled());
        prompter_.clear();
    }
}

TEST_F(RemittanceImportScreen, AFileThatDisagreesWithItsHeaderIsImportedOnlyWhenTheUserSaysSo) {
    // The header counts three lines (four records with itself); the body
    // lost the last one.
    const std::vector<RemittanceLine> sent{consolidated("001", "01"), consolidated("001", "02"),
                                           consolidated("001", "03")};
    ExportCounters counters;
    for (const RemittanceLine &l : sent)
        countLine(counters, l);
    const QByteArray cut =
        headerRecord("202405", counters) + lineRecord(sent[0]) + lineRecord(sent[1]);
    // For each answer, the second question must name both record counts and end with the
    // import-anyway prompt; only Yes lets the two lines that survived the cut into production.
    for (const bool importAnyway : {false, true}) {
        SCOPED_TRACE(importAnyway);
        prompter_.planConfirm(true);
        prompter_.planConfirm(importAnyway);
        auto screen = importFile(cut);
        ASSERT_EQ(prompter_.questions().size(), 2u);
        const QString &asked = prompter_.questions()[1];
        EXPECT_TRUE(
            asked.contains(QStringLiteral("Registros: declarados 000004, encontrados 000003")))
            << asked.toStdString();
        EXPECT_TRUE(asked.endsWith(QStringLiteral("\rImportar assim mesmo?")));
        EXPECT_EQ(production().size(), importAnyway ? 2 : 0);
        EXPECT_TRUE(child<QPushButton>(*screen, "OK_Button")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(*screen, "Saida_Button")->isEnabled());
        prompter_.clear();
    }
}

TEST_F(RemittanceImportScreen, DuplicatesOpenTheReview) {
    prompter_.planConfirm(true);
    auto screen = importFile(
        remittance("202405", {consolidated("001", "01", "1"), consolidated("001", "01", "2")}));
    // Two lines with key 001/01 call the review once, for the consolidated kind, and both lines
    // stay staged while they wait for it, the first one included.
    EXPECT_EQ(reviewed, std::vector<BulletinKind>{BulletinKind::Consolidated});
    EXPECT_EQ(staged().size(), 2);
}

TEST_F(RemittanceImportScreen, NothingStartsOrClosesTheDialogWhileTheFileIsRead) {
    writeFile(remittancePath(),
              remittance("202405", {consolidated("001", "01"), consolidated("001", "02")}));
    auto screen = open();
    chooseFile(*screen, QStringLiteral("REMESSA.MAI"));
    QPushButton *ok = focusOk(*screen);
    auto *exit = child<QPushButton>(*screen, "Saida_Button");
    prompter_.planConfirm(true);
    bool seen = false;
    // The zero-delay timer fires while the import is processing events, so it sees the dialog
    // mid-run, with its buttons disabled and the progress bar shown.
    QTimer::singleShot(0, screen.get(), [&] {
        seen = true;
        EXPECT_TRUE(screen->running());
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_FALSE(exit->isEnabled());
        EXPECT_TRUE(child<QProgressBar>(*screen, "ProgressBar")->isVisible());
        // A click on OK and an Escape during the run must neither start a second import nor close
        // the dialog.
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::keyClick(screen.get(), Qt::Key_Escape);
        EXPECT_TRUE(screen->isVisible());
    });
    Driver::key(Qt::Key_Space);

    EXPECT_TRUE(seen);
    // A single question in all shows the click started no second import, and the one success
    // message with OK enabled again shows the first run ended normally.
    EXPECT_EQ(prompter_.questions().size(), 1u);
    EXPECT_EQ(prompter_.messages(), std::vector<QString>{kSuccess});
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(screen->isVisible());
}

} // namespace
