/*
 * Checks the manager profile: checkManagerProfile's checks in order with their messages, and
 * saveManagerProfile updating S_CTR with accents stripped and committing so that readLocalData
 * sees it. It also checks that the save inserts when S_CTR is empty, where the name stays as
 * typed.
 */
#include "admin/local_data.h"
#include "admin/manager_profile.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;
using zem::test::rowsOf;

namespace {

// Passes every check: type M needs no establishment code, and online is left unset so no registry
// path is asked for.
ManagerProfile complete() {
    ManagerProfile p;
    p.type = QStringLiteral("M");
    p.name = QStringLiteral("SÃO PAULO");
    p.municipality = QStringLiteral("355030");
    return p;
}

QStringList ctrRows(Session &s) {
    return rowsOf(s, QStringLiteral("select CTR_TIPO, CTR_CODUNI, CTR_NOME, CTR_MN, "
                                    "CTR_NHI_ONLINE, CTR_DIR_NHI from S_CTR"));
}

} // namespace

// Each case changes one field of a fresh complete profile and expects the first check that fails;
// an unknown type X counts as no type, and the unchanged profile gives Ok with an empty message.
TEST(ManagerProfile, ChecksInOrder) {
    const struct {
        void (*change)(ManagerProfile &);
        ProfileCheck expected;
        const char *message;
    } cases[] = {
        {[](ManagerProfile &p) { p.type.clear(); }, ProfileCheck::NoType,
         "Por Favor, selecione o Tipo de Gestor"},
        {[](ManagerProfile &p) { p.type = QStringLiteral("X"); }, ProfileCheck::NoType,
         "Por Favor, selecione o Tipo de Gestor"},
        {[](ManagerProfile &p) { p.type = QStringLiteral("C"); }, ProfileCheck::NoEstablishment,
         "Código ESTB do Estabelecimento não pode ficar em branco"},
        {[](ManagerProfile &p) { p.name.clear(); }, ProfileCheck::NoName,
         "Nome não pode ficar em branco"},
        {[](ManagerProfile &p) { p.municipality.clear(); }, ProfileCheck::NoMunicipality,
         "Código do municipio não pode ficar em branco"},
        {[](ManagerProfile &p) { p.online = true; }, ProfileCheck::NoRegistryPath,
         "Informe onde se encontra o arquivo ESTB.GDB, ou marque como acesso a txt´s gerados "
         "por este sistema!"},
        {[](ManagerProfile &) {}, ProfileCheck::Ok, ""},
    };
    for (const auto &c : cases) {
        ManagerProfile p = complete();
        c.change(p);
        EXPECT_EQ(checkManagerProfile(p), c.expected) << c.message;
        EXPECT_EQ(profileCheckMessage(c.expected), QString::fromUtf8(c.message));
    }
}

TEST(ManagerProfile, UpdateStripsAccentsAndIsSeenByTheLocalData) {
    test::TempDatabase db;
    Session &s = db.session();
    ManagerProfile p = complete();
    p.type = QStringLiteral("C");
    p.establishment = QStringLiteral("1234567");
    p.online = true;
    p.registryPath = QStringLiteral("/dados/ESTB.GDB");
    // Online stores S beside the registry path, and SÃO PAULO is stored without its accent.
    saveManagerProfile(s, p);
    EXPECT_FALSE(s.inTransaction()); // committed
    EXPECT_EQ(ctrRows(s),
              QStringList{QStringLiteral("C|1234567|SAO PAULO|355030|S|/dados/ESTB.GDB")});

    ManagerProfile read;
    ASSERT_TRUE(readManagerProfile(s, &read));
    EXPECT_EQ(read.type, QStringLiteral("C"));
    EXPECT_EQ(read.name, QStringLiteral("SAO PAULO"));
    EXPECT_TRUE(read.online);
    // The type "C" reads as "Estadual" on the local-data screen.
    EXPECT_FALSE(readLocalData(s).municipal);
}

TEST(ManagerProfile, InsertWhenNoRowKeepsTheNameAsTyped) {
    test::TempDatabase db;
    Session &s = db.session();
    s.run(QStringLiteral("delete from S_CTR"));
    s.commit();
    ManagerProfile none;
    // With no row the read reports false, and the save then inserts: empty establishment and path,
    // online N, name with its accent kept.
    EXPECT_FALSE(readManagerProfile(s, &none));
    saveManagerProfile(s, complete());
    EXPECT_EQ(ctrRows(s), QStringList{QStringLiteral("M||SÃO PAULO|355030|N|")});
}
