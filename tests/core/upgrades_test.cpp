#include "core/login.h"
#include "core/month_overview.h"
#include "core/passwords.h"
#include "core/production_totals.h"
#include "core/upgrades.h"
#include "support/production_fixture.h"
#include "support/qt_printers.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace zem;

namespace {

void run(Session &s, const QString &sql) {
    s.run(sql);
}

// A database as an early beta release left it: no race columns, old patient
// register, no staging table, narrow clear-text passwords.
void buildEarlyBeta(Session &s, const QString &state, bool withBeta4Columns) {
    run(s, QStringLiteral(
               "CREATE TABLE S_CTR (CTR_MVM VARCHAR(6), CTR_TAB VARCHAR(10), CTR_TIPO CHAR(1), "
               "CTR_CODUNI VARCHAR(7), CTR_NOME VARCHAR(30), CTR_SIGL VARCHAR(6), CTR_CGC "
               "VARCHAR(14), "
               "CTR_NMSS VARCHAR(40), CTR_UF VARCHAR(2), CTR_MN VARCHAR(6))"));
    QString prd = QStringLiteral(
        "CREATE TABLE S_PRD (PRD_UID VARCHAR(7), PRD_CMP VARCHAR(6), PRD_ORG VARCHAR(3)");
    if (withBeta4Columns)
        prd += QStringLiteral(", PRD_RACA VARCHAR(2)");
    run(s, prd + u')');
    QString pa = QStringLiteral("CREATE TABLE S_PA (PA_ID CHAR(9), PA_DV CHAR(1)");
    if (withBeta4Columns)
        pa += QStringLiteral(", PA_IDEZEM VARCHAR(1)");
    run(s, pa + u')');
    QString nhi =
        QStringLiteral("CREATE TABLE CADNHI (NHI CHAR(15) NOT NULL, NOME VARCHAR(30) NOT NULL");
    if (withBeta4Columns)
        nhi += QStringLiteral(", DTNASC CHAR(8), SEXO CHAR(1), IBGE CHAR(6), RACA VARCHAR(2)");
    run(s, nhi + u')');
    run(s, QStringLiteral(
               "CREATE TABLE SYSUAF (USERNAME CHAR(15) NOT NULL, SENHA VARCHAR(45) NOT NULL)"));
    run(s,
        QStringLiteral("CREATE TABLE APLICAC (MODULO CHAR(10) NOT NULL, ROTINA CHAR(10) NOT NULL, "
                       "FUNCAO CHAR(10) NOT NULL, DESCRICAO VARCHAR(40))"));
    s.commit();
    run(s, QStringLiteral("INSERT INTO S_CTR (CTR_MVM, CTR_TAB) VALUES ('202612', '") + state +
               QStringLiteral("')"));
    run(s, QStringLiteral("INSERT INTO S_PRD VALUES ('1234567', '202612', 'ZEM'") +
               (withBeta4Columns ? QStringLiteral(", '01')") : QStringLiteral(")")));
    run(s, QStringLiteral("INSERT INTO S_PA (PA_ID, PA_DV) VALUES ('030101001', '7')"));
    run(s, QStringLiteral("INSERT INTO CADNHI (NHI, NOME) VALUES ('123456789012345', 'FULANO')"));
    run(s, QStringLiteral("INSERT INTO SYSUAF VALUES ('MESTRE', 'A')"));
    s.commit();
}

// The record of exports as the export writes it: both tables, tied
// together, numbered by their sequence.
void expectExportRecord(Session &s) {
    run(s, QStringLiteral("INSERT INTO S_EXPORTACAO (EXP_ID, EXP_CMP) VALUES (NEXT VALUE FOR "
                          "S_EXPORTACAO_GEN, '202612')"));
    run(s, QStringLiteral("INSERT INTO S_EXPORTACAO_ARQ (EXA_EXP, EXA_SEQ, EXA_ARQ, EXA_TIPO, "
                          "EXA_GRUPO, EXA_SHA256) SELECT EXP_ID, 1, 'PAAB----.DEZ', 'T', 'U', "
                          "'0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef' "
                          "FROM S_EXPORTACAO"));
    EXPECT_EQ(test::rowsOf(s, QStringLiteral("SELECT E.EXP_ID, A.EXA_ARQ FROM S_EXPORTACAO E "
                                             "JOIN S_EXPORTACAO_ARQ A ON A.EXA_EXP = E.EXP_ID")),
              QStringList{QStringLiteral("1|PAAB----.DEZ")});
    // A file belongs to a recorded export.
    EXPECT_THROW(run(s, QStringLiteral("INSERT INTO S_EXPORTACAO_ARQ (EXA_EXP, EXA_SEQ, EXA_ARQ, "
                                       "EXA_TIPO, EXA_GRUPO, EXA_SHA256) VALUES (99, 1, 'X', 'T', "
                                       "'U', 'x')")),
                 fb::DbError);
    s.rollback();
}

// The database's recorded state, as the label the caller read from it.
std::function<void(Session &)> atState(const char *state) {
    return [state](Session &s) {
        s.run(QStringLiteral("UPDATE S_CTR SET CTR_TAB = :s"), {QString::fromLatin1(state)});
        s.commit();
    };
}

std::vector<QString> successMessages(std::initializer_list<const char *> states) {
    std::vector<QString> out;
    for (const char *st : states)
        out.push_back(QStringLiteral("OK. BANCO DE DADOS ATUALIZADO COM SUCESSO - ") +
                      QString::fromLatin1(st));
    return out;
}

} // namespace

// One run of the upgrades from a starting state: the success messages in
// order, the state reached, and what the steps left in the database.
TEST(Upgrades, EachStartingStateClimbsTheStepsStillMissing) {
    using Shape = test::TempDatabase::Shape;
    struct Case {
        const char *start;
        Shape shape;
        std::function<void(Session &)> prepare;
        std::vector<QString> messages;
        const char *reached;
        std::function<void(Session &)> check;
    } cases[] = {
        {"Beta1", Shape::Empty,
         [](Session &s) { buildEarlyBeta(s, QStringLiteral("Beta1"), false); },
         successMessages(
             {"BETA2", "BETA3", "BETA4", "0100", "0101", "0102", "0103", "0104", "0105"}),
         "0105",
         [](Session &s) {
             // Beta2 re-created the register empty; Beta3 reset the race of every line.
             fb::Query &q = s.query();
             q.setSql(QStringLiteral("select count(*) from cadnhi"));
             ASSERT_TRUE(q.first());
             EXPECT_EQ(q.toInt(0), 0);
             q.close();
             q.setSql(QStringLiteral("select prd_raca, prd_etnia from s_prd"));
             ASSERT_TRUE(q.first());
             EXPECT_EQ(q.text(0), QStringLiteral("99"));
             q.close();
             q.setSql(QStringLiteral("select pa_idezem, pa_exigcbo from s_pa"));
             ASSERT_TRUE(q.first());
             EXPECT_EQ(q.text(0), QStringLiteral("S"));
             EXPECT_EQ(q.text(1), QStringLiteral("S"));
             q.close();
             q.setSql(QStringLiteral(
                 "select count(*) from aplicac where modulo = 'IMP' and rotina = 'DUP'"));
             ASSERT_TRUE(q.first());
             EXPECT_EQ(q.toInt(0), 1);
             q.close();
             EXPECT_EQ(test::columnsOf(s, QStringLiteral("CADNHI")),
                       (QStringList{QStringLiteral("NHI"), QStringLiteral("NOME"),
                                    QStringLiteral("DTNASC"), QStringLiteral("SEXO"),
                                    QStringLiteral("IBGE"), QStringLiteral("RACA"),
                                    QStringLiteral("MAEPCN"), QStringLiteral("LOGPCN"),
                                    QStringLiteral("NUMPCN"), QStringLiteral("CPLPCN"),
                                    QStringLiteral("NMRES")}));
             EXPECT_TRUE(test::columnsOf(s, QStringLiteral("S_PRD_TEMP"))
                             .contains(QStringLiteral("LINHA_DUP_EX")));
             EXPECT_TRUE(test::columnsOf(s, QStringLiteral("S_CTR"))
                             .contains(QStringLiteral("CTR_DIR_NHI")));
             EXPECT_TRUE(
                 test::columnsOf(s, QStringLiteral("S_CTR")).contains(QStringLiteral("CTR_DTBKP")));
             expectExportRecord(s);
         }},
        {"Beta4", Shape::Empty,
         [](Session &s) { buildEarlyBeta(s, QStringLiteral("Beta4"), true); },
         successMessages({"0100", "0101", "0102", "0103", "0104", "0105"}), "0105",
         [](Session &s) {
             // The steps after Beta4 keep the register.
             fb::Query &q = s.query();
             q.setSql(QStringLiteral("select count(*) from cadnhi"));
             ASSERT_TRUE(q.first());
             EXPECT_EQ(q.toInt(0), 1);
             q.close();
         }},
        {"0103", Shape::NewAt0103,
         [](Session &s) {
             // Step 0104 keeps a CBO requirement the database already has.
             run(s, QStringLiteral("alter table S_PA ADD PA_EXIGCBO CHAR(1)"));
             s.commit();
             run(s,
                 QStringLiteral("INSERT INTO S_PA (PA_ID, PA_EXIGCBO) VALUES ('030101001', 'N')"));
             s.commit();
             // Production stored by a release that kept no totals.
             run(s, QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, "
                                   "PRD_SEQ) VALUES ('ZEM', '1234560', '202405', '001', '01')"));
             run(s, QStringLiteral("DROP TABLE S_PRD_TOT"));
             s.commit();
             // A record of exports created halfway (the files' table missing).
             run(s, QStringLiteral("DROP TABLE S_EXPORTACAO_ARQ"));
             s.commit();
         },
         successMessages({"0104", "0105"}), "0105",
         [](Session &s) {
             fb::Query &q = s.query();
             q.setSql(QStringLiteral("select pa_exigcbo from s_pa"));
             ASSERT_TRUE(q.first());
             EXPECT_EQ(q.text(0), QStringLiteral("N"));
             q.close();
             // The totals start from the lines already stored.
             ASSERT_TRUE(productionTotalsKept(s));
             EXPECT_EQ(readMonthOverview(s).total().lines, 1);
             test::expectTotalsMatchCount(s);
             expectExportRecord(s);
         }},
        // States that no step names are left alone.
        {"0105", Shape::Current, nullptr, {}, "0105", nullptr},
        {"", Shape::Current, atState(""), {}, "", nullptr},
        {"0200", Shape::Current, atState("0200"), {}, "0200", nullptr},
        {"X", Shape::Current, atState("X"), {}, "X", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        test::TempDatabase db(c.shape);
        Session &s = db.session();
        if (c.prepare)
            c.prepare(s);
        test::ScriptedPrompter p;
        QString label = QString::fromLatin1(c.start);
        int repaints = 0;
        ASSERT_TRUE(Atualiza_Banco(s, p.notices(), label, [&] { ++repaints; }));
        EXPECT_EQ(p.messages(), c.messages);
        EXPECT_EQ(label, QString::fromLatin1(c.reached));
        // The label is written (and repainted) once per step.
        EXPECT_EQ(repaints, int(c.messages.size()));
        if (c.check)
            c.check(s);
    }
}

// A statement refused by the server stops the run with the server's text;
// the state recorded last stays, so that the next run retries the step.
TEST(Upgrades, AFailingStatementStopsTheRunAtTheLastRecordedState) {
    test::TempDatabase db(test::TempDatabase::Shape::Empty);
    Session &s = db.session();
    buildEarlyBeta(s, QStringLiteral("Beta4"), true);
    run(s, QStringLiteral("DROP TABLE APLICAC")); // step 0101 looks it up
    s.commit();
    test::ScriptedPrompter p;
    QString label = QStringLiteral("Beta4");
    try {
        Atualiza_Banco(s, p.notices(), label);
        ADD_FAILURE() << "the upgrade went through without APLICAC";
    } catch (const fb::DbError &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("APLICAC"))) << e.text().toStdString();
    }
    EXPECT_EQ(p.messages(), successMessages({"0100"}));
    EXPECT_EQ(label, QStringLiteral("0100"));
    EXPECT_EQ(test::rowsOf(s, QStringLiteral("select ctr_tab from s_ctr")),
              QStringList{QStringLiteral("0100")});
}

// A step that has no S_CTR row to record its state in fails the run with
// the upgrade's own message, before any later step.
TEST(Upgrades, AStateThatCannotBeRecordedFailsTheRun) {
    test::TempDatabase db(test::TempDatabase::Shape::NewAt0103);
    Session &s = db.session();
    run(s, QStringLiteral("DELETE FROM S_CTR"));
    s.commit();
    test::ScriptedPrompter p;
    QString label = QStringLiteral("0103");
    EXPECT_FALSE(Atualiza_Banco(s, p.notices(), label));
    ASSERT_EQ(p.calls().size(), 1u);
    EXPECT_EQ(p.calls()[0].box, BoxKind::Error);
    EXPECT_EQ(p.calls()[0].text,
              QStringLiteral("ATENÇÃO : Problemas para atualizar a versão do banco de dados"));
    EXPECT_EQ(label, QStringLiteral("0103"));
    EXPECT_FALSE(test::columnsOf(s, QStringLiteral("S_PRD")).contains(QStringLiteral("PRD_ETNIA")));
}

TEST(Upgrades, ClearPasswordOfAnOldDatabaseIsHashedAtFirstLogin) {
    test::TempDatabase db(test::TempDatabase::Shape::Empty);
    Session &s = db.session();
    buildEarlyBeta(s, QStringLiteral("Beta4"), true);
    EXPECT_EQ(checkLogin(s, QStringLiteral("MESTRE"), QStringLiteral("B")),
              LoginResult::WrongPassword);
    EXPECT_EQ(checkLogin(s, QStringLiteral("MESTRE"), QStringLiteral("A")), LoginResult::Ok);
    fb::Query &q = s.query();
    q.setSql(QStringLiteral("select senha from sysuaf"));
    ASSERT_TRUE(q.first());
    const QString stored = q.text(0);
    q.close();
    EXPECT_TRUE(isHashedPassword(stored)) << stored.toStdString();
    EXPECT_EQ(checkLogin(s, QStringLiteral("MESTRE"), QStringLiteral("A")), LoginResult::Ok);
}

// Two workstations starting on one old database at the same moment: the
// second finds the upgrade under way, waits, told why, and then finds the
// database upgraded; no step runs twice, so the patients and the staged
// lines written between the steps are still there.  Each workstation is
// an attachment of its own (a thread each), embedded and, when the test
// command runs the private server, through the server.
TEST(Upgrades, TwoWorkstationsUpgradingOneOldDatabaseRunTheStepsOnce) {
    for (const bool throughServer : {false, true}) {
        if (throughServer && !test::serverAvailable())
            continue;
        SCOPED_TRACE(throughServer ? "through the server" : "embedded");
        test::TempDatabase db(test::TempDatabase::Shape::Empty);
        buildEarlyBeta(db.session(), QStringLiteral("Beta1"), false);
        db.session().Desconecta_Banco();
        const auto open = [&] { return throughServer ? db.openThroughServer() : db.openAnother(); };
        const std::unique_ptr<Session> first = open();
        const std::unique_ptr<Session> second = open();

        std::mutex mutex;
        std::condition_variable changed;
        std::vector<QString> secondTold;
        bool secondDone = false;
        bool secondOk = false;
        QString secondLabel = QStringLiteral("Beta1"); // read before the first began
        QString secondError;
        std::thread secondRun;
        const auto startSecond = [&] {
            secondRun = std::thread([&] {
                const Notify notify = [&](BoxKind, const QString &text) {
                    const std::lock_guard<std::mutex> hold(mutex);
                    secondTold.push_back(text);
                    changed.notify_all();
                };
                try {
                    secondOk = Atualiza_Banco(*second, notify, secondLabel);
                } catch (const std::exception &e) {
                    secondError = QString::fromUtf8(e.what());
                }
                const std::lock_guard<std::mutex> hold(mutex);
                secondDone = true;
                changed.notify_all();
            });
            // The first goes on once the second has told something (the
            // wait, or a step of its own) or ended.
            std::unique_lock<std::mutex> hold(mutex);
            changed.wait(hold, [&] { return !secondTold.empty() || secondDone; });
        };

        test::ScriptedPrompter p;
        QString label = QStringLiteral("Beta1");
        const auto midway = [&] {
            if (label != QStringLiteral("0101") || secondRun.joinable())
                return;
            // Step 0100 made the staging table: a third workstation stages
            // a line and registers a patient, then the second starts.
            const std::unique_ptr<Session> third = open();
            third->run(QStringLiteral("INSERT INTO CADNHI (NHI, NOME) VALUES "
                                      "('123456789012345', 'FULANO')"));
            third->run(QStringLiteral("INSERT INTO S_PRD_TEMP (PRD_UID, PRD_ORG) VALUES "
                                      "('1234567', 'ZEM')"));
            third->commit();
            third->Desconecta_Banco();
            startSecond();
        };
        const bool firstOk = Atualiza_Banco(*first, p.notices(), label, midway);
        ASSERT_TRUE(secondRun.joinable());
        secondRun.join();

        EXPECT_TRUE(firstOk);
        EXPECT_EQ(p.messages(), successMessages({"BETA2", "BETA3", "BETA4", "0100", "0101", "0102",
                                                 "0103", "0104", "0105"}));
        EXPECT_EQ(secondError, QString());
        EXPECT_TRUE(secondOk);
        EXPECT_EQ(secondTold, std::vector<QString>{upgrade_text::waiting()});
        EXPECT_EQ(secondLabel, QStringLiteral("0105"));
        EXPECT_EQ(test::rowsOf(*second, QStringLiteral("select ctr_tab from s_ctr")),
                  QStringList{QStringLiteral("0105")});
        EXPECT_EQ(test::rowsOf(*second, QStringLiteral("select nhi from cadnhi")),
                  QStringList{QStringLiteral("123456789012345")});
        EXPECT_EQ(test::rowsOf(*second, QStringLiteral("select prd_uid from s_prd_temp")),
                  QStringList{QStringLiteral("1234567")});
    }
}

// A database whose state was moved on by a workstation outside the lock
// (an older release) between the state read and a step's record: the step
// does not write its state over it, and the run stops with the upgrade's
// message.
TEST(Upgrades, AStepRecordsItsStateOnlyOverTheStateItRead) {
    test::TempDatabase db(test::TempDatabase::Shape::NewAt0103);
    Session &s = db.session();
    const std::unique_ptr<Session> other = db.openAnother();
    test::ScriptedPrompter p;
    QString label = QStringLiteral("0103");
    bool movedOn = false;
    // The hook runs after a state is recorded; the state is moved on
    // behind the next step's back.
    EXPECT_FALSE(Atualiza_Banco(s, p.notices(), label, [&] {
        if (movedOn)
            return;
        movedOn = true;
        other->run(QStringLiteral("UPDATE S_CTR SET CTR_TAB = '0200'"));
        other->commit();
    }));
    EXPECT_EQ(p.messages(),
              (std::vector<QString>{successMessages({"0104"})[0], upgrade_text::stepFailed()}));
    EXPECT_EQ(test::rowsOf(s, QStringLiteral("select ctr_tab from s_ctr")),
              QStringList{QStringLiteral("0200")});
}
