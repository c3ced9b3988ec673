/*
 * Drives the export screen (TFExp_TUK) with a fixed clock and a temporary program folder whose
 * EXPORTA subfolder receives the files. Backup and report display are replaced by callbacks that
 * count backups, can act during one, and record report names. The tests cover the texts shown on
 * activation and the refusals of each check. They also cover the confirmation and its counts,
 * single and split exports, a refused backup, locked controls while running, and replacing an
 * existing file.
 */
#include "batch_screen_fixture.h"
#include "export/ui/export_screen.h"
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

using namespace zem;
using namespace zem::test;

namespace {

// The messages a successful single export shows, in order, before its closing report.
const QString kConsistencyRequired = QStringLiteral("A Consistência é Obrigatória!");
const QString kConsistencyDone = QStringLiteral("Consistência Concluida!");
const QString kBackupRequired = QStringLiteral(
    "Atenção : O Backup é obrigatório!, a exportação será efetuada após a rotina de backup!");

// A line of the MAC/FAEC group (the default row is of the PAB group).
ProductionRow macRow() {
    // Gives the individualised row the individualised procedure, which SetUpTestSuite assigns to
    // the MAC/FAEC group.
    ProductionRow r = individualisedRow();
    r.pa = procIndividualised();
    return r;
}

class ExportScreen : public BatchScreenTest {
  protected:
    // Procedure groups are set once per suite on the shared database. Per the comment below, they
    // make the default row PAB and macRow MAC/FAEC.
    static void SetUpTestSuite() {
        BatchScreenTest::SetUpTestSuite();
        // The kit's consolidated procedure is of the PAB group, its
        // individualised one of the MAC/FAEC group.
        setProcedureGroup(shared->session(), QStringLiteral("030101007"), QStringLiteral("07"),
                          QStringLiteral("1"));
        setProcedureGroup(shared->session(), QStringLiteral("030102001"), QStringLiteral("01"),
                          QStringLiteral("2"));
    }

    // The backup callback counts each call, runs whileBackingUp, and returns backupAnswer, so a
    // test can refuse the backup or act in the middle of one. The report callback keeps only the
    // file names shown.
    std::unique_ptr<TFExp_TUK> open() {
        auto screen = std::make_unique<TFExp_TUK>(
            db.session(), prompter, state, clock, program.path(),
            [this](QWidget *) {
                ++backups;
                whileBackingUp();
                return backupAnswer;
            },
            [this](const QString &path, Prompter &, QWidget *) {
                reportsShown << QFileInfo(path).fileName();
            });
        showActive(*screen);
        return screen;
    }
    QLineEdit *edit(const TFExp_TUK &s, const char *name) { return child<QLineEdit>(s, name); }
    void typeInto(QLineEdit *e, const QString &text) {
        e->setFocus();
        Driver::settle();
        Driver::type(text);
    }
    QStringList exported() const {
        // Files in EXPORTA, sorted by name.
        return QDir(program.filePath(QStringLiteral("EXPORTA"))).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir program;
    int backups = 0;
    bool backupAnswer = true;
    std::function<void()> whileBackingUp = [] {};
    QStringList reportsShown;
};

TEST_F(ExportScreen, ActivationPreparesFolderExtensionsAndBothModes) {
    // One line of each group, so both the single-file and the split fields are offered.
    insertProduction(db.session(), {ProductionRow{}, macRow()});
    auto screen = open();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Exportação"));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(screen->folder(), QDir(program.path()).filePath(QStringLiteral("EXPORTA")));
    for (const char *name : {"Extensao_Label", "Extensao2_Label", "Extensao3_Label"})
        EXPECT_EQ(child<QLabel>(*screen, name)->text(), QStringLiteral(".MAI")) << name;
    EXPECT_EQ(child<QGroupBox>(*screen, "umArquivo_GroupBox")->title(),
              QStringLiteral("Apenas um arquivo possuindo toda produção"));
    EXPECT_EQ(child<QGroupBox>(*screen, "doisArquivos_GroupBox2")->title(),
              QStringLiteral("Gerar a produção separada em 2 arquivos (um PAB e outro MAC/FAEC)"));
    EXPECT_EQ(child<QLabel>(*screen, "Label3")->text(),
              QStringLiteral("Produção PAB:                PA"));
    EXPECT_EQ(child<QLabel>(*screen, "Label5")->text(), QStringLiteral("Produção MAC/FAEC:    PA"));
    EXPECT_TRUE(edit(*screen, "ArqPAB_Edit")->isVisible());
    EXPECT_TRUE(edit(*screen, "ArqOutros_Edit")->isVisible());
    EXPECT_EQ(child<QLabel>(*screen, "StatusLine")->text(),
              QStringLiteral("Informe o drive/pasta e nome do arquivo    ESC - Saida"));
    EXPECT_EQ(child<QProgressBar>(*screen, "Consiste_Gauge")->toolTip(),
              QStringLiteral("Consistência"));
}

TEST_F(ExportScreen, ProductionOfOneGroupOnlyLeavesTheSingleFile) {
    // With only PAB production, the labels say there is no split and the split fields are hidden,
    // leaving only the single name.
    insertProduction(db.session(), {ProductionRow{}});
    auto screen = open();
    EXPECT_EQ(child<QLabel>(*screen, "Label3")->text(), QStringLiteral("NÃO EXISTE PROCEDIMENTOS"));
    EXPECT_EQ(child<QLabel>(*screen, "Label5")->text(), QStringLiteral("PAB E/OU MAC/FAEC"));
    for (const char *name : {"ArqPAB_Edit", "ArqOutros_Edit", "Extensao2_Label", "Extensao3_Label"})
        EXPECT_FALSE(child<QWidget>(*screen, name)->isVisible()) << name;
    EXPECT_TRUE(edit(*screen, "NomeArq_Edit")->isVisible());
}

TEST_F(ExportScreen, ActivationRefusesWithoutTheManagerData) {
    const struct {
        const char *sql;
        QString message;
    } cases[] = {
        {"UPDATE S_CTR SET CTR_SIGL = '  '",
         QStringLiteral("Informe o Gestor, antes de Exportação")},
        {"DELETE FROM S_CTR",
         QStringLiteral("Informe a Competencia e o Gestor, antes de Exportação")},
    };
    // The first case blanks the manager code and the second removes the control row. Each must
    // show its own error box and leave OK disabled. setControl restores the row before the next
    // case.
    for (const auto &c : cases) {
        db.session().run(QString::fromLatin1(c.sql), {});
        db.session().commit();
        auto screen = open();
        EXPECT_EQ(messages(), std::vector<QString>{c.message}) << c.sql;
        EXPECT_EQ(prompter.calls().front().box, BoxKind::Error);
        EXPECT_FALSE(child<QPushButton>(*screen, "OK_BitBtn")->isEnabled()) << c.sql;
        prompter.clear();
        setControl(db.session(), QStringLiteral("202405"));
    }
}

TEST_F(ExportScreen, NameFieldsTakeLettersDigitsUnderscoreAndDashUpToSix) {
    auto screen = open();
    QLineEdit *name = edit(*screen, "NomeArq_Edit");
    // Only letters, digits, "_" and "-" get through, up to six: "." and " " are dropped and the
    // trailing "Z" is a seventh character, giving "aBc_-9".
    typeInto(name, QStringLiteral("a.B c_-9Z"));
    EXPECT_EQ(name->text(), QStringLiteral("aBc_-9"));
}

TEST_F(ExportScreen, TypingInOneModeHidesTheOther) {
    insertProduction(db.session(), {ProductionRow{}, macRow()});
    auto screen = open();
    auto *one = child<QGroupBox>(*screen, "umArquivo_GroupBox");
    auto *two = child<QGroupBox>(*screen, "doisArquivos_GroupBox2");

    // A character in one mode's field hides the other mode's group, and erasing it shows that
    // group again.
    typeInto(edit(*screen, "NomeArq_Edit"), QStringLiteral("A"));
    EXPECT_FALSE(two->isVisible());
    Driver::key(Qt::Key_Backspace);
    EXPECT_TRUE(two->isVisible());

    typeInto(edit(*screen, "ArqOutros_Edit"), QStringLiteral("M"));
    EXPECT_FALSE(one->isVisible());
    Driver::key(Qt::Key_Backspace);
    EXPECT_TRUE(one->isVisible());
}

TEST_F(ExportScreen, OkRefusesWithTheTextsOfEachCheck) {
    const QString complete = QStringLiteral("Complemente o(s) nome(s) do(s) arquivo(s)!");
    const struct {
        bool production;
        const char *single, *pab, *mac;
        QString message;
    } cases[] = {
        {false, "AB", "", "",
         QStringLiteral(
             "NÃO FOI ENCONTRADA PRODUÇÃO!\r\rdigite uma produção ou retorne o BACKUP!")},
        {true, "", "", "", complete},
        {true, "", "P", "", complete},
        {true, "", "X", "X",
         QStringLiteral("Os arquivos separados devem possuir nomes diferentes!")},
    };
    // Each case starts from its own production and a fresh screen. The refusal must keep the
    // dialog open with OK enabled, and no case may reach the backup.
    for (const auto &c : cases) {
        clearProduction(db.session());
        if (c.production)
            insertProduction(db.session(), {ProductionRow{}, macRow()});
        auto screen = open();
        // Only the non-empty names are typed, so the empty fields stay untouched.
        for (auto [field, text] :
             {std::pair{"NomeArq_Edit", c.single}, std::pair{"ArqPAB_Edit", c.pab},
              std::pair{"ArqOutros_Edit", c.mac}})
            if (*text)
                typeInto(edit(*screen, field), QString::fromLatin1(text));
        press(child<QPushButton>(*screen, "OK_BitBtn"));
        EXPECT_EQ(messages(), std::vector<QString>{c.message}) << c.single << c.pab << c.mac;
        EXPECT_TRUE(screen->isVisible());
        EXPECT_TRUE(child<QPushButton>(*screen, "OK_BitBtn")->isEnabled());
        prompter.clear();
    }
    EXPECT_EQ(backups, 0);
}

// Before anything happens the user is told what goes into the file and
// what leaves with the month; "Não" leaves everything as it was.
TEST_F(ExportScreen, TheConfirmationCountsWhatLeavesAndNoChangesNothing) {
    // One clear line, one with its first flag in error, and one never judged (sequence 02), so
    // each count in the confirmation is 1.
    ProductionRow clear, error = macRow(), unjudged = ProductionRow{};
    clear.setAllFlags(QStringLiteral("0"));
    error.setAllFlags(QStringLiteral("0"));
    error.flags[0] = QStringLiteral("1");
    unjudged.seq = QStringLiteral("02");
    insertProduction(db.session(), {clear, error, unjudged});
    auto screen = open();
    EXPECT_EQ(Driver::focusName(), QStringLiteral("NomeArq_Edit")); // the first field
    Driver::type(QStringLiteral("AB"));
    // Answering No must stop before the consistency: no message, no backup, sequence 02 still
    // unjudged ("-" flags), and nothing in EXPORTA.
    prompter.planConfirm(false);
    child<QPushButton>(*screen, "OK_BitBtn")->setFocus();
    Driver::key(Qt::Key_Return);

    EXPECT_EQ(prompter.questions(),
              std::vector<QString>{QStringLiteral(
                  "1 linha(s) sem erro serão exportadas.\r"
                  "1 linha(s) com erro NÃO serão exportadas e sairão do banco com o mês.\r"
                  "1 linha(s) ainda não consistidas serão julgadas antes; as que tiverem erro "
                  "também sairão sem ser exportadas.\r"
                  "(Contagem da última consistência: a consistência obrigatória pode mudá-la.)"
                  "\r\rConfirma a exportação?")});
    EXPECT_TRUE(messages().empty()); // not even the consistency
    EXPECT_EQ(backups, 0);
    EXPECT_EQ(productionCount(db.session()), 3);
    EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("PRD_SEQ = '02'")),
              QStringList{QStringLiteral("- - - - - - - -")});
    EXPECT_TRUE(exported().isEmpty());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(child<QPushButton>(*screen, "OK_BitBtn")->isEnabled());
}

TEST_F(ExportScreen, SingleExportWritesTheFileShowsTheReportAndCloses) {
    insertProduction(db.session(), {ProductionRow{}, macRow()});
    auto screen = open();
    // The name "AB" becomes the transmission file PAAB----.MAI: "PA", then the name, padded with
    // dashes to eight characters.
    typeInto(edit(*screen, "NomeArq_Edit"), QStringLiteral("AB"));
    prompter.planConfirm(true);
    press(child<QPushButton>(*screen, "OK_BitBtn"));

    const QString folder = QDir(program.path()).filePath(QStringLiteral("EXPORTA"));
    EXPECT_EQ(
        messages(),
        (std::vector<QString>{
            kConsistencyRequired, kConsistencyDone, kBackupRequired,
            QStringLiteral("Exportação Concluida!\r\rArquivo RELEXP.PRN gerado!\r"
                           "Arquivo de transmissão ") +
                QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("PAAB----.MAI"))) +
                QStringLiteral(" gerado!")}));
    // A successful export takes exactly one backup, shows its report, and empties the production;
    // the dialog closes accepted with Gauge1 full.
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(reportsShown, QStringList{QStringLiteral("RELEXP.PRN")});
    EXPECT_EQ(exported(),
              (QStringList{QStringLiteral("PAAB----.MAI"), QStringLiteral("RELEXP.PRN")}));
    EXPECT_EQ(productionCount(db.session()), 0);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(screen->result(), QDialog::Accepted);
    auto *written = child<QProgressBar>(*screen, "Gauge1");
    EXPECT_EQ(written->value(), written->maximum());
}

TEST_F(ExportScreen, SplitExportWritesOneFilePerGroup) {
    insertProduction(db.session(), {ProductionRow{}, macRow()});
    auto screen = open();
    // Names P and M give PAP-----.MAI and PAM-----.MAI, with reports REP-----.PRN and
    // REM-----.PRN. The PAB report is shown before the MAC/FAEC one.
    typeInto(edit(*screen, "ArqPAB_Edit"), QStringLiteral("P"));
    typeInto(edit(*screen, "ArqOutros_Edit"), QStringLiteral("M"));
    prompter.planConfirm(true);
    press(child<QPushButton>(*screen, "OK_BitBtn"));

    EXPECT_EQ(reportsShown,
              (QStringList{QStringLiteral("REP-----.PRN"), QStringLiteral("REM-----.PRN")}));
    EXPECT_EQ(exported(),
              (QStringList{QStringLiteral("PAM-----.MAI"), QStringLiteral("PAP-----.MAI"),
                           QStringLiteral("REM-----.PRN"), QStringLiteral("REP-----.PRN")}));
    const QString folder = QDir(program.path()).filePath(QStringLiteral("EXPORTA"));
    EXPECT_EQ(messages().back(),
              QStringLiteral("Exportação MAC/FAEC Concluida!\r\rArquivo REM-----.PRN gerado!\r"
                             "Arquivo de transmissão ") +
                  QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("PAM-----.MAI"))) +
                  QStringLiteral(" gerado!"));
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(ExportScreen, WithoutTheBackupNothingIsWrittenAndTheDialogStays) {
    insertProduction(db.session(), {ProductionRow{}});
    // Refusing the backup must stop before any file is written and keep the one line of
    // production.
    backupAnswer = false;
    auto screen = open();
    typeInto(edit(*screen, "NomeArq_Edit"), QStringLiteral("AB"));
    prompter.planConfirm(true);
    press(child<QPushButton>(*screen, "OK_BitBtn"));

    EXPECT_EQ(messages().back(),
              QStringLiteral("Backup cancelado pelo usuario!\r\rexportação cancelada"));
    EXPECT_TRUE(exported().isEmpty());
    EXPECT_EQ(productionCount(db.session()), 1);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(child<QPushButton>(*screen, "OK_BitBtn")->isEnabled());
    // Both buttons come back and the cursor is restored after the cancelled run.
    EXPECT_TRUE(child<QPushButton>(*screen, "Saida_BitBtn")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExportScreen, NothingStartsOrClosesTheDialogWhileTheExportRuns) {
    insertProduction(db.session(), {ProductionRow{}});
    // Refusing the backup ends the run after the second interruption attempt, inside the backup
    // callback, so nothing is exported.
    backupAnswer = false;
    auto screen = open();
    auto *ok = child<QPushButton>(*screen, "OK_BitBtn");
    auto *exit = child<QPushButton>(*screen, "Saida_BitBtn");
    auto tryToInterrupt = [&] {
        EXPECT_TRUE(screen->running());
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_FALSE(exit->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::keyClick(screen.get(), Qt::Key_Escape);
        EXPECT_TRUE(screen->isVisible());
    };
    // The same interruption attempts run twice: once during the consistency through the timer, and
    // once inside the backup callback.
    whileBackingUp = tryToInterrupt;
    typeInto(edit(*screen, "NomeArq_Edit"), QStringLiteral("AB"));
    prompter.planConfirm(true);
    ok->setFocus();
    Driver::settle();
    // Runs in the first event pass the consistency lets through.
    bool duringConsistency = false;
    QTimer::singleShot(0, screen.get(), [&] {
        duringConsistency = true;
        tryToInterrupt();
    });
    Driver::key(Qt::Key_Space);

    EXPECT_TRUE(duringConsistency);
    EXPECT_EQ(backups, 1);
    const std::vector<QString> shown = messages();
    // The consistency message appears once, so the click and the Escape during the run started
    // nothing new.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kConsistencyRequired), 1);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(screen->isVisible());
}

} // namespace

// A transmission file of the same name is already in the folder: the screen
// asks (as every question, with Não preselected) before anything else; No
// keeps the old file and the production, Yes replaces the file.
TEST_F(ExportScreen, AnExistingFileOfTheSameNameIsReplacedOnlyOnYes) {
    const QString folder = QDir(program.path()).filePath(QStringLiteral("EXPORTA"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString existing = QDir(folder).filePath(QStringLiteral("PAAB----.MAI"));
    const QString question = QStringLiteral("O arquivo PAAB----.MAI já existe na pasta ") +
                             QDir::toNativeSeparators(folder) +
                             QStringLiteral(".\r\rDeseja substituí-lo?");
    // The No pass runs first and the Yes pass second, each from one fresh line and a rewritten
    // earlier file.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Sim" : "Não");
        clearProduction(db.session());
        insertProduction(db.session(), {ProductionRow{}});
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("earlier export\r\n");
        f.close();
        prompter.clear();
        auto screen = open();
        typeInto(edit(*screen, "NomeArq_Edit"), QStringLiteral("AB"));
        prompter.planConfirm(replace);
        // Yes needs two answers: one for the replacement question, then the export's own
        // confirmation.
        if (replace)
            prompter.planConfirm(true); // the export's own confirmation
        press(child<QPushButton>(*screen, "OK_BitBtn"));

        ASSERT_FALSE(prompter.questions().empty());
        EXPECT_EQ(prompter.questions().front(), question);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The earlier file starts with "earlier export", so a "#ZEM#" start shows the file was
        // replaced, and its absence that it was kept.
        EXPECT_EQ(f.readAll().startsWith("#ZEM#"), replace);
        f.close();
        // No keeps the production, takes no backup and leaves the screen open; Yes exports,
        // empties the production and closes it.
        EXPECT_EQ(productionCount(db.session()), replace ? 0 : 1);
        EXPECT_EQ(backups, replace ? 1 : 0);
        EXPECT_EQ(screen->isVisible(), !replace);
    }
}
