/*
 * Keeps the SYSUAF users and their ACESSO rights in step with the user screens, and each write is
 * committed before its function returns. Passwords reach SENHA only through storePassword or
 * addUser, which both call ensureStoredPasswordWidth first and store hashPassword's output. A
 * typed old password is checked with verifyPassword against that stored form. optionRows builds
 * the grid rows, grantedOptions flags them index by index, and saveRights writes back the rows
 * whose flag is set, so all three must see the same row vector. Each reader closes the s.query()
 * object before setting its SQL and again after its last row.
 */
#include "users.h"
#include "passwords.h"
#include "session.h"
#include "upgrades.h"

namespace zem {

namespace {

// The SENHA of the user, or a null QVariant when there is no such user.
QVariant storedPassword(Session &s, const QString &user) {
    return s.scalar(QStringLiteral("select senha from sysuaf \nwhere username =:parametro0"),
                    {user});
}

// Shared by changeOwnPassword and resetPassword: hashes the password, overwrites SENHA for that
// user name and commits at once.
void storePassword(Session &s, const QString &user, const QString &password) {
    ensureStoredPasswordWidth(s); // an older SENHA may be too narrow for the hash
    s.run(
        QStringLiteral("update sysuaf set senha =:parametro0\n       where username =:parametro1"),
        {hashPassword(password), user});
    s.commit();
}

bool blank(const QString &t) {
    return t.trimmed().isEmpty();
}

// The level comes from the key columns. A blank ROTINA marks a module (3 blanks), a ROTINA with a
// blank FUNCAO marks a routine (6), and both filled mark a function (9). For example, ROTINA "01"
// with FUNCAO " " gives 6 blanks.
QString indented(const QString &description, const OptionRow &r) {
    int level = 3;
    if (!blank(r.rotina))
        level = blank(r.funcao) ? 6 : 9;
    return QString(level, u' ') + description;
}

} // namespace

// The checks on the typed texts come before any database access, so an empty new password is
// reported even for an unknown user. Old and new are compared as typed, not hashed.
PasswordChange changeOwnPassword(Session &s, const QString &user, const QString &oldPassword,
                                 const QString &newPassword, const QString &verification) {
    if (newPassword.isEmpty())
        return PasswordChange::NewEmpty;
    if (oldPassword == newPassword)
        return PasswordChange::SameAsOld;
    if (newPassword != verification)
        return PasswordChange::VerifyDiffers;
    const QVariant stored = storedPassword(s, user);
    if (!stored.isValid())
        return PasswordChange::UnknownUser;
    if (!verifyPassword(stored.toString(), oldPassword))
        return PasswordChange::WrongOld;
    storePassword(s, user, newPassword);
    return PasswordChange::Changed;
}

QString passwordChangeMessage(PasswordChange r) {
    switch (r) {
    case PasswordChange::Changed:
        return QStringLiteral("Senha Alterada !");
    case PasswordChange::NewEmpty:
        return QStringLiteral("Nova Senha é obrigatória.");
    case PasswordChange::SameAsOld:
        return QStringLiteral("Nova Senha deve ser diferente da Anterior.");
    case PasswordChange::VerifyDiffers:
        return QStringLiteral("Nova Senha diferente da Verificação.");
    case PasswordChange::UnknownUser:
        return QStringLiteral("Usuário não cadastrado !");
    case PasswordChange::WrongOld:
        return QStringLiteral("Senha Anterior Inválida.");
    }
    // Reached only for a value outside the listed enumerators, which gets an empty text.
    return {};
}

QStringList userNames(Session &s) {
    fb::Query &q = s.query();
    q.close();
    q.setSql(QStringLiteral("select username from sysuaf order by username"));
    q.open();
    QStringList names;
    while (q.next())
        names << q.text(0).trimmed();
    q.close();
    return names;
}

// The TUDO row is built here and not read, so it always sits at index 0 with empty ROTINA and
// FUNCAO and no indentation. The query excludes TUDO, so that module never appears twice.
std::vector<OptionRow> optionRows(Session &s) {
    std::vector<OptionRow> rows;
    rows.push_back({QStringLiteral("Todas as Opcoes do Sistema"), QStringLiteral("TUDO"), {}, {}});
    fb::Query &q = s.query();
    q.close();
    q.setSql(QStringLiteral("select * from aplicac\n where modulo <> :param0"));
    q.bind(0, QStringLiteral("TUDO"));
    q.open();
    while (q.next()) {
        OptionRow r{{},
                    q.text(QStringLiteral("MODULO")),
                    q.text(QStringLiteral("ROTINA")),
                    q.text(QStringLiteral("FUNCAO"))};
        // r's key columns must be filled before indented() reads them, and the description is
        // trimmed before the blanks are prepended.
        r.description = indented(q.text(QStringLiteral("DESCRICAO")).trimmed(), r);
        rows.push_back(r);
    }
    q.close();
    return rows;
}

// Every ACESSO row of the user is compared, trimmed, with every grid row, and flags are only ever
// set. For example, the right (CAD, 01, 02) sets the row (CAD, 01, 02) and the module row (CAD,
// blank, blank). A right that matches no row sets nothing.
std::vector<bool> grantedOptions(Session &s, const QString &user,
                                 const std::vector<OptionRow> &rows) {
    std::vector<bool> granted(rows.size(), false);
    fb::Query &q = s.query();
    q.close();
    q.setSql(
        QStringLiteral("select Modulo,Rotina,Funcao from acesso \nwhere username =:parametro0"));
    q.bind(0, user);
    q.open();
    while (q.next()) {
        const QString m = q.text(0).trimmed(), r = q.text(1).trimmed(), f = q.text(2).trimmed();
        for (size_t i = 0; i < rows.size(); ++i) {
            const OptionRow &g = rows[i];
            const bool same =
                g.modulo.trimmed() == m && g.rotina.trimmed() == r && g.funcao.trimmed() == f;
            const bool moduleOf = g.modulo.trimmed() == m && blank(g.rotina) && blank(g.funcao);
            if (same || moduleOf)
                granted[i] = true;
        }
    }
    q.close();
    return granted;
}

void saveRights(Session &s, const QString &user, const std::vector<OptionRow> &rows,
                const std::vector<bool> &granted) {
    // The delete is committed before any insert, so if an insert throws, the user keeps only the
    // rights inserted before it.
    s.run(QStringLiteral("delete from acesso \nwhere username =:parametro0"), {user});
    s.commit();
    // Stops at the shorter of the two vectors, so flags beyond the rows are ignored.
    for (size_t i = 0; i < rows.size() && i < granted.size(); ++i) {
        if (!granted[i])
            continue;
        // The key columns are NOT NULL: an empty routine or function is a blank.
        const auto key = [](const QString &t) { return t.isEmpty() ? QStringLiteral(" ") : t; };
        // A module row's empty ROTINA and FUNCAO are stored as single blanks here, and
        // grantedOptions trims them back to empty when it reads them.
        s.run(QStringLiteral("insert into acesso (username,modulo,rotina,funcao)\n"
                             "values (:p0, :p1, :p2, :p3)"),
              {user, key(rows[i].modulo), key(rows[i].rotina), key(rows[i].funcao)});
        s.commit();
    }
}

// A name or password made only of blanks is refused, but both are checked for existence and stored
// untrimmed. The new user gets no ACESSO rows.
UserAdd addUser(Session &s, const QString &user, const QString &password) {
    if (user.trimmed().isEmpty())
        return UserAdd::InvalidName;
    if (password.trimmed().isEmpty())
        return UserAdd::InvalidPassword;
    if (s.exists(QStringLiteral("select username from sysuaf \nwhere username =:parametro0"),
                 {user}))
        return UserAdd::AlreadyExists;
    ensureStoredPasswordWidth(s);
    s.run(QStringLiteral("insert into sysuaf (username,senha)\nvalues (:p0, :p1)"),
          {user, hashPassword(password)});
    s.commit();
    return UserAdd::Added;
}

QString userAddMessage(UserAdd r) {
    switch (r) {
    case UserAdd::InvalidName:
        return QStringLiteral("Usuário inválido.");
    case UserAdd::InvalidPassword:
        return QStringLiteral("Senha inválida.");
    case UserAdd::AlreadyExists:
        return QStringLiteral("Usuário já existe.");
    case UserAdd::Added:
        break;
    }
    return {};
}

void resetPassword(Session &s, const QString &user, const QString &password) {
    storePassword(s, user, password);
}

// Both deletes share one commit, and a name with no rows deletes nothing.
void deleteUser(Session &s, const QString &user) {
    s.run(QStringLiteral("delete from sysuaf\n       where username =:parametro0"), {user});
    s.run(QStringLiteral("delete from acesso\n       where username =:parametro0"), {user});
    s.commit();
}

} // namespace zem
