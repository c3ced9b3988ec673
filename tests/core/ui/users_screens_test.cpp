// The change-password dialog and the users screen with its two small
// dialogs, driven with keys.
#include "admin/ui/admin_screen_driver.h"
#include "core/login.h"
#include "core/ui/change_password_dialog.h"
#include "core/ui/users_screen.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace zem;
using zem::test::rowsOf;

namespace {

// Each test gets a fresh temporary database and a scripted prompter, both members built before
// SetUp runs. The AdminDriver base supplies the helpers used here to find children, type, press
// keys and answer modal dialogs.
class UserScreens : public ::testing::Test, protected test::AdminDriver {
  protected:
    void SetUp() override { test::ensureApplication("users_ui_tests"); }
    // Every answer planned with planConfirm must have been taken by a question, so a test fails if
    // a screen skipped a confirmation it was expected to ask.
    void TearDown() override { EXPECT_TRUE(prompter.allAnswersUsed()); }

    // Returns the user's rights from the acesso table, trimmed and sorted by module and then
    // routine. Each row is module and routine joined by "|", as in "PRD|CON". The user name is
    // placed into the SQL text as it is.
    QStringList rightsOf(const QString &user) {
        return rowsOf(db.session(),
                      QStringLiteral("select trim(modulo), trim(rotina) from acesso where "
                                     "username = '%1' order by 1, 2")
                          .arg(user));
    }
    // The rows of the grid whose mark is " > ", by their description.
    static QStringList marked(UsersScreen &screen) {
        // marks() is indexed like the grid rows, so the mark of row r pairs with the description
        // in column 1 of the same row. The text is trimmed because descriptions are indented, e.g.
        // "      ZEM Consolidado".
        auto *grid = child<QTableWidget>(&screen, "Opcoes_StringGrid");
        QStringList out;
        const QStringList marks = screen.marks();
        for (int r = 0; r < marks.size(); ++r)
            if (marks[r] == QStringLiteral(" > "))
                out << grid->item(r, 1)->text().trimmed();
        return out;
    }

    test::TempDatabase db;
    test::ScriptedPrompter prompter;
};

} // namespace

TEST_F(UserScreens, ChangePasswordRefusesThenStoresTheNewOneAsTheLoginChecksIt) {
    TF_GASISPAS dialog(db.session(), prompter, QStringLiteral("MESTRE"));
    ASSERT_TRUE(showActive(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Altera Senha"));
    EXPECT_EQ(child<QLabel>(&dialog, "USERNAME_LABEL")->text(), QStringLiteral("MESTRE"));
    // Focus starts on the old password, and each Enter moves on through the new password and its
    // confirmation to the OK button.
    EXPECT_EQ(focusName(), QStringLiteral("oldpass_edt"));
    type(QStringLiteral("z"));
    key(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("newpass_edt"));
    type(QStringLiteral("z"));
    key(Qt::Key_Return);
    type(QStringLiteral("z"));
    key(Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("OKBtn"));
    // With "Z" as the old, new and confirmation password, OK is refused because the new password
    // equals the old one, and the dialog stays open.
    key(Qt::Key_Return); // same as before
    EXPECT_TRUE(dialog.isVisible());

    child<QLineEdit>(&dialog, "newpass_edt")->setFocus();
    // Backspace removes the "Z" left in the field before the new text is typed.
    key(Qt::Key_Backspace);
    type(QStringLiteral("abcdefg")); // six characters at most, upper case
    EXPECT_EQ(child<QLineEdit>(&dialog, "newpass_edt")->text(), QStringLiteral("ABCDEF"));
    press(child<QPushButton>(&dialog, "OKBtn")); // the confirmation differs
    // The confirmation is replaced with the same six letters, so the next refusal can only come
    // from the old password.
    child<QLineEdit>(&dialog, "verificpass_edt")->setFocus();
    key(Qt::Key_Backspace);
    type(QStringLiteral("abcdef"));
    child<QLineEdit>(&dialog, "oldpass_edt")->setFocus();
    key(Qt::Key_Backspace);
    type(QStringLiteral("q"));
    press(child<QPushButton>(&dialog, "OKBtn")); // wrong old password
    child<QLineEdit>(&dialog, "oldpass_edt")->setFocus();
    key(Qt::Key_Backspace);
    type(QStringLiteral("z"));
    // With "Z" as the old password all three checks pass, the dialog closes as accepted, and the
    // new password is stored.
    press(child<QPushButton>(&dialog, "OKBtn"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Each refusal shows exactly one message, in the order the checks were hit, followed by the
    // success message.
    EXPECT_EQ(prompter.messages(),
              (std::vector<QString>{QStringLiteral("Nova Senha deve ser diferente da Anterior."),
                                    QStringLiteral("Nova Senha diferente da Verificação."),
                                    QStringLiteral("Senha Anterior Inválida."),
                                    QStringLiteral("Senha Alterada !")}));
    // The new password is checked through checkLogin, so the dialog and the login agree on how it
    // is stored.
    EXPECT_EQ(checkLogin(db.session(), QStringLiteral("MESTRE"), QStringLiteral("ABCDEF")),
              LoginResult::Ok);
}

TEST_F(UserScreens, AddGrantSaveResetAndDeleteAUser) {
    UsersScreen screen(db.session(), prompter);
    ASSERT_TRUE(showActive(&screen));
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Usuários"));
    auto *users = child<QComboBox>(&screen, "Usuario_ComboBox");
    EXPECT_EQ(focusName(), QStringLiteral("Usuario_ComboBox")); // the first field
    EXPECT_EQ(users->currentText(), QStringLiteral("MESTRE"));
    // MESTRE starts with only the whole-system row marked.
    EXPECT_EQ(marked(screen), QStringList{QStringLiteral("Todas as Opcoes do Sistema")});

    // "Adicionar": Enter moves from the name to the password, then to OK.
    whenModal(
        [](QWidget *dialog) {
            // This callback runs inside the add dialog that the Enter on ADICIONAR_BUTTON opens
            // below, not at the moment whenModal is called.
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Adiciona Usuário"));
            EXPECT_EQ(focusName(), QStringLiteral("ADD_USERNAME_EDT"));
            type(QStringLiteral("ana"));
            key(Qt::Key_Return);
            type(QStringLiteral("x1"));
            key(Qt::Key_Return);
            // The second Enter leaves focus on OK, so this third Enter accepts the dialog.
            key(Qt::Key_Return);
        },
        &screen);
    // Tab leaves the grid for the buttons, and Enter presses the focused one.
    tab();
    EXPECT_EQ(focusName(), QStringLiteral("Opcoes_StringGrid"));
    tab();
    EXPECT_EQ(focusName(), QStringLiteral("ADICIONAR_BUTTON"));
    // Enter presses ADICIONAR_BUTTON and opens the dialog answered above; by the next line the new
    // user is already listed.
    key(Qt::Key_Return);
    ASSERT_EQ(users->count(), 2);
    EXPECT_EQ(users->itemText(1), QStringLiteral("ANA"));
    ASSERT_TRUE(showActive(&screen)); // back from the dialog
    // Name and password were typed in lower case and stored in upper case, so "ANA" with "X1" logs
    // in.
    EXPECT_EQ(checkLogin(db.session(), QStringLiteral("ANA"), QStringLiteral("X1")),
              LoginResult::Ok);

    // The new user is the one chosen: the marks shown are theirs (none).
    EXPECT_EQ(users->currentText(), QStringLiteral("ANA"));
    EXPECT_TRUE(marked(screen).isEmpty());
    // Enter on "ZEM Consolidado" of "Producao" grants it; a second Enter on
    // the whole-system row grants and then takes it back.
    auto *grid = child<QTableWidget>(&screen, "Opcoes_StringGrid");
    grid->setFocus();
    // Both the indented description and the module code "PRD" in column 2 must match, so only that
    // module's routine row is chosen.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 1)->text() == QStringLiteral("      ZEM Consolidado") &&
            grid->item(r, 2)->text().trimmed() == QStringLiteral("PRD"))
            grid->setCurrentCell(r, 1);
    key(Qt::Key_Return);
    // Ctrl+Home moves to the first row, the whole-system one. Its two Enters mark it and then
    // unmark it, so its mark goes back to three blanks.
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(screen.marks().first(), QStringLiteral("   "));
    prompter.planConfirm(true);
    // The save asks "Deseja Gravar as Alterações?". The planned yes lets it write, and only the
    // marked routine is stored, as "PRD|CON".
    press(child<QPushButton>(&screen, "Grava_Button"));
    EXPECT_EQ(rightsOf(QStringLiteral("ANA")), QStringList{QStringLiteral("PRD|CON")});
    // Chosen again, the module shows marked with its routine.
    users->setFocus();
    // Home and then End on the combo select MESTRE and then ANA again, which reloads ANA's rights.
    // The module row now shows as marked beside its routine, even though only the routine was
    // stored.
    key(Qt::Key_Home);
    key(Qt::Key_End);
    EXPECT_EQ(marked(screen),
              (QStringList{QStringLiteral("Producao"), QStringLiteral("ZEM Consolidado")}));

    // "Alt. Senha": no old password asked, no message.
    whenModal(
        [](QWidget *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Altera Senha"));
            // Only "nova" is typed, and two Enters finish the dialog. No message reaches the
            // prompter, as the final check of messages confirms.
            type(QStringLiteral("nova"));
            key(Qt::Key_Return);
            key(Qt::Key_Return);
        },
        &screen);
    press(child<QPushButton>(&screen, "ALTERA_BUTTON"));
    EXPECT_EQ(checkLogin(db.session(), QStringLiteral("ANA"), QStringLiteral("NOVA")),
              LoginResult::Ok);
    ASSERT_TRUE(showActive(&screen));

    prompter.planConfirm(true);
    // The planned yes answers "Confirma Exclusão do Usuário?". The user and their rights are
    // removed, and the combo falls back to MESTRE.
    press(child<QPushButton>(&screen, "ELIMINAR_BUTTON"));
    EXPECT_EQ(users->count(), 1);
    EXPECT_EQ(users->currentText(), QStringLiteral("MESTRE"));
    EXPECT_TRUE(rightsOf(QStringLiteral("ANA")).isEmpty());
    // Only these two questions were asked in the whole test and no message was shown, so adding,
    // saving, changing the password and deleting all succeed without reporting anything.
    EXPECT_EQ(prompter.questions(),
              (std::vector<QString>{QStringLiteral("Deseja Gravar as Alterações?"),
                                    QStringLiteral("Confirma Exclusão do Usuário?")}));
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(UserScreens, AddRefusesAnExistingUserAndNoAnswersKeepEverything) {
    UsersScreen screen(db.session(), prompter);
    ASSERT_TRUE(showActive(&screen));
    whenModal(
        [](QWidget *) {
            // The lambda ignores its argument and reaches the dialog through activeModalWidget.
            // "mestre" is upper-cased into the name of the existing user.
            type(QStringLiteral("mestre"));
            key(Qt::Key_Return);
            type(QStringLiteral("a"));
            press(child<QPushButton>(QApplication::activeModalWidget(), "OKBtn"));
        },
        &screen);
    press(child<QPushButton>(&screen, "ADICIONAR_BUTTON"));
    // The duplicate is refused with a single message and no user is added.
    EXPECT_EQ(prompter.messages(), std::vector<QString>{QStringLiteral("Usuário já existe.")});
    ASSERT_TRUE(showActive(&screen));

    // The delete question takes this no and the save question takes the next one; TearDown checks
    // that both were used.
    prompter.planConfirm(false);
    press(child<QPushButton>(&screen, "ELIMINAR_BUTTON"));
    prompter.planConfirm(false);
    press(child<QPushButton>(&screen, "Grava_Button"));
    // MESTRE keeps its single whole-system right, stored with an empty routine as "TUDO|", and is
    // still the only user.
    EXPECT_EQ(rightsOf(QStringLiteral("MESTRE")), QStringList{QStringLiteral("TUDO|")});
    EXPECT_EQ(child<QComboBox>(&screen, "Usuario_ComboBox")->count(), 1);
}
