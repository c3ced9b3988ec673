// The report dialogs driven with key events and a scripted prompter: the
// establishment list, every output, and the refusals.
#include "../../entry/ui/screen_driver.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "report_fixture.h"
#include "reports/page_canvas.h"
#include "reports/ui/production_report_dialog.h"
#include "support/qt_printers.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;
using namespace zem::test;

namespace {

using Drive = ScreenDriver<3>;

// What a printer was given: its job's title and the lines of each sheet.
struct PrintRecord {
    // The title the job was opened with.
    QString title;
    // One list per sheet: open starts the first one and newPage each later one.
    QList<QStringList> pages;
    // Set by close, so a test can tell a finished job from one left open.
    bool closed = false;
};

// A PageCanvas that keeps the text of each sheet in a PrintRecord and ignores positions. It holds
// the record by reference, so the record must outlive it.
class RecordingPrinter : public PageCanvas {
  public:
    explicit RecordingPrinter(PrintRecord &r) : r_(r) {}
    void open(const QString &t) override {
        r_.title = t;
        r_.pages.append(QStringList());
    }
    // The metrics are fixed, so the paging of the printed report depends only on these numbers.
    int pageHeight() const override { return 1000; }
    int pageWidth() const override { return 2000; }
    int lineAdvance() const override { return 12; }
    int marginStep() const override { return 8; }
    int bottomReserve() const override { return 0; }
    // Every character is 7 units wide.
    double textWidth(int n) const override { return 7.0 * n; }
    void setHorizontalScale(double) override {}
    void newPage() override { r_.pages.append(QStringList()); }
    // Positions are dropped and the line goes to the last sheet, which open has already created.
    void text(int, int, const QString &line) override { r_.pages.last() << line; }
    void close() override { r_.closed = true; }
    // Nothing is recorded for an abandoned job.
    void abandon() override {}

  private:
    PrintRecord &r_;
};

// One database serves the whole suite. It is filled once with consolidated lines and no
// individualised ones, while each test gets its own prompter, state and output folder.
class ReportDialog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ensureApplication("reports_ui_tests");
        db_ = new TempDatabase;
        insertConsolidatedLines(db_->session());
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    // The competence the dialogs show in the report header.
    void SetUp() override { state_.competenceDisplay = QStringLiteral("MAI/2024"); }

    // Builds a dialog on the shared session with this test's prompter, state, clock and folder,
    // then shows it. It lets pending events run, so the dialog's opening work (its lists and
    // messages) is done before the test looks.
    template <class Dialog> std::unique_ptr<Dialog> open() {
        auto d = std::make_unique<Dialog>(db_->session(), prompter_, state_, clock_, dir_.path());
        d->show();
        Drive::settle();
        return d;
    }
    // Finds a child by object name. The result is null when the name is wrong, and the tests use
    // it directly.
    template <class T> static T *child(QWidget *w, const char *name) {
        return w->findChild<T *>(QString::fromLatin1(name));
    }

    static TempDatabase *db_;
    ScriptedPrompter prompter_;
    AppState state_;
    FixedClock clock_{QDate(2024, 6, 3)};
    // A fresh folder per test, so the file listings see only this test's output.
    QTemporaryDir dir_;
};

TempDatabase *ReportDialog::db_ = nullptr;

TEST_F(ReportDialog, TextReportOfTheChosenOptions) {
    auto d = open<TF_REL_ZEM>();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Relatorio de ZEM Consolidado"));
    auto *estb = child<QComboBox>(d.get(), "ESTB_ComboBox");
    QStringList items;
    for (int i = 0; i < estb->count(); ++i)
        items << estb->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("TODOS"), QStringLiteral("1234560"),
                                  QStringLiteral("2222222")}));
    EXPECT_TRUE(child<QRadioButton>(d.get(), "ArqTXT_RadioButton")->isChecked());

    // The establishment and the provisional value, chosen with keys.
    estb->setFocus();
    Drive::key(Qt::Key_Down);
    Drive::key(Qt::Key_Down);
    EXPECT_EQ(estb->currentText(), QStringLiteral("2222222"));
    child<QCheckBox>(d.get(), "Previa_CheckBox")->setFocus();
    // Space toggles the provisional-value box.
    Drive::key(Qt::Key_Space);
    const QString path = QDir(dir_.path()).filePath(QStringLiteral("ZEM_CONS.TXT"));
    // The path the prompter will answer with when the dialog asks for a file name.
    prompter_.planPath(path);
    child<QPushButton>(d.get(), "BitBtn1")->setFocus();
    Drive::key(Qt::Key_Space);

    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(prompter_.messages().empty());
    // The report is compared byte for byte with a stored expected file.
    EXPECT_EQ(readFile(path),
              readFile(QStringLiteral(ZEM_TEST_DATA "/reports/consolidated_estb.TXT")));
}

// Keys only: the dialog opens on the establishment, the arrows change the
// output itself (not just the focus), and Enter produces what is shown; the
// file written is named in the status bar of the window beneath.
TEST_F(ReportDialog, ArrowsChooseTheOutputAndEnterProducesIt) {
    QMainWindow window;
    // statusBar() creates the bar, so the dialog has one to write to.
    window.statusBar();
    window.show();
    TF_REL_ZEM d(db_->session(), prompter_, state_, clock_, dir_.path(), &window);
    d.show();
    d.activateWindow();
    // Key events go to the active window, so the test waits until the dialog is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(Drive::focusName(), QStringLiteral("ESTB_ComboBox"));

    // Tab stops once on the outputs, at the one chosen.
    for (const char *name :
         {"Erros_CheckBox", "Previa_CheckBox", "ArqTXT_RadioButton", "BitBtn1"}) {
        Drive::tab();
        EXPECT_EQ(Drive::focusName(), QLatin1String(name));
    }
    // Focus goes back to the text output. The steps show the order Impressora, PDF, TXT from top
    // to bottom, with no wrap: Up at Impressora and Down at TXT stay put, and Left and Right act
    // like Up and Down.
    child<QRadioButton>(&d, "ArqTXT_RadioButton")->setFocus(Qt::BacktabFocusReason);
    const struct {
        Qt::Key key;
        const char *chosen; // checked and focused afterwards
    } steps[] = {
        {Qt::Key_Up, "ArqPDF_RadioButton"},     {Qt::Key_Up, "Impressora_RadioButton"},
        {Qt::Key_Up, "Impressora_RadioButton"}, {Qt::Key_Right, "ArqPDF_RadioButton"},
        {Qt::Key_Down, "ArqTXT_RadioButton"},   {Qt::Key_Down, "ArqTXT_RadioButton"},
        {Qt::Key_Left, "ArqPDF_RadioButton"},
    };
    // Each key must move both the focus and the check.
    for (const auto &s : steps) {
        Drive::key(s.key);
        EXPECT_EQ(Drive::focusName(), QString::fromLatin1(s.chosen)) << s.key;
        EXPECT_TRUE(child<QRadioButton>(&d, s.chosen)->isChecked()) << s.key;
    }

    const QString path = QDir(dir_.path()).filePath(QStringLiteral("ZEM_CONS.PDF"));
    prompter_.planPath(path);
    // Return, with the PDF output chosen, produces the PDF.
    Drive::key(Qt::Key_Return);
    // There must be exactly one prompt: the save dialog.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].kind, ScriptedPrompter::Kind::SaveFile);
    EXPECT_EQ(prompter_.calls()[0].folder, path); // the PDF name proposed
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // A PDF file begins with %PDF.
    EXPECT_TRUE(readFile(path).startsWith("%PDF"));
    EXPECT_EQ(d.producedFile(), path);
    // The message uses native separators.
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Relatório gravado em ") + QDir::toNativeSeparators(path));
}

// An empty path is a cancelled save dialog.
TEST_F(ReportDialog, CancelledSaveDialogLeavesTheDialogOpen) {
    auto d = open<TF_REL_ZEM>();
    child<QRadioButton>(d.get(), "ArqPDF_RadioButton")->setFocus();
    Drive::key(Qt::Key_Space);
    prompter_.planPath(QString());
    child<QPushButton>(d.get(), "BitBtn1")->click();
    Drive::settle();
    EXPECT_TRUE(d->isVisible());
    // Nothing is written.
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
    // Saida closes it.
    child<QPushButton>(d.get(), "BitBtn2")->setFocus();
    Drive::key(Qt::Key_Space);
    EXPECT_FALSE(d->isVisible());
}

// choosePrinter is asked each time the report goes to a printer. A null result means the print
// dialog was cancelled.
TEST_F(ReportDialog, PrinterOutputGoesToTheChosenPrinter) {
    auto d = open<TF_REL_ZEM>();
    PrintRecord record;
    int asked = 0;
    d->choosePrinter = [&]() -> std::unique_ptr<PageCanvas> {
        if (++asked == 1)
            return nullptr; // the print dialog cancelled: nothing happens
        return std::make_unique<RecordingPrinter>(record);
    };
    child<QRadioButton>(d.get(), "Impressora_RadioButton")->click();
    child<QPushButton>(d.get(), "BitBtn1")->click();
    // The cancelled first try leaves the dialog open and prints nothing.
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(record.pages.isEmpty());

    child<QPushButton>(d.get(), "BitBtn1")->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(record.title, QStringLiteral("RELATORIO DE PRODUCAO AMBULATORIAL"));
    EXPECT_TRUE(record.closed);
    // Three sheets: the first for 1234560 and the last for 2222222.
    ASSERT_EQ(record.pages.size(), 3);
    EXPECT_TRUE(record.pages[0].contains(QStringLiteral("ESTB   : 1234560")));
    EXPECT_TRUE(record.pages[2].contains(QStringLiteral("ESTB   : 2222222")));
    EXPECT_TRUE(prompter_.messages().empty());
}

// The folder does not exist, so writing fails.
TEST_F(ReportDialog, AFileThatCannotBeWrittenIsSaidAndNothingIsLeft) {
    auto d = open<TF_REL_ZEM>();
    prompter_.planPath(QDir(dir_.path()).filePath(QStringLiteral("NAO/EXISTE/R.TXT")));
    child<QPushButton>(d.get(), "BitBtn1")->click();
    Drive::settle();
    // Exactly one message, an I/O error, is shown. The dialog stays open and nothing is created in
    // the folder.
    ASSERT_EQ(prompter_.messages().size(), 1u);
    EXPECT_TRUE(prompter_.messages()[0].startsWith(QStringLiteral("Erro de entrada/saída")));
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(
        QDir(dir_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// The suite's database holds no individualised lines. The dialog says so on opening, disables OK
// and offers a single entry in the establishment list.
TEST_F(ReportDialog, NoIndividualisedSheetDisablesOk) {
    auto d = open<TF_REL_ZEI>();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Relatorio de ZEM Individual"));
    EXPECT_EQ(prompter_.messages(),
              std::vector<QString>{QStringLiteral(
                  "Não existe folhas de ZEM-I, realize uma inclusão antes de imprimir")});
    EXPECT_FALSE(child<QPushButton>(d.get(), "BitBtn1")->isEnabled());
    EXPECT_EQ(child<QComboBox>(d.get(), "ESTB_ComboBox")->count(), 1);
}

// Index 2 is 2222222, whose only line is sound, so asking for errors only leaves no line. The
// dialog reports this with noLines, yet the file is still created.
TEST_F(ReportDialog, OptionsThatLeaveNoLineAreSaid) {
    auto d = open<TF_REL_ZEM>();
    auto *estb = child<QComboBox>(d.get(), "ESTB_ComboBox");
    estb->setCurrentIndex(2);
    child<QCheckBox>(d.get(), "Erros_CheckBox")->setChecked(true);
    prompter_.planPath(QDir(dir_.path()).filePath(QStringLiteral("R")));
    child<QPushButton>(d.get(), "BitBtn1")->click();
    EXPECT_EQ(prompter_.messages(), std::vector<QString>{report_text::noLines()});
    // The default extension is added to a name typed without one.
    EXPECT_TRUE(QFile::exists(QDir(dir_.path()).filePath(QStringLiteral("R.txt"))));
}

} // namespace
