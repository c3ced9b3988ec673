// The patient register CADNHI: Salva_NHI inserts, then updates, in the
// session's open transaction without committing.
#include "entry/patient_register.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;

namespace {

// Turns a UTF-8 literal into a QString so that the accented name reaches Salva_NHI intact.
QString L(const char *s) {
    return QString::fromUtf8(s);
}

TEST(PatientRegister, SalvaNhiInsertsThenUpdatesWithoutCommitting) {
    test::TempDatabase db;
    PatientRegister reg(db.session());
    const QString nhi = L("100000000060018");
    EXPECT_FALSE(reg.find(nhi).has_value());

    // The name is stored without accents and the birth date as yyyyMMdd.
    reg.Salva_NHI(nhi, L("JOSÉ CONCEIÇÃO"), L("15/03/1990"), L("M"), L("355030"));
    EXPECT_EQ(test::rowsOf(db.session(), L("SELECT NHI, NOME, DTNASC, SEXO, IBGE FROM CADNHI")),
              QStringList{L("100000000060018|JOSE CONCEICAO|19900315|M|355030")});

    // The same NHI again overwrites the single row instead of adding another.
    reg.Salva_NHI(nhi, L("MARIA"), L("01/02/2001"), L("F"), L("330455"));
    EXPECT_EQ(test::rowsOf(db.session(), L("SELECT NHI, NOME, DTNASC, SEXO, IBGE FROM CADNHI")),
              QStringList{L("100000000060018|MARIA|20010201|F|330455")});
    const auto found = reg.find(nhi);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, L("MARIA"));
    EXPECT_EQ(found->birthDate, L("20010201"));
    EXPECT_EQ(found->sex, L("F"));
    EXPECT_EQ(found->municipality, L("330455"));

    // Nothing is committed: another session does not see the row until then.
    EXPECT_TRUE(db.session().inTransaction());
    auto other = db.openAnother();
    EXPECT_TRUE(test::rowsOf(*other, L("SELECT NHI FROM CADNHI")).isEmpty());
    // The other session ends its own transaction before the first session commits, so its next
    // query can see MARIA.
    other->commit();
    db.session().commit();
    EXPECT_EQ(test::rowsOf(*other, L("SELECT NOME FROM CADNHI")), QStringList{L("MARIA")});
}

} // namespace
