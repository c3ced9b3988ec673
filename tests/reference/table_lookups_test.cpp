/*
 * Tests three lookups against a temporary database: a municipality name by a six-character code,
 * whether an item exists in a code list, and the month abbreviation of the current competence.
 * Rows are inserted through the session's general query, which is closed before any lookup runs,
 * and every lookup that finds nothing returns a fixed text rather than an empty string.
 */
#include "platform/fb/query.h"
#include "reference/table_lookups.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

using namespace zem;

namespace {

// Converts from UTF-8, which the accented not-found text needs.
QString L(const char *s) {
    return QString::fromUtf8(s);
}

TEST(TableLookups, MunicipalityAndCodeList) {
    test::TempDatabase db;
    fb::Query &q = db.session().query();
    q.setSql(QStringLiteral(
        "INSERT INTO CADMUN (CODUF, CODMUNIC, NOME) VALUES ('35', '5030', 'SAO PAULO')"));
    q.exec();
    q.setSql(QStringLiteral(
        "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('50', '225125', 'MEDICO')"));
    q.exec();
    q.close();

    // "355030" matches the row with state '35' and municipality '5030'.
    EXPECT_EQ(Nome_Municipio(db.session(), L("355030")), L("SAO PAULO"));
    EXPECT_EQ(Nome_Municipio(db.session(), L("355031")), L("Não Encontrado"));
    // An empty code gives the same not-found text as an unknown one.
    EXPECT_EQ(Nome_Municipio(db.session(), L("")), L("Não Encontrado"));

    EXPECT_TRUE(Existe_Codigo_Tabela(db.session(), L("50"), L("225125")));
    EXPECT_TRUE(
        Existe_Codigo_Tabela(db.session(), L("50"), L("225125  "))); // the column is blank-padded
    EXPECT_FALSE(Existe_Codigo_Tabela(db.session(), L("58"), L("225125")));
    EXPECT_FALSE(
        Existe_Codigo_Tabela(db.session(), L("50"), L("225125123"))); // wider than the column
    // The lookups leave the session's lookup query with no SQL set.
    EXPECT_TRUE(db.session().lookupQuery().sql().isEmpty());
}

TEST(TableLookups, MonthAbbreviationOfTheCurrentCompetence) {
    test::TempDatabase db;
    db.setCompetence(QStringLiteral("201003"));
    EXPECT_EQ(Mes_Abreviado_CMP(db.session()), L("MAR"));
    db.setCompetence(QStringLiteral("201013"));
    EXPECT_EQ(Mes_Abreviado_CMP(db.session()), L("???"));

    fb::Query &q = db.session().query();
    q.setSql(QStringLiteral("DELETE FROM S_CTR"));
    q.exec();
    q.close();
    EXPECT_EQ(Mes_Abreviado_CMP(db.session()), L("???"));
}

} // namespace
