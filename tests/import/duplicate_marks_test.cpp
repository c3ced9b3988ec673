// Lines are staged with their duplicate marks already decided; those marks
// must be the ones the set-based marking gives the same staged lines.
#include "import_fixture.h"
#include "set_based_marks.h"

using namespace zem;
using namespace zem::test;

namespace {

RemittanceLine withCompetence(RemittanceLine l, const QByteArray &cmp) {
    l.cmp = cmp;
    return l;
}

} // namespace

using DuplicateMarks = ImportFixture;

TEST_F(DuplicateMarks, LinesAreStagedWithTheMarksOfTheSetBasedRule) {
    // Stored production: keys equal to lines of the file, keys equal only
    // when trailing blanks are ignored column by column, other competences.
    const char *stored[] = {
        "'ZEM', '1234560', '202405', NULL, NULL, '001', '01'",
        "'ZEM', '123456', '202405', NULL, NULL, '002', '01'",
        "'ZEM', '123457 ', '202405', NULL, NULL, '003', '01'",
        "'ZEM', '1234560', '202404', NULL, NULL, '007', '01'",
        "'ZEI', '1234560', '202405', '100000000000007', '225125', '001', '01'",
        "'ZEI', '1234560', '202405', '12345', '225125', '002', '01'",
        "'ZEI', '1234560', '202405', '54321          ', '225125', '003', '01'",
    };
    for (const char *values : stored)
        exec(QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, "
                            "PRD_FLH, PRD_SEQ) VALUES (%1)")
                 .arg(QLatin1String(values)));
    session().commit();

    const QByteArray file = remittance(
        "202405",
        {
            consolidated("001", "01"),                     // 1 stored
            withUid(consolidated("002", "01"), "123456 "), // 2 stored as '123456': joined differs
            withUid(consolidated("003", "01"), "123457 "), // 3 stored with its blank
            consolidated("004", "01"),                     // 4 first of three
            consolidated("004", "01", "2"),                // 5 repeats 4
            individualised("001", "01"),                   // 6 stored
            individualised("001", "01"),                   // 7 stored and repeats 6
            individualised("002", "01", "12345"),          // 8 stored without the padding
            individualised("003", "01", "54321"),          // 9 stored with it
            consolidated("005", "01"),                     // 10 same sheet and line as 11,
            individualised("005", "01"),                   // 11 other kind
            consolidated("006", "01", "00001A"),           // 12 cannot be staged
            consolidated("006", "01"),                     // 13 the first one staged
            consolidated("004", "01", "3"),                // 14 repeats 4 again
            withCompetence(consolidated("007", "01"), "202405"), // 15 stored in 202404 only
        });
    const ImportResult r = importBytes(file);
    ASSERT_EQ(r.outcome, Outcome::Partial); // line 12 could not be staged
    const QStringList marked = staged();
    // LINHA_TXT, LINHA_DUP, LINHA_DUP_IN, LINHA_DUP_EX of the lines marked.
    QStringList duplicates;
    for (const QString &row : marked)
        if (row.section(u'|', 4, 4) == QLatin1String("S"))
            duplicates << row.section(u'|', 3);
    const QStringList expected = {QStringLiteral("1|S|N|S"), QStringLiteral("3|S|N|S"),
                                  QStringLiteral("5|S|S|N"), QStringLiteral("6|S|N|S"),
                                  QStringLiteral("7|S|S|S"), QStringLiteral("9|S|N|S"),
                                  QStringLiteral("14|S|S|N")};
    EXPECT_EQ(duplicates, expected);

    exec(QStringLiteral("UPDATE S_PRD_TEMP SET LINHA_DUP = 'N', LINHA_DUP_IN = 'N', "
                        "LINHA_DUP_EX = 'N'"));
    markDuplicates(session());
    EXPECT_EQ(staged(), marked);
}
