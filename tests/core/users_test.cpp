/*
 * Tests the user administration functions against a fresh temporary database that already holds
 * the user MESTRE: changing one's own password, the option catalogue, rights per user, and adding,
 * resetting and deleting users. Each test builds its own TempDatabase and drives the functions
 * through its Session. It then reads the sysuaf and acesso tables back with plain SQL through
 * rowsOf, so the assertions see what was actually stored. checkLogin is the second witness: a
 * stored password counts as right only if the login accepts it.
 */
#include "core/login.h"
#include "core/passwords.h"
#include "core/users.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;
using zem::test::rowsOf;

namespace {
const QString kMestre = QStringLiteral("MESTRE");
const QString kInitial = QString::fromLatin1(test::TempDatabase::kInitialPassword);

// Returns a user's acesso rows sorted by module, routine and function, each as one string with its
// columns joined by bars (as the expected "PRD||" shows). trim turns a blank routine or function
// column into an empty field.
QStringList rightsOf(Session &s, const QString &user) {
    return rowsOf(s, QStringLiteral("select trim(modulo), trim(rotina), trim(funcao) from acesso "
                                    "where username = '%1' order by 1, 2, 3")
                         .arg(user));
}
} // namespace

// The cases share one database and run in order, so every refusal meets MESTRE still holding the
// old password "Z". Only the last case changes it, to "ABC". Each refusal varies one input: a
// blank new password, a new one equal to the old, a verification that differs, the unknown user
// NINGUEM, and the wrong old password "Q".
TEST(OwnPassword, RefusalsInOrderThenTheHashedChange) {
    test::TempDatabase db;
    Session &s = db.session();
    const struct {
        const char *user, *old, *next, *verify;
        PasswordChange expected;
        const char *message;
    } cases[] = {
        {"MESTRE", "Z", "", "", PasswordChange::NewEmpty, "Nova Senha é obrigatória."},
        {"MESTRE", "Z", "Z", "Z", PasswordChange::SameAsOld,
         "Nova Senha deve ser diferente da Anterior."},
        {"MESTRE", "Z", "ABC", "ABD", PasswordChange::VerifyDiffers,
         "Nova Senha diferente da Verificação."},
        {"NINGUEM", "Z", "ABC", "ABC", PasswordChange::UnknownUser, "Usuário não cadastrado !"},
        {"MESTRE", "Q", "ABC", "ABC", PasswordChange::WrongOld, "Senha Anterior Inválida."},
        {"MESTRE", "Z", "ABC", "ABC", PasswordChange::Changed, "Senha Alterada !"},
    };
    for (const auto &c : cases) {
        const PasswordChange r =
            changeOwnPassword(s, QString::fromLatin1(c.user), QString::fromLatin1(c.old),
                              QString::fromLatin1(c.next), QString::fromLatin1(c.verify));
        // The message labels a failing case and is also checked as the exact text
        // passwordChangeMessage gives. It is read with fromUtf8 because it carries accented
        // letters.
        EXPECT_EQ(r, c.expected) << c.message;
        EXPECT_EQ(passwordChangeMessage(r), QString::fromUtf8(c.message));
    }
    // Stored hashed, checked as the login checks it.
    const QStringList stored =
        rowsOf(s, QStringLiteral("select senha from sysuaf where username = 'MESTRE'"));
    // After the change there must be exactly one sysuaf row for MESTRE. Its senha is in hashed
    // form, the login accepts "ABC", and it refuses the database's initial password.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(isHashedPassword(stored.first()));
    EXPECT_EQ(checkLogin(s, kMestre, QStringLiteral("ABC")), LoginResult::Ok);
    EXPECT_EQ(checkLogin(s, kMestre, kInitial), LoginResult::WrongPassword);
}

// optionRows puts the whole-system option, module TUDO, first and indents every later description
// by three blanks per level. "Operacao" sits at one level and "Perfil do usuario" at two.
TEST(Users, OptionRowsAreIndentedByLevelAfterTheWholeSystem) {
    test::TempDatabase db;
    const std::vector<OptionRow> rows = optionRows(db.session());
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].description, QStringLiteral("Todas as Opcoes do Sistema"));
    EXPECT_EQ(rows[0].modulo, QStringLiteral("TUDO"));
    EXPECT_EQ(rows[1].description, QStringLiteral("   Operacao"));
    EXPECT_EQ(rows[2].description, QStringLiteral("      Perfil do usuario"));
    for (const OptionRow &r : rows) {
        if (r.modulo.trimmed() == QStringLiteral("TUDO")) {
            // The addresses are compared, so a second TUDO row anywhere after index 0 fails the
            // test. modulo is trimmed before the comparison.
            EXPECT_EQ(&r, &rows[0]); // "TUDO" only once, first
        }
    }
}

// ANA gets only the routine right PRD/CON, written straight into acesso. grantedOptions also marks
// that routine's module "Producao". saveRights then stores both: the module as PRD with blank
// routine and function, and the routine row.
TEST(Users, ARoutineRightMarksItsModuleAndSavingStoresBoth) {
    test::TempDatabase db;
    Session &s = db.session();
    ASSERT_EQ(addUser(s, QStringLiteral("ANA"), QStringLiteral("XYZ")), UserAdd::Added);
    s.run(QStringLiteral("insert into acesso values ('ANA', 'PRD', 'CON', ' ')"));
    s.commit();
    const std::vector<OptionRow> rows = optionRows(s);
    const std::vector<bool> granted = grantedOptions(s, QStringLiteral("ANA"), rows);
    QStringList marked;
    // granted runs parallel to rows: entry i says whether option row i is granted.
    for (size_t i = 0; i < rows.size(); ++i)
        if (granted[i])
            marked << rows[i].description.trimmed();
    EXPECT_EQ(marked, (QStringList{QStringLiteral("Producao"), QStringLiteral("ZEM Consolidado")}));

    saveRights(s, QStringLiteral("ANA"), rows, granted);
    EXPECT_EQ(rightsOf(s, QStringLiteral("ANA")),
              (QStringList{QStringLiteral("PRD||"), QStringLiteral("PRD|CON|")}));
    // Saving with nothing granted removes every acesso row of the user.
    saveRights(s, QStringLiteral("ANA"), rows, std::vector<bool>(rows.size(), false));
    EXPECT_TRUE(rightsOf(s, QStringLiteral("ANA")).isEmpty());
    // The whole-system right is stored as the catalogue has it.
    std::vector<bool> all(rows.size(), false);
    all[0] = true;
    saveRights(s, QStringLiteral("ANA"), rows, all);
    EXPECT_EQ(rightsOf(s, QStringLiteral("ANA")), QStringList{QStringLiteral("TUDO||")});
}

// The cases run in order on one database: an empty name, an empty password and the existing MESTRE
// are each refused. Only ANA with "A" is added, and userAddMessage gives an empty text for Added.
TEST(Users, AddRefusalsResetAndDelete) {
    test::TempDatabase db;
    Session &s = db.session();
    const struct {
        const char *user, *password;
        UserAdd expected;
        const char *message;
    } cases[] = {{"", "A", UserAdd::InvalidName, "Usuário inválido."},
                 {"ANA", "", UserAdd::InvalidPassword, "Senha inválida."},
                 {"MESTRE", "A", UserAdd::AlreadyExists, "Usuário já existe."},
                 {"ANA", "A", UserAdd::Added, ""}};
    for (const auto &c : cases) {
        const UserAdd r = addUser(s, QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        EXPECT_EQ(r, c.expected) << c.message;
        EXPECT_EQ(userAddMessage(r), QString::fromUtf8(c.message));
    }
    // userNames lists ANA before MESTRE.
    EXPECT_EQ(userNames(s), (QStringList{QStringLiteral("ANA"), kMestre}));
    EXPECT_EQ(checkLogin(s, QStringLiteral("ANA"), QStringLiteral("A")), LoginResult::Ok);

    // resetPassword takes no old password; afterwards only the new one logs in.
    resetPassword(s, QStringLiteral("ANA"), QStringLiteral("B"));
    EXPECT_EQ(checkLogin(s, QStringLiteral("ANA"), QStringLiteral("B")), LoginResult::Ok);
    EXPECT_EQ(checkLogin(s, QStringLiteral("ANA"), QStringLiteral("A")),
              LoginResult::WrongPassword);

    deleteUser(s, kMestre); // the logged-in or the last user may go too
    EXPECT_EQ(userNames(s), QStringList{QStringLiteral("ANA")});
    // Deleting MESTRE also leaves no acesso rows under that name.
    EXPECT_TRUE(rightsOf(s, kMestre).isEmpty());
}
