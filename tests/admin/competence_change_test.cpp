/*
 * Exercises the competence held in the S_CTR table: reading it back as a year and month for the
 * screen, and changing it through changeCompetence. Each test opens a TempDatabase, sets or clears
 * the stored value, and calls the code under test on that database's session. Helpers in the
 * anonymous namespace read S_CTR back directly through the session's query object. changeThrough
 * hands every result to a ScriptedPrompter, so the recorded calls show which message, if any, the
 * screen would display. The refusal test reuses one database for all its cases, so their order
 * matters.
 */
#include "admin/competence_change.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;
using zem::test::ScriptedPrompter;
using zem::test::TempDatabase;

namespace {

// Returns a marker text when S_CTR has no row, so a comparison fails visibly instead of reading a
// missing value. The query is closed before and after because the same session query object is
// reused by every helper.
QString storedCompetence(Session &s) {
    fb::Query &q = s.query();
    q.close();
    q.setSql(QStringLiteral("SELECT CTR_MVM FROM S_CTR"));
    const QString v = q.first() ? q.text(0) : QStringLiteral("<no row>");
    q.close();
    return v;
}

// Lets a test check that changing an empty table adds exactly one row, not zero or two.
int ctrRows(Session &s) {
    fb::Query &q = s.query();
    q.close();
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM S_CTR"));
    q.first();
    const int n = int(q.toInt(0));
    q.close();
    return n;
}

// Commits at once, so a setup change is fixed before the code under test runs.
void run(Session &s, const QString &sql) {
    s.run(sql);
    s.commit();
}

// The change as the screen makes it: a refusal shown through the prompter.
CompetenceChangeResult changeThrough(Session &s, ScriptedPrompter &prompter, const QString &year,
                                     int month) {
    const CompetenceChangeResult r = changeCompetence(s, year, month);
    prompter.tell(r);
    return r;
}

} // namespace

// Each case expects the first four stored characters as the year and the last two as the month,
// with month 1 whenever those two are not a month number.
TEST(CompetenceChoice, ActivationShowsStoredYearAndMonth) {
    struct Case {
        const char *stored;
        const char *year;
        int month;
    } cases[] = {
        {"202412", "2024", 12},
        {"202401", "2024", 1},
        {"202413", "2024", 1}, // month out of range: "Janeiro"
        {"2024XX", "2024", 1}, // not a number: "Janeiro"
    };
    TempDatabase db;
    for (const Case &c : cases) {
        db.setCompetence(QString::fromLatin1(c.stored));
        const CompetenceChoice choice = readCompetenceChoice(db.session());
        EXPECT_EQ(choice.year, QString::fromLatin1(c.year)) << c.stored;
        EXPECT_EQ(choice.month, c.month) << c.stored;
    }
    // With no row left, the expected default is year 2005, month 1.
    run(db.session(), QStringLiteral("DELETE FROM S_CTR"));
    const CompetenceChoice none = readCompetenceChoice(db.session());
    EXPECT_EQ(none.year, QStringLiteral("2005"));
    EXPECT_EQ(none.month, 1);
}

TEST(CompetenceChange, RefusalsLeaveTheCompetenceAndSayWhy) {
    struct Case {
        const char *name;
        const char *setup; // statement run before, or nullptr
        const char *year;
        int month;
        bool yearAtFault; // the screen gives the year the focus back
        BoxKind box;
        const char *message;
    } cases[] = {
        // One database for all: the stored production comes last and stays.
        {"short year", nullptr, "209", 1, true, BoxKind::Information, "O Ano deve ter 4 digitos."},
        {"same competence", nullptr, "2024", 12, true, BoxKind::Information,
         "A Competência é a atual!"},
        {"production stored",
         "INSERT INTO S_PRD (PRD_UID, PRD_ORG, PRD_CMP) VALUES ('1234560', 'ZEI', '199901')",
         "2025", 1, false, BoxKind::Error,
         "ATENÇÃO : Existe produção informada!\r\nRealize a exportação antes de mudar a "
         "competência!"},
    };
    TempDatabase db;
    db.setCompetence(QStringLiteral("202412"));
    for (const Case &c : cases) {
        if (c.setup)
            run(db.session(), QString::fromUtf8(c.setup));
        ScriptedPrompter prompter;
        const CompetenceChangeResult r =
            changeThrough(db.session(), prompter, QString::fromLatin1(c.year), c.month);
        EXPECT_EQ(r.outcome, Outcome::Refused) << c.name;
        EXPECT_EQ(r.yearAtFault, c.yearAtFault) << c.name;
        // Exactly one prompt per refusal: a refusal is never silent and never reported twice.
        ASSERT_EQ(prompter.calls().size(), 1u) << c.name;
        EXPECT_EQ(prompter.calls()[0].box, c.box) << c.name;
        EXPECT_EQ(prompter.calls()[0].text, QString::fromUtf8(c.message)) << c.name;
        // Whatever the cause of the refusal, the stored 202412 stays unchanged.
        EXPECT_EQ(storedCompetence(db.session()), QStringLiteral("202412")) << c.name;
    }
}

TEST(CompetenceChange, StoresAnyOtherCompetenceInEveryRowAndCommits) {
    TempDatabase db;
    ScriptedPrompter prompter;
    db.setCompetence(QStringLiteral("202412"));
    EXPECT_EQ(changeThrough(db.session(), prompter, QStringLiteral("2025"), 1).outcome,
              Outcome::Done);
    // Resetting to 202403 makes the target 202401 differ from the stored value, so the final read
    // can only show 202401 if the second change was stored.
    db.setCompetence(QStringLiteral("202403"));
    // Moving back is allowed: no order between old and new is demanded.
    EXPECT_EQ(changeThrough(db.session(), prompter, QStringLiteral("2024"), 1).outcome,
              Outcome::Done);
    EXPECT_TRUE(prompter.calls().empty()); // no message confirms a change
    // A Done change leaves no transaction open in the session.
    EXPECT_FALSE(db.session().inTransaction());
    auto other = db.openAnother(); // committed: another session sees it
    EXPECT_EQ(storedCompetence(*other), QStringLiteral("202401"));
}

TEST(CompetenceChange, InsertsTheRowWhenS_CTRIsEmpty) {
    TempDatabase db;
    ScriptedPrompter prompter;
    // The row count of 1 and the value 202507 show that the row is inserted and that month 7 is
    // stored zero-padded to two digits.
    run(db.session(), QStringLiteral("DELETE FROM S_CTR"));
    EXPECT_EQ(changeThrough(db.session(), prompter, QStringLiteral("2025"), 7).outcome,
              Outcome::Done);
    EXPECT_EQ(ctrRows(db.session()), 1);
    EXPECT_EQ(storedCompetence(db.session()), QStringLiteral("202507"));
}
