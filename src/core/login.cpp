/*
 * Checks a login against SYSUAF and turns the result into the login window's text.
 */
#include "login.h"
#include "passwords.h"
#include "session.h"
#include "upgrades.h"

namespace zem {

LoginResult checkLogin(Session &s, const QString &user, const QString &password) {
    fb::Query &q = s.query();
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM Sysuaf\nWHERE Username =:parametro0"));
    q.bind(0, user);
    // No row for the user name ends the check before any password is compared.
    if (!q.first()) {
        q.close();
        return LoginResult::UnknownUser;
    }
    const QString stored = q.text(QStringLiteral("SENHA"));
    q.close();
    bool rehash = false;
    if (!verifyPassword(stored, password, &rehash))
        return LoginResult::WrongPassword;
    // Only after a correct password flagged for rehash is the stored value replaced with a fresh
    // hash, committed at once on the session.
    if (rehash) {
        ensureStoredPasswordWidth(s); // an older SENHA may be too narrow for the hash
        q.setSql(QStringLiteral(
            "update sysuaf set senha =:parametro0\n       where username =:parametro1"));
        q.bind(0, hashPassword(password));
        q.bind(1, user);
        q.exec();
        q.close();
        s.commit();
    }
    return LoginResult::Ok;
}

QString loginMessage(LoginResult r) {
    switch (r) {
    case LoginResult::UnknownUser:
        return QStringLiteral("Usuário não cadastrado");
    case LoginResult::WrongPassword:
        return QStringLiteral("Senha Inválida");
    case LoginResult::Ok:
        break;
    }
    // Ok has no message and gives an empty string.
    return {};
}

} // namespace zem
