// The administration screens driven with keys, and the main window's
// after-actions once they close.
#include "admin/local_data.h"
#include "admin/ui/backup_restore_screen.h"
#include "admin/ui/competence_screen.h"
#include "admin/ui/local_data_screen.h"
#include "admin/ui/manager_profile_screen.h"
#include "admin_screen_driver.h"
#include "app/main_window.h"
#include "core/settings.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace zem;
using zem::test::rowsOf;

namespace {

// Each test gets a fresh database and a scripted prompter; TearDown fails the test if a planned
// answer, such as a path or a confirmation, was never asked for.
class AdminScreens : public ::testing::Test, protected test::AdminDriver {
  protected:
    void SetUp() override { test::ensureApplication("admin_ui_tests"); }
    void TearDown() override { EXPECT_TRUE(prompter.allAnswersUsed()); }

    // Reads CTR_MVM of the first row as year then month, e.g. 202612, or an empty string when the
    // table has no row.
    QString competence() {
        return rowsOf(db.session(), QStringLiteral("select CTR_MVM from S_CTR")).value(0);
    }
    // One production row: the competence screen then refuses a change, and the backup screen
    // enables its backup button.
    void storeProduction() {
        db.session().run(QStringLiteral(
            "INSERT INTO S_PRD (PRD_UID, PRD_FLH, PRD_SEQ, PRD_ORG) VALUES ('1234560', '001', "
            "'01', 'ZEM')"));
        db.session().commit();
    }
    // Replaces the whole text of the focused field by typing.
    void retype(const QString &text) {
        // Select all first, so one Backspace clears the whole field instead of its last character.
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Backspace);
        typeText(text);
    }

    test::TempDatabase db;
    test::ScriptedPrompter prompter;
};

} // namespace

TEST_F(AdminScreens, CompetenceOpensOnTheStoredMonthAndMovesToTheNextYear) {
    // The database holds competence 202612, so the screen starts on December 2026.
    TFALT_CMP screen(db.session(), prompter);
    ASSERT_TRUE(showActive(&screen));
    auto *month = child<QComboBox>(&screen, "Mes_ComboBox");
    auto *year = child<QLineEdit>(&screen, "Ano_Edit");
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Altera Competência"));
    EXPECT_EQ(month->currentText(), QStringLiteral("Dezembro"));
    EXPECT_EQ(year->text(), QStringLiteral("2026"));
    EXPECT_EQ(focusName(), QStringLiteral("Mes_ComboBox"));
    tab();
    EXPECT_EQ(focusName(), QStringLiteral("Ano_Edit"));

    // Non-digits are dropped as typed: 2x0-2.7 leaves 2027.
    retype(QStringLiteral("2x0-2.7")); // only digits reach the field
    EXPECT_EQ(year->text(), QStringLiteral("2027"));
    month->setFocus();
    // Home on the month list jumps to its first item, January, giving 202701 with the year above.
    key(Qt::Key_Home);
    EXPECT_EQ(month->currentText(), QStringLiteral("Janeiro"));
    auto *save = child<QPushButton>(&screen, "Grava_BitBtn");
    press(save);
    EXPECT_EQ(competence(), QStringLiteral("202701"));
    EXPECT_TRUE(prompter.messages().empty()); // no message confirms the change
    // A successful save turns Grava off; Saida then closes the screen.
    EXPECT_FALSE(save->isEnabled());
    press(child<QPushButton>(&screen, "Saida_BitBtn"));
    EXPECT_FALSE(screen.isVisible());
}

TEST_F(AdminScreens, CompetenceRefusals) {
    TFALT_CMP screen(db.session(), prompter);
    ASSERT_TRUE(showActive(&screen));
    auto *save = child<QPushButton>(&screen, "Grava_BitBtn");
    tab(); // from the month to the year
    // A three-digit year is refused and the focus returns to the year.
    retype(QStringLiteral("209"));
    press(save);
    EXPECT_EQ(focusName(), QStringLiteral("Ano_Edit"));
    retype(QStringLiteral("2026")); // December 2026 is the stored one
    press(save);
    EXPECT_EQ(focusName(), QStringLiteral("Ano_Edit"));
    // The field still holds December 2026, the stored month, yet this third press gets the
    // production warning, so production is checked before the comparison with the stored
    // competence.
    storeProduction();
    press(save);
    // The production refusal also turns Grava off, and the stored competence stays 202612.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(
        prompter.messages(),
        (std::vector<QString>{QStringLiteral("O Ano deve ter 4 digitos."),
                              QStringLiteral("A Competência é a atual!"),
                              QStringLiteral("ATENÇÃO : Existe produção informada!\r\nRealize "
                                             "a exportação antes de mudar a competência!")}));
    EXPECT_EQ(competence(), QStringLiteral("202612"));
}

// By keys alone: each screen opens on its first field, and Enter on the
// button that has the focus presses that button (Space did before; Enter
// did nothing, or pressed another button).
TEST_F(AdminScreens, EachScreenOpensOnItsFirstFieldAndEnterPressesTheFocusedButton) {
    storeProduction(); // so that the backup screen offers "Backup"
    // Settings in a temporary folder, removed at the end, give the backup screen a settings file
    // of its own.
    QTemporaryDir programDir;
    Settings settings(programDir.path());
    const struct {
        const char *screen;
        std::function<std::unique_ptr<QDialog>()> make;
        const char *first;
        const char *leave; // the button that closes without doing anything
    } cases[] = {
        {"competência", [&] { return std::make_unique<TFALT_CMP>(db.session(), prompter); },
         "Mes_ComboBox", "Saida_BitBtn"},
        {"dados locais", [&] { return std::make_unique<TFDados_Locais>(db.session(), prompter); },
         "Nome_Edit", "Button1"},
        {"perfil do gestor",
         [&] { return std::make_unique<TF_Cad_Gestor>(db.session(), prompter); }, "LabeledEdit1",
         "BitBtn2"},
        {"backup",
         [&] { return std::make_unique<TFRM_BACKUP_RESTORE>(db.session(), prompter, settings); },
         "Button3", "BitBtn1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        // Each dialog is destroyed at the end of its iteration, before the next one is made.
        const std::unique_ptr<QDialog> screen = c.make();
        ASSERT_TRUE(showActive(screen.get()));
        EXPECT_EQ(focusName(), QLatin1String(c.first));
        // The leave button gets the focus as Tab would give it; Return must then press it, closing
        // with Rejected.
        child<QPushButton>(screen.get(), c.leave)->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        EXPECT_FALSE(screen->isVisible());
        EXPECT_EQ(screen->result(), QDialog::Rejected);
    }
    EXPECT_TRUE(prompter.messages().empty());
    // Production removed so that the competence change below is allowed.
    db.session().run(QStringLiteral("DELETE FROM S_PRD"));
    db.session().commit();

    // Enter on "&Grava" stores the competence typed.
    TFALT_CMP screen(db.session(), prompter);
    ASSERT_TRUE(showActive(&screen));
    key(Qt::Key_Home); // January
    tab();
    retype(QStringLiteral("2027"));
    // Tab from the year lands on Grava.
    tab();
    EXPECT_EQ(focusName(), QStringLiteral("Grava_BitBtn"));
    key(Qt::Key_Return);
    EXPECT_EQ(competence(), QStringLiteral("202701"));
}

TEST_F(AdminScreens, MainWindowShowsTheNewCompetenceOnceTheScreenCloses) {
    QTemporaryDir programDir;
    Settings settings(programDir.path());
    FixedClock clock(QDate(2026, 12, 16));
    TF_GAMENU window(db.session(), settings, prompter, clock);
    // Sets the label from the stored competence 202612, shown as DEZ/2026.
    window.Muda_Label_CMP();
    auto *label = window.findChild<QLabel *>(QStringLiteral("AnoMes_Label"));
    EXPECT_EQ(label->text(), QStringLiteral("DEZ/2026"));
    // Binds the OPECMP entry to opening the competence screen as a modal child of the window.
    window.setScreen(QStringLiteral("OPECMP"),
                     [&] { openCompetenceChange(db.session(), prompter, &window); });
    // Planned before the trigger, since the trigger blocks in the modal screen's own event loop
    // until it closes.
    whenModal([](QWidget *screen) {
        // Back to March of the same year: any distance, either way.
        child<QComboBox>(screen, "Mes_ComboBox")->setFocus();
        // Home then two Downs: January, February, March, with the year still 2026, so 202603.
        key(Qt::Key_Home);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        press(child<QPushButton>(screen, "Grava_BitBtn"));
        press(child<QPushButton>(screen, "Saida_BitBtn"));
    });
    window.trigger(QStringLiteral("OPECMP"));
    EXPECT_EQ(competence(), QStringLiteral("202603"));
    // The label follows the new competence once the modal screen has closed.
    EXPECT_EQ(label->text(), QStringLiteral("MAR/2026"));
}

TEST_F(AdminScreens, LocalDataEnterMovesOnAndGravaStoresWithoutAccents) {
    // An unknown stored state and type C: the screen shows the first state and Estadual.
    db.session().run(QStringLiteral("UPDATE S_CTR SET CTR_UF = 'XX', CTR_TIPO = 'C'"));
    db.session().commit();
    TFDados_Locais screen(db.session(), prompter);
    ASSERT_TRUE(showActive(&screen));
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Instalação - Dados Locais"));
    EXPECT_EQ(child<QListWidget>(&screen, "UF_ListBox")->currentItem()->text(),
              QStringLiteral("RO,RONDONIA"));
    EXPECT_TRUE(child<QRadioButton>(&screen, "Estadual_RadioButton")->isChecked());
    EXPECT_EQ(focusName(), QStringLiteral("Nome_Edit"));
    retype(QStringLiteral("Secretaria de São José"));
    // Return moves the focus to the next field instead of pressing a button.
    key(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("Sigla_Edit"));
    type(QStringLiteral("SMSSJ"));
    key(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("CNPJ_Edit"));
    // The CNPJ field keeps only digits: 12.345/678 becomes 12345678.
    type(QStringLiteral("12.345/678"));
    EXPECT_EQ(child<QLineEdit>(&screen, "CNPJ_Edit")->text(), QStringLiteral("12345678"));
    child<QLineEdit>(&screen, "NMSecretaria_Edit")->setFocus();
    // typeText is used because Saúde holds a non-ASCII letter.
    typeText(QStringLiteral("Saúde"));
    // Button2 saves and closes; the row has its accents stripped, type E and state RO.
    press(child<QPushButton>(&screen, "Button2"));
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(rowsOf(db.session(), QStringLiteral("select CTR_NOME, CTR_SIGL, CTR_CGC, CTR_NMSS, "
                                                  "CTR_TIPO, CTR_UF from S_CTR")),
              QStringList{QStringLiteral("Secretaria de Sao Jose|SMSSJ|12345678|Saude|E|RO")});
}

TEST_F(AdminScreens, LocalDataEscapeLeavesAndNoStateIsRefused) {
    {
        TFDados_Locais screen(db.session(), prompter);
        ASSERT_TRUE(showActive(&screen));
        type(QStringLiteral("X"));
        // Escape closes without saving, so the name typed is not stored.
        key(Qt::Key_Escape);
        EXPECT_FALSE(screen.isVisible());
        EXPECT_EQ(readLocalData(db.session()).name.trimmed(), QString());
    }
    // With no row no state is selected, so saving is refused, the state list takes the focus and
    // the screen stays open.
    db.session().run(QStringLiteral("DELETE FROM S_CTR"));
    db.session().commit();
    TFDados_Locais screen(db.session(), prompter);
    ASSERT_TRUE(showActive(&screen));
    press(child<QPushButton>(&screen, "Button2"));
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{QStringLiteral("Por Favor, selecione o Estado")});
    EXPECT_EQ(focusName(), QStringLiteral("UF_ListBox"));
    EXPECT_TRUE(screen.isVisible());
}

namespace {

// Adds a municipality so that code 355030, CODUF 35 followed by CODMUNIC 5030, shows SAO PAULO.
class ManagerProfileScreen : public AdminScreens {
  protected:
    void SetUp() override {
        AdminScreens::SetUp();
        db.session().run(
            QStringLiteral("INSERT INTO CADMUN (CODUF, CODMUNIC, NOME) VALUES ('35', '5030', "
                           "'SAO PAULO')"));
        db.session().commit();
    }
};

} // namespace

TEST_F(ManagerProfileScreen, ShowsTheStoredProfileAndSavesTheChanges) {
    // Type C with an establishment code: the screen shows the establishment label and its code
    // field.
    db.session().run(QStringLiteral("UPDATE S_CTR SET CTR_TIPO = 'C', CTR_CODUNI = '1234567', "
                                    "CTR_NOME = 'HOSPITAL', CTR_MN = '355030'"));
    db.session().commit();
    TF_Cad_Gestor screen(db.session(), prompter);
    ASSERT_TRUE(showActive(&screen));
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Cadastro do Gestor"));
    EXPECT_EQ(child<QLabel>(&screen, "Label2")->text(), QStringLiteral("Estabelecimento de Saúde"));
    EXPECT_TRUE(child<QLineEdit>(&screen, "LabeledEdit3")->isVisible());
    EXPECT_EQ(child<QLineEdit>(&screen, "Edit1")->text(), QStringLiteral("SAO PAULO"));
    EXPECT_TRUE(child<QRadioButton>(&screen, "SESTB_offline_RadioButton")->isChecked());

    // Another type hides the establishment code.
    child<QRadioButton>(&screen, "RadioGroup1_1")->setFocus();
    // Space on RadioGroup1_1 selects it; the label turns municipal and the code field hides.
    key(Qt::Key_Space);
    EXPECT_EQ(child<QLabel>(&screen, "Label2")->text(),
              QStringLiteral("Secretaria Municipal da Saúde"));
    EXPECT_FALSE(child<QLineEdit>(&screen, "LabeledEdit3")->isVisible());

    child<QLineEdit>(&screen, "LabeledEdit1")->setFocus();
    // Letters turn to capitals as typed; the accent is stripped only when the field loses the
    // focus.
    retype(QStringLiteral("secretaria de saúde"));
    EXPECT_EQ(child<QLineEdit>(&screen, "LabeledEdit1")->text(),
              QStringLiteral("SECRETARIA DE SAÚDE"));
    child<QRadioButton>(&screen, "SESTB_online_RadioButton")->setFocus(); // leaving the name
    EXPECT_EQ(child<QLineEdit>(&screen, "LabeledEdit1")->text(),
              QStringLiteral("SECRETARIA DE SAUDE"));
    // Space selects online, which asks for the registry path.
    key(Qt::Key_Space);
    // A short folder of its own: the path must fit in 40 characters.
    const QTemporaryDir estbFolder(QDir::tempPath() + QStringLiteral("/zemXXXXXX"));
    const QString estb = estbFolder.path() + QStringLiteral("/ESTB.GDB");
    prompter.planPath(estb);
    auto *find = child<QToolButton>(&screen, "Procura_sestb_Button");
    EXPECT_EQ(find->toolTip(), QStringLiteral("Procura arquivo SESTB.GDB"));
    // The button takes the path from the prompter's planned answer.
    find->click();
    EXPECT_EQ(child<QLineEdit>(&screen, "ESTB_path_LabeledEdit")->text(), estb);
    // BitBtn1 saves, confirms and closes; the establishment code stays in the row though its field
    // was hidden.
    press(child<QPushButton>(&screen, "BitBtn1"));
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{QStringLiteral("Informações Gravadas com Sucesso")});
    EXPECT_EQ(rowsOf(db.session(), QStringLiteral("select CTR_TIPO, CTR_CODUNI, CTR_NOME, CTR_MN, "
                                                  "CTR_NHI_ONLINE, CTR_DIR_NHI from S_CTR")),
              QStringList{QStringLiteral("M|1234567|SECRETARIA DE SAUDE|355030|S|") + estb});
}

TEST_F(ManagerProfileScreen, RefusalsKeepTheScreenOpenWithTheFocusOnTheField) {
    // No type and no name stored: the label reads Tipo de Gestor, and each press of BitBtn1 is
    // refused in turn.
    db.session().run(QStringLiteral("UPDATE S_CTR SET CTR_TIPO = NULL, CTR_NOME = NULL"));
    db.session().commit();
    TF_Cad_Gestor screen(db.session(), prompter);
    ASSERT_TRUE(showActive(&screen));
    EXPECT_EQ(child<QLabel>(&screen, "Label2")->text(), QStringLiteral("Tipo de Gestor"));
    auto *ok = child<QPushButton>(&screen, "BitBtn1");
    press(ok);
    child<QRadioButton>(&screen, "RadioGroup1_4")->setFocus(); // "Estabelecimento"
    key(Qt::Key_Space);
    press(ok);
    // Each refusal puts the focus on the field it names, in the order of the message list at the
    // end.
    EXPECT_EQ(focusName(), QStringLiteral("LabeledEdit3"));
    type(QStringLiteral("1234567"));
    press(ok);
    EXPECT_EQ(focusName(), QStringLiteral("LabeledEdit1"));
    type(QStringLiteral("POSTO"));
    press(ok);
    EXPECT_EQ(focusName(), QStringLiteral("LabeledEdit2"));

    // An unknown municipality: the focus comes back to it.
    type(QStringLiteral("999999"));
    // Tab leaving an unknown code shows the invalid-municipality message, keeps the focus there
    // and sets the name shown to a single space.
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("LabeledEdit2"));
    EXPECT_EQ(child<QLineEdit>(&screen, "Edit1")->text(), QStringLiteral(" "));
    // The list cancelled: the field is emptied and keeps the focus.
    screen.findMunicipality = [] { return QString(); };
    child<QToolButton>(&screen, "Procura_MN_SpeedButton")->click();
    EXPECT_EQ(child<QLineEdit>(&screen, "LabeledEdit2")->text(), QString());
    EXPECT_EQ(focusName(), QStringLiteral("LabeledEdit2"));
    screen.findMunicipality = [] { return QStringLiteral("355030"); };
    child<QToolButton>(&screen, "Procura_MN_SpeedButton")->click();
    EXPECT_EQ(child<QLineEdit>(&screen, "Edit1")->text(), QStringLiteral("SAO PAULO"));

    child<QRadioButton>(&screen, "SESTB_online_RadioButton")->setFocus();
    key(Qt::Key_Space);
    press(ok);
    EXPECT_EQ(focusName(), QStringLiteral("ESTB_path_LabeledEdit"));
    EXPECT_TRUE(screen.isVisible());
    EXPECT_EQ(prompter.messages(),
              (std::vector<QString>{
                  QStringLiteral("Por Favor, selecione o Tipo de Gestor"),
                  QStringLiteral("Código ESTB do Estabelecimento não pode ficar em branco"),
                  QStringLiteral("Nome não pode ficar em branco"),
                  QStringLiteral("Código do municipio não pode ficar em branco"),
                  QStringLiteral("Por Favor, Digite um Municipio válido"),
                  QStringLiteral("Informe onde se encontra o arquivo ESTB.GDB, ou marque como "
                                 "acesso a txt´s gerados por este sistema!")}));
    // Nothing was saved: CTR_TIPO is still null, which rowsOf reads as <null>.
    EXPECT_EQ(rowsOf(db.session(), QStringLiteral("select CTR_TIPO from S_CTR")),
              QStringList{QStringLiteral("<null>")});
}

TEST_F(ManagerProfileScreen, ADatabaseWithoutTheRegistryColumnsEndsTheProgramOnSave) {
    // Dropping CTR_DIR_NHI makes reading the profile fail as the screen is built.
    db.session().run(QStringLiteral("ALTER TABLE S_CTR DROP CTR_DIR_NHI"));
    db.session().commit();
    TF_Cad_Gestor screen(db.session(), prompter);
    ASSERT_EQ(prompter.messages().size(), 1u); // the server's text, fields empty
    EXPECT_EQ(child<QLineEdit>(&screen, "LabeledEdit1")->text(), QString());
    bool ended = false;
    // endProgram is replaced so that the failing save records the end instead of ending the test
    // process.
    screen.endProgram = [&] { ended = true; };
    ASSERT_TRUE(showActive(&screen));
    child<QRadioButton>(&screen, "RadioGroup1_0")->setFocus();
    key(Qt::Key_Space);
    child<QLineEdit>(&screen, "LabeledEdit1")->setFocus();
    type(QStringLiteral("SES"));
    child<QLineEdit>(&screen, "LabeledEdit2")->setFocus();
    type(QStringLiteral("355030"));
    // The save fails too: the connection message, then the end of the program and the screen
    // hidden.
    press(child<QPushButton>(&screen, "BitBtn1"));
    EXPECT_EQ(prompter.messages().back(),
              QStringLiteral("Problemas para Conectar com o Banco de Dados"));
    EXPECT_TRUE(ended);
    EXPECT_FALSE(screen.isVisible());
}
