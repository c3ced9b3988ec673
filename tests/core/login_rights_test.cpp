/*
 * Tests password hashing, login checks against a temporary database, and the mapping of access
 * rows onto menu entry states. statesFor turns (module, routine) pairs into AccessRight rows for
 * user "U" and passes them to applyAccessRights. canReach then asks whether an entry is usable
 * when its top-level entry is also taken into account. The database tests rely on the default
 * MESTRE user and its one access row.
 */
#include "core/access_rights.h"
#include "core/login.h"
#include "core/passwords.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;

// Two hashes of the same text differ, fit the stored width and do not hold the text. A real hash
// verifies with rehash set false. A blank-padded stored value "XY    " matches "XY" with rehash
// set true. An empty stored value never verifies.
TEST(Passwords, HashedFormIsSaltedAndVerifies) {
    const QString a = hashPassword(QStringLiteral("ABC"));
    const QString b = hashPassword(QStringLiteral("ABC"));
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_LE(a.size(), kStoredPasswordWidth);
    EXPECT_FALSE(a.contains(QStringLiteral("ABC")));
    bool rehash = true;
    EXPECT_TRUE(verifyPassword(a, QStringLiteral("ABC"), &rehash));
    EXPECT_FALSE(rehash);
    EXPECT_FALSE(verifyPassword(a, QStringLiteral("ABD")));
    EXPECT_TRUE(verifyPassword(QStringLiteral("XY    "), QStringLiteral("XY"), &rehash));
    EXPECT_TRUE(rehash);
    EXPECT_FALSE(verifyPassword(QStringLiteral(""), QStringLiteral("")));
}

TEST(Login, DefaultUserAndFailures) {
    test::TempDatabase db;
    Session &s = db.session();
    EXPECT_EQ(checkLogin(s, QStringLiteral("MESTRE"),
                         QString::fromLatin1(test::TempDatabase::kInitialPassword)),
              LoginResult::Ok);
    EXPECT_EQ(checkLogin(s, QStringLiteral("MESTRE"), QStringLiteral("Q")),
              LoginResult::WrongPassword);
    EXPECT_EQ(checkLogin(s, QStringLiteral("NINGUEM"), QStringLiteral("Q")),
              LoginResult::UnknownUser);
    // A name shaped like an SQL condition is simply an unknown user.
    EXPECT_EQ(checkLogin(s, QStringLiteral("' OR '1'='1"), QStringLiteral("Q")),
              LoginResult::UnknownUser);
    EXPECT_EQ(loginMessage(LoginResult::WrongPassword), QStringLiteral("Senha Inválida"));
    EXPECT_EQ(loginMessage(LoginResult::UnknownUser), QStringLiteral("Usuário não cadastrado"));
}

namespace {
// Each pair becomes a row (user "U", module, routine, empty fourth field); an empty routine gives
// an empty string.
std::map<QString, EntryState> statesFor(std::vector<std::pair<const char *, const char *>> rights) {
    std::vector<AccessRight> rows;
    for (auto &r : rights)
        rows.push_back({QStringLiteral("U"), QString::fromLatin1(r.first),
                        QString::fromLatin1(r.second), QString()});
    return applyAccessRights(rows);
}
} // namespace

TEST(AccessRights, TheMenuPassOnlyEnablesWhatRightsName) {
    // TUDO enables and shows every entry in menuTable except OPEPER, which stays off and hidden.
    auto all = statesFor({{"TUDO", ""}});
    for (const MenuEntry &e : menuTable()) {
        const QString n = QString::fromLatin1(e.name);
        if (n == QStringLiteral("OPEPER")) {
            EXPECT_FALSE(all[n].enabled);
            EXPECT_FALSE(all[n].visible);
        } else {
            EXPECT_TRUE(all[n].enabled && all[n].visible) << e.name;
        }
    }

    auto prd = statesFor({{"PRD", ""}, {"PRD", "CON"}});
    EXPECT_TRUE(prd[QStringLiteral("PRD")].enabled);
    EXPECT_TRUE(prd[QStringLiteral("PRDCON")].enabled);
    EXPECT_FALSE(prd[QStringLiteral("PRDIND")].enabled);
    EXPECT_TRUE(canReach(prd, QStringLiteral("PRDCON")));

    // A routine row without its module row enables the entry, but canReach is false.
    auto onlyRoutine = statesFor({{"PRD", "CON"}});
    EXPECT_TRUE(onlyRoutine[QStringLiteral("PRDCON")].enabled);
    EXPECT_FALSE(canReach(onlyRoutine, QStringLiteral("PRDCON"))); // its top-level entry stays off

    auto ope = statesFor({{"OPE", "CON"}});
    EXPECT_FALSE(
        canReach(ope, QStringLiteral("OPECON"))); // "Operação" stays hidden without its module row
    EXPECT_TRUE(canReach(statesFor({{"OPE", ""}, {"OPE", "CON"}}), QStringLiteral("OPECON")));
}

TEST(AccessRights, ReadsOnlyTheUsersRows) {
    test::TempDatabase db;
    Session &s = db.session();
    fb::Query &q = s.query();
    q.setSql(QStringLiteral("insert into acesso values (:u, :m, :r, :f)"));
    // The routine is stored as a blank and read back as an empty string below.
    q.bindAll(
        {QStringLiteral("ANA"), QStringLiteral("PRD"), QStringLiteral(" "), QStringLiteral(" ")});
    q.exec();
    q.close();
    s.commit();
    const auto rights = readAccessRights(s, QStringLiteral("ANA"));
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0].modulo, QStringLiteral("PRD"));
    EXPECT_EQ(rights[0].rotina, QString());
    // A new database holds exactly one access row for MESTRE.
    EXPECT_EQ(readAccessRights(s, QStringLiteral("MESTRE")).size(), 1u);
}
