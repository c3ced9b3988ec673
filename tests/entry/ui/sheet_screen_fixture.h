#pragma once
// The fixture of a sheet screen's tests: the application, one fresh database
// of competence 10/2008 for the program (its kit written by the test), no
// stored lines before each test and the screen closed after it.
#include "core/app_state.h"
#include "screen_driver.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <gtest/gtest.h>
#include <memory>

namespace zem::test {

template <class Screen, int SettleRounds>
class SheetScreenFixture : public ::testing::Test, protected ScreenDriver<SettleRounds> {
  protected:
    // The application under `program` and the database; the caller writes
    // its kit and commits.
    static void openDatabase(const char *program) {
        ensureApplication(program);
        db = new TempDatabase;
        db->setCompetence(QStringLiteral("200810"));
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }

    void SetUp() override {
        db->session().run(QStringLiteral("DELETE FROM S_PRD"));
        db->session().commit();
        state.competence = QStringLiteral("200810");
        state.competenceMonth = QStringLiteral("10");
        state.competenceYear = QStringLiteral("2008");
    }
    void TearDown() override {
        screen.reset();
        if (db->session().inTransaction())
            db->session().rollback();
        EXPECT_TRUE(prompter.allAnswersUsed());
    }

    static inline TempDatabase *db = nullptr;
    AppState state;
    ScriptedPrompter prompter;
    std::unique_ptr<Screen> screen;
};

} // namespace zem::test
