/*
 * Checks the installation's local data against a temporary database. It covers the list of 27
 * states and the state-code check, and the defaults readLocalData shows for an odd type or state.
 * It also covers saveLocalData stripping accents, keeping one S_CTR row, committing, and inserting
 * the row when the table is empty. Whole rows are compared as pipe-joined column texts.
 */
#include "admin/local_data.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;
using zem::test::TempDatabase;

namespace {

// Commits at once, so each later read starts from stored data and no transaction is left open.
void run(Session &s, const QString &sql) {
    s.run(sql);
    s.commit();
}

QStringList ctrRows(Session &s) {
    fb::Query &q = s.query();
    // The session's single query is reused, so it is closed before taking new SQL and again after
    // reading.
    q.close();
    q.setSql(QStringLiteral(
        "SELECT CTR_NOME, CTR_SIGL, CTR_CGC, CTR_NMSS, CTR_TIPO, CTR_UF, CTR_MVM FROM S_CTR"));
    q.open();
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        // Seven matches the SELECT list; a column added there needs this count raised.
        for (int i = 0; i < 7; ++i)
            cols << q.text(i);
        rows << cols.join(u'|');
    }
    q.close();
    return rows;
}

LocalData sample() {
    LocalData d;
    // Accented letters in the name, acronym and secretariat show the stripping on save; municipal
    // false stores type E.
    d.name = QStringLiteral("Secretaria de São João");
    d.acronym = QStringLiteral("SMSÇ");
    d.cnpj = QStringLiteral("12345678000190");
    d.destinationSecretariat = QStringLiteral("Secretaria Estadual de Saúde");
    d.municipal = false;
    d.uf = QStringLiteral("SP");
    return d;
}

} // namespace

TEST(LocalData, StateListHasTheTwentySevenItemsInOrder) {
    ASSERT_EQ(stateItems().size(), 27);
    EXPECT_EQ(stateItems().first(), QStringLiteral("RO,RONDONIA"));
    EXPECT_EQ(stateItems().last(), QStringLiteral("DF,DISTRITO FEDERAL"));
    EXPECT_TRUE(isStateCode(QStringLiteral("SP")));
    EXPECT_FALSE(isStateCode(QStringLiteral("XX")));
    EXPECT_FALSE(isStateCode(QStringLiteral("S")));
}

TEST(LocalData, ActivationReadsTheRowWithItsDefaults) {
    // Type M reads as municipal, E and C as not; an empty or unknown state shows the list's first
    // item, RO.
    struct Case {
        const char *tipo;
        const char *uf;
        bool municipal;
        const char *shownUf;
    } cases[] = {
        {"M", "BA", true, "BA"},
        {"E", "", false, "RO"},   // empty state: first item
        {"C", "ZZ", false, "RO"}, // establishment type shows "Estadual"; unknown state: first item
    };
    TempDatabase db;
    for (const Case &c : cases) {
        // The UPDATE has no WHERE, so every S_CTR row takes the case's type and state.
        run(db.session(),
            QStringLiteral("UPDATE S_CTR SET CTR_NOME = 'ORGAO', CTR_TIPO = '%1', CTR_UF = '%2'")
                .arg(QString::fromLatin1(c.tipo), QString::fromLatin1(c.uf)));
        const LocalData d = readLocalData(db.session());
        EXPECT_EQ(d.name, QStringLiteral("ORGAO"));
        EXPECT_EQ(d.municipal, c.municipal) << c.tipo;
        EXPECT_EQ(d.uf, QString::fromLatin1(c.shownUf)) << c.uf;
    }
}

TEST(LocalData, SaveStripsAccentsKeepsOneRowAndCommits) {
    TempDatabase db;
    db.setCompetence(QStringLiteral("202405"));
    saveLocalData(db.session(), sample());
    // The second save must update rather than add, leaving one row.
    saveLocalData(db.session(), sample());
    EXPECT_FALSE(db.session().inTransaction());
    // A second connection sees only committed data, so the row proves the commit; CTR_MVM keeps
    // 202405, since saving leaves the competence alone.
    auto other = db.openAnother();
    EXPECT_EQ(ctrRows(*other),
              QStringList{QStringLiteral("Secretaria de Sao Joao|SMSC|12345678000190|Secretaria "
                                         "Estadual de Saude|E|SP|202405")});
}

TEST(LocalData, SaveCreatesTheRowWhenNoneExists) {
    TempDatabase db;
    run(db.session(), QStringLiteral("DELETE FROM S_CTR"));
    LocalData d = sample();
    d.municipal = true;
    d.uf = QStringLiteral("RO");
    saveLocalData(db.session(), d);
    EXPECT_EQ(
        ctrRows(db.session()),
        QStringList{QStringLiteral(
            "Secretaria de Sao Joao|SMSC|12345678000190|Secretaria Estadual de Saude|M|RO|")});
}
