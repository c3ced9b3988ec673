/*
 * Checks the database a new install creates at schema state 0103 and the upgrade chain that
 * follows it. The first test inspects columns and the initial rows of aplicac and acesso, then
 * reads the application state back with refreshFromDatabase. The second runs Atualiza_Banco twice
 * through a scripted prompter that records its notices, to see 0104 and 0105 applied once and then
 * nothing; the last checks the display form of valid and invalid competences.
 */
#include "core/app_state.h"
#include "core/upgrades.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;

namespace {

qint64 count(Session &s, const QString &sql) {
    return s.scalar(sql).toLongLong();
}

} // namespace

TEST(Schema, NewDatabaseHasInitialRowsAndStateOf0103) {
    test::TempDatabase db(test::TempDatabase::Shape::NewAt0103, QDate(2027, 1, 20));
    Session &s = db.session();
    EXPECT_FALSE(test::columnsOf(s, QStringLiteral("S_PA")).contains(QStringLiteral("PA_EXIGCBO")));
    EXPECT_FALSE(test::columnsOf(s, QStringLiteral("S_PRD")).contains(QStringLiteral("PRD_ETNIA")));
    // At 0103 S_PRD has 29 columns; S_PRD_TEMP repeats them and adds the four raw-line columns
    // after them.
    EXPECT_EQ(test::columnsOf(s, QStringLiteral("S_PRD")).size(), 29);
    EXPECT_EQ(test::columnsOf(s, QStringLiteral("S_PRD_TEMP")).mid(29),
              (QStringList{QStringLiteral("LINHA_TXT"), QStringLiteral("LINHA_DUP"),
                           QStringLiteral("LINHA_DUP_IN"), QStringLiteral("LINHA_DUP_EX")}));
    EXPECT_EQ(count(s, QStringLiteral("select count(*) from aplicac")), 21);
    EXPECT_EQ(count(s, QStringLiteral(
                           "select count(*) from aplicac where modulo = 'OPE' and rotina = ' '")),
              1);
    EXPECT_EQ(
        count(s, QStringLiteral(
                     "select count(*) from acesso where username = 'MESTRE' and modulo = 'TUDO'")),
        1);

    AppState st;
    refreshFromDatabase(s, st);
    // The competence follows the date the database was created with: 20 January 2027 gives 202701.
    EXPECT_EQ(st.competence, QStringLiteral("202701")); // January keeps its leading zero
    EXPECT_EQ(st.competenceDisplay, QStringLiteral("JAN/2027"));
    EXPECT_EQ(st.schemaState, QStringLiteral("0103"));
    EXPECT_EQ(st.kitVersion, QString());
}

TEST(Schema, FirstUpgradeBringsANewDatabaseTo0105AndTheNextDoesNothing) {
    test::TempDatabase db(test::TempDatabase::Shape::NewAt0103);
    test::ScriptedPrompter p;
    QString label = QStringLiteral("0103");
    // label goes in as the current state and comes back as the last state applied; each step
    // applied reports one success notice.
    ASSERT_TRUE(Atualiza_Banco(db.session(), p.notices(), label));
    EXPECT_EQ(
        p.messages(),
        (std::vector<QString>{QStringLiteral("OK. BANCO DE DADOS ATUALIZADO COM SUCESSO - 0104"),
                              QStringLiteral("OK. BANCO DE DADOS ATUALIZADO COM SUCESSO - 0105")}));
    EXPECT_EQ(label, QStringLiteral("0105"));
    EXPECT_TRUE(test::columnsOf(db.session(), QStringLiteral("S_PA"))
                    .contains(QStringLiteral("PA_EXIGCBO")));
    EXPECT_TRUE(test::columnsOf(db.session(), QStringLiteral("S_PRD"))
                    .endsWith(QStringLiteral("PRD_ETNIA")));
    EXPECT_TRUE(test::columnsOf(db.session(), QStringLiteral("S_PRD_TEMP"))
                    .endsWith(QStringLiteral("PRD_ETNIA")));

    p.clear();
    // Run again at 0105 there is nothing to apply, so no notice appears.
    ASSERT_TRUE(Atualiza_Banco(db.session(), p.notices(), label));
    EXPECT_TRUE(p.messages().empty());
}

TEST(Schema, DisplayFormOfCompetences) {
    struct Case {
        const char *cmp, *display;
    } cases[] = {{"202403", "MAR/2024"},
                 {"202412", "DEZ/2024"},
                 {"", "XXX/XXXX"},
                 {"2024AB", "XXX/XXXX"},
                 {"202413", "XXX/XXXX"}};
    for (const Case &c : cases)
        EXPECT_EQ(competenceDisplay(QString::fromLatin1(c.cmp)), QString::fromLatin1(c.display))
            << c.cmp;
}
