#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace zem {

class Session;

// The users of the system (SYSUAF) and their rights (ACESSO), as the
// change-password dialog and the users screen maintain them.  Passwords
// are stored in the hashed form the login checks.

enum class PasswordChange {
    Changed,       // stored and committed
    NewEmpty,      // no new password typed
    SameAsOld,     // the new password is the old one
    VerifyDiffers, // the confirmation is not the new password
    UnknownUser,   // the user has no SYSUAF row
    WrongOld,      // the old password does not match the stored one
};

// The change of one's own password, checks in the dialog's order.
PasswordChange changeOwnPassword(Session &session, const QString &user, const QString &oldPassword,
                                 const QString &newPassword, const QString &verification);
// The box text of each result ("Senha Alterada !" for Changed).
QString passwordChangeMessage(PasswordChange result);

// The user names, ordered by name.
QStringList userNames(Session &session);

// One row of the options grid: the indented description and the right it
// stands for (MODULO, ROTINA, FUNCAO as stored).
struct OptionRow {
    QString description;
    QString modulo, rotina, funcao;
};

// "Todas as Opcoes do Sistema" (module "TUDO") first, then every option of
// APLICAC other than "TUDO" in the order the database gives them, indented
// by level: 3 blanks for a module, 6 for a routine, 9 for a function.
std::vector<OptionRow> optionRows(Session &session);

// The options the user holds, one flag per row: a row is granted when the
// user holds its right, and a module row also when the user holds any right
// of that module.
std::vector<bool> grantedOptions(Session &session, const QString &user,
                                 const std::vector<OptionRow> &rows);

// Replaces the user's rights by the granted rows: the old rights are
// deleted and committed, then each right is inserted and committed on its
// own.
void saveRights(Session &session, const QString &user, const std::vector<OptionRow> &rows,
                const std::vector<bool> &granted);

enum class UserAdd { Added, InvalidName, InvalidPassword, AlreadyExists };

// Adds a user without rights, its password hashed; refusals in the
// dialog's order.
UserAdd addUser(Session &session, const QString &user, const QString &password);
// The box text of a refusal (empty for Added).
QString userAddMessage(UserAdd result);

// The administrator's reset: stores the new password for the user.
void resetPassword(Session &session, const QString &user, const QString &password);

// Deletes the user and all its rights, committed.
void deleteUser(Session &session, const QString &user);

} // namespace zem
