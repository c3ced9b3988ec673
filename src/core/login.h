#pragma once
#include <QString>

namespace zem {

class Session;

enum class LoginResult { Ok, UnknownUser, WrongPassword };

// Checks a user name and password against SYSUAF.  A stored password that
// is still in clear is replaced by its hash at a successful login.
LoginResult checkLogin(Session &session, const QString &user, const QString &password);

// The text the login window shows for a failed result.
QString loginMessage(LoginResult r);

} // namespace zem
