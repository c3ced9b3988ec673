/*
 * Tests the code lookups against one database shared by the whole suite. listLookup picks a list
 * kind by name and listRows reads its rows, while CodeSearch filters a kind by code prefix or by
 * description. A few rows of each table are seeded once and out of order, so the tests can check
 * ordering, formatting and joins. The joined helpers turn the results into pipe-separated strings
 * for comparison.
 */
#include "reference/code_lookup.h"
#include "support/qt_printers.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;

namespace {

// A few rows of every table the lookups read, given out of order.
class CodeLookup : public ::testing::Test {
  protected:
    // Runs once before the suite's tests. Every test here reads this data and none writes it, so
    // one seeding serves them all.
    static void SetUpTestSuite() {
        shared = new test::TempDatabase;
        Session &s = shared->session();
        const char *const rows[] = {
            "INSERT INTO S_PA (PA_ID, PA_DV, PA_TOTAL, PA_DC, PA_DOC) VALUES ('030101001', '7', "
            "10.5, 'consulta medica', 'C')",
            "INSERT INTO S_PA (PA_ID, PA_DV, PA_TOTAL, PA_DC, PA_DOC) VALUES ('020101002', '1', "
            "NULL, 'EXAME DE SANGUE', 'I')",
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('51', 'C', 'CONSOLIDADO')",
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('50', '225125', 'medico "
            "clinico')",
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('50', '223505', 'ENFERMEIRO')",
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('45', '2', 'MEDIA')",
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('46', '04', 'FAEC')",
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('58', 'X002', 'ARARA')",
            "INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR) VALUES ('58', 'X001', 'ACONA')",
            "INSERT INTO CADMUN (CODUF, CODMUNIC, NOME, CONDIC, DTHABIL) VALUES ('35', '5030', "
            "'SAO PAULO', 'GP', '200001')",
            "INSERT INTO CADMUN (CODUF, CODMUNIC, NOME) VALUES ('33', '0455', 'RIO DE JANEIRO')",
            "INSERT INTO S_CID (CD_COD, SUBCAT, CD_DESCR, RESTRSEXO) VALUES ('M545', '5', 'DOR "
            "LOMBAR BAIXA', 'I')",
            "INSERT INTO S_CID (CD_COD, CD_DESCR) VALUES ('A01 ', 'febre tifoide')",
        };
        for (const char *sql : rows)
            s.run(QString::fromLatin1(sql));
        s.commit();
    }
    // Deletes the shared database after the last test and resets the pointer to null.
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }

    // Trims every cell, because CHAR columns come back blank-padded, as with the CID code 'A01 '.
    static QStringList joined(const std::vector<QStringList> &rows) {
        QStringList out;
        for (const QStringList &row : rows) {
            QStringList cells;
            for (const QString &c : row)
                cells << c.trimmed();
            out << cells.join(u'|');
        }
        return out;
    }
    // The value is left untrimmed, so it must come back without padding.
    static QStringList joined(const std::vector<SearchRow> &rows) {
        QStringList out;
        for (const SearchRow &r : rows)
            out << r.code.trimmed() + u'|' + r.description.trimmed() + u'|' + r.value;
        return out;
    }

    static test::TempDatabase *shared;
};
test::TempDatabase *CodeLookup::shared = nullptr;

// PA joins code and check digit as 030101001-7, shows 10.5 as 10,50 and a NULL total as empty. Its
// last column is a name from S_CDN table 51, empty when 'I' has no row there. CADMUN prefixes the
// state code and joins condition and date with a dash. Rows come ordered by code.
TEST_F(CodeLookup, ListKindsGiveTheirColumnsInTheirOrder) {
    struct Case {
        const char *kind;
        QStringList rows;
    } cases[] = {
        {"PA",
         {QStringLiteral("020101002-1||EXAME DE SANGUE|"),
          QStringLiteral("030101001-7|10,50|consulta medica|CONSOLIDADO")}},
        {"CBO", {QStringLiteral("223505|ENFERMEIRO"), QStringLiteral("225125|medico clinico")}},
        {"CADMUN",
         {QStringLiteral("330455|RIO DE JANEIRO|"), QStringLiteral("355030|SAO PAULO|GP-200001")}},
        {"CPX", {QStringLiteral("2|MEDIA")}},
        {"CTF", {QStringLiteral("04|FAEC")}},
        {"CID10",
         {QStringLiteral("A01||febre tifoide|"), QStringLiteral("M545|5|DOR LOMBAR BAIXA|I")}},
    };
    // If a kind is missing, ASSERT ends the whole test, since comparing rows would need a valid
    // pointer.
    for (const Case &c : cases) {
        const ListLookup *kind = listLookup(QString::fromLatin1(c.kind));
        ASSERT_TRUE(kind) << c.kind;
        EXPECT_EQ(joined(listRows(shared->session(), *kind)), c.rows) << c.kind;
    }
    // Unknown kinds give null, and names match case-sensitively: "pa" is not "PA".
    for (const char *unknown : {"EMA", "NAC", "CIDM", "pa"})
        EXPECT_FALSE(listLookup(QString::fromLatin1(unknown))) << unknown;
}

// Search results come back with uppercased descriptions. A procedure's value adds its check digit,
// so 030101001 with digit 7 gives 0301010017.
TEST_F(CodeLookup, SearchKindsFilterByCodePrefixOrDescription) {
    struct Case {
        SearchKind kind;
        SearchMode mode;
        const char *text;
        QStringList rows; // code|description|value
    } cases[] = {
        {SearchKind::Cid,
         SearchMode::Description,
         "",
         {QStringLiteral("A01|FEBRE TIFOIDE|A01"), QStringLiteral("M545|DOR LOMBAR BAIXA|M545")}},
        {SearchKind::Cid,
         SearchMode::Description,
         "TIFO",
         {QStringLiteral("A01|FEBRE TIFOIDE|A01")}},
        {SearchKind::Cbo,
         SearchMode::Code,
         "2251",
         {QStringLiteral("225125|MEDICO CLINICO|225125")}},
        // Descriptions are ordered by description, codes by code.
        {SearchKind::Cbo,
         SearchMode::Description,
         "E",
         {QStringLiteral("223505|ENFERMEIRO|223505"),
          QStringLiteral("225125|MEDICO CLINICO|225125")}},
        {SearchKind::Procedure,
         SearchMode::Code,
         "0301",
         {QStringLiteral("030101001|CONSULTA MEDICA|0301010017")}},
        {SearchKind::Municipality,
         SearchMode::Description,
         "",
         {QStringLiteral("330455|RIO DE JANEIRO|330455"),
          QStringLiteral("355030|SAO PAULO|355030")}},
        {SearchKind::Municipality,
         SearchMode::Code,
         "3550",
         {QStringLiteral("355030|SAO PAULO|355030")}},
        {SearchKind::Ethnicity,
         SearchMode::Code,
         "X",
         {QStringLiteral("X001|ACONA|X001"), QStringLiteral("X002|ARARA|X002")}},
        {SearchKind::Ethnicity, SearchMode::Description, "'", {}},
        // The fixed list ignores mode and text.
        {SearchKind::CharacterOfAttendance,
         SearchMode::Code,
         "99",
         {QStringLiteral("01|ELETIVO|01"), QStringLiteral("02|URGÊNCIA|02"),
          QStringLiteral("03|ACIDENTE NO LOCAL DE TRABALHO OU A SERVIÇO DA EMPRESA|03"),
          QStringLiteral("04|ACIDENTE NO TRAJETO PARA O TRABALHO|04"),
          QStringLiteral("05|OUTROS TIPOS DE ACIDENTE DE TRÂNSITO|05"),
          QStringLiteral("06|OUTROS TIPOS DE LESÕES E ENVEN.POR AGENTES QUÍMICOS OU FÍSICOS|06")}},
    };
    CodeSearch search(shared->session());
    for (const Case &c : cases) {
        // The trace names the kind by number and shows the search text, since one loop line checks
        // every case.
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.text);
        // The Ethnicity case with a lone quote expects an empty list rather than an error.
        EXPECT_EQ(joined(search.rows(int(c.kind), c.mode, QString::fromLatin1(c.text))), c.rows);
    }
    // kSearchKinds used as a kind number gives no rows, and -1 has an empty caption.
    EXPECT_TRUE(search.rows(kSearchKinds, SearchMode::Code, QString()).empty());
    EXPECT_EQ(searchCaption(int(SearchKind::Municipality)), QStringLiteral("Localizar Municipio."));
    EXPECT_EQ(searchCaption(-1), QString());
}

} // namespace
