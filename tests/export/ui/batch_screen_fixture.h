#pragma once
// What the export screen tests share: one database with the export kit,
// control data and a fixed clock, and key presses on the screen's buttons.
#include "core/app_state.h"
#include "core/clock.h"
#include "entry/ui/screen_driver.h"
#include "export_kit.h"
#include "support/production_fixture.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zem::test {

using Driver = ScreenDriver<3>;

class BatchScreenTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ensureApplication("export_ui_tests");
        shared = new TempDatabase;
        writeExportKit(shared->session());
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        clearProduction(db.session());
        setControl(db.session(), QStringLiteral("202405"));
        refreshFromDatabase(db.session(), state);
    }
    void TearDown() override {
        EXPECT_TRUE(prompter.allAnswersUsed()) << "a planned answer was not asked for";
    }

    // Shows the screen as the active window, as a user would find it.
    static void showActive(QDialog &screen) {
        screen.show();
        screen.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&screen));
        Driver::settle();
    }
    template <typename W> static W *child(const QWidget &screen, const char *name) {
        W *w = screen.findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // A button pressed from the keyboard: focus, then the space bar.
    static void press(QPushButton *button) {
        button->setFocus();
        Driver::settle();
        Driver::key(Qt::Key_Space);
    }
    std::vector<QString> messages() const { return prompter.messages(); }

    static inline TempDatabase *shared = nullptr;
    TempDatabase &db = *shared;
    ScriptedPrompter prompter;
    AppState state;
    FixedClock clock{QDate(2024, 5, 16)};
};

} // namespace zem::test
