/*
 * Drives the consistency screen (TFConsiste) on the shared export database, partly from the
 * keyboard. The tests check its texts, a run that judges the kept lines and purges one of an older
 * competence, and both buttons locked while a run goes on. They also check the report and recovery
 * when the server link is cut mid-run. The scripted prompter records each message the run ends
 * with.
 */
#include "batch_screen_fixture.h"
#include "export/ui/consistency_screen.h"
#include "support/loopback_relay.h"
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

using namespace zem;
using namespace zem::test;

namespace {

class ConsistencyScreen : public BatchScreenTest {
  protected:
    // Builds the screen on the shared session, with the scripted prompter and application state,
    // and shows it as the active window.
    std::unique_ptr<TFConsiste> open() {
        auto screen = std::make_unique<TFConsiste>(db.session(), prompter, state);
        showActive(*screen);
        return screen;
    }
};

TEST_F(ConsistencyScreen, ShowsItsTexts) {
    auto screen = open();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Consistência"));
    EXPECT_EQ(child<QLabel>(*screen, "Label1")->text(),
              QStringLiteral("Realiza a consistência do Banco de dados com novo KIT de arquivos "
                             "DBF da versão."));
    EXPECT_EQ(child<QPushButton>(*screen, "BitBtn2")->text(), QStringLiteral("&Consiste"));
    EXPECT_EQ(child<QPushButton>(*screen, "BitBtn1")->text(), QStringLiteral("&Saida"));
    EXPECT_TRUE(child<QProgressBar>(*screen, "ProgressBar1"));
}

TEST_F(ConsistencyScreen, ConsisteJudgesEveryRecordAndPurgesTheOldOnes) {
    // The default row stays and is judged clear. The zero-quantity row is judged with its fifth
    // flag set. The December 2023 row is purged, so two lines remain and the bar ends at 2 of 2.
    ProductionRow kept; // May 2024, never judged
    ProductionRow zeroQuantity;
    zeroQuantity.seq = QStringLiteral("02");
    zeroQuantity.qtd = 0.0;
    ProductionRow old; // December 2023: older than January 2024
    old.cmp = QStringLiteral("202312");
    insertProduction(db.session(), {kept, zeroQuantity, old});

    auto screen = open();
    EXPECT_EQ(Driver::focusName(), QStringLiteral("BitBtn2")); // the screen's one action
    // Return on the focused run button starts the run; the key call returns once the run has
    // finished.
    Driver::key(Qt::Key_Return);

    // The end says what the run found in the lines it kept.
    EXPECT_EQ(messages(), std::vector<QString>{QStringLiteral(
                              "Consistência Concluida!\r\r2 linha(s) julgada(s): 1 com erro e 1 "
                              "sem erro.")});
    EXPECT_EQ(productionCount(db.session()), 2);
    EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("PRD_SEQ = '01'")),
              QStringList{QStringLiteral("0 0 0 0 0 0 0 0")});
    EXPECT_EQ(flagsWhere(db.session(), QStringLiteral("PRD_SEQ = '02'")),
              QStringList{QStringLiteral("0 0 0 0 1 0 0 0")});
    auto *bar = child<QProgressBar>(*screen, "ProgressBar1");
    EXPECT_EQ(bar->maximum(), 2);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_TRUE(screen->isVisible());
}

TEST_F(ConsistencyScreen, NothingStartsOrClosesTheScreenWhileTheRunGoesOn) {
    insertProduction(db.session(), {ProductionRow{}});
    auto screen = open();
    auto *run = child<QPushButton>(*screen, "BitBtn2");
    auto *exit = child<QPushButton>(*screen, "BitBtn1");

    run->setFocus();
    Driver::settle();
    // Runs inside the first event pass the run lets through.
    bool seen = false;
    // A zero-delay timer fires in the first event pass the run allows. Clicking run and pressing
    // Escape there must neither start a second run nor close the screen.
    QTimer::singleShot(0, screen.get(), [&] {
        seen = true;
        EXPECT_TRUE(screen->running());
        EXPECT_FALSE(run->isEnabled());
        EXPECT_FALSE(exit->isEnabled());
        QTest::mouseClick(run, Qt::LeftButton);
        QTest::keyClick(screen.get(), Qt::Key_Escape);
        EXPECT_TRUE(screen->isVisible());
    });
    // Space on the focused run button starts the run; seen proves that the timer ran during it.
    Driver::key(Qt::Key_Space);

    EXPECT_TRUE(seen);
    // A single end message shows that the click inside the run did not start another.
    EXPECT_EQ(messages(), std::vector<QString>{QStringLiteral(
                              "Consistência Concluida!\r\r1 linha(s) julgada(s): 0 com erro e 1 "
                              "sem erro.")});
    EXPECT_TRUE(run->isEnabled());
    EXPECT_TRUE(exit->isEnabled());
    // The run restores the cursor it overrode.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Once the run is over, Escape closes the screen as usual.
    Driver::key(Qt::Key_Escape);
    EXPECT_FALSE(screen->isVisible());
}

// The link to the server dropped in the middle of the run: the screen says
// so and stays open, its buttons back, and closes as usual.
TEST_F(ConsistencyScreen, ALostConnectionIsReportedAndTheScreenStaysUsable) {
    if (!serverAvailable())
        GTEST_SKIP() << "no Firebird server (set ZEMREG_TEST_SERVER=1)";
    TempDatabase remote;
    writeExportKit(remote.session());
    setControl(remote.session(), QStringLiteral("202405"));
    // Forty lines, sequences 01 to 40, so the run still has data to move when the relay cuts the
    // link.
    std::vector<ProductionRow> rows(40);
    for (size_t n = 0; n < rows.size(); ++n)
        rows[n].seq = QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0'));
    insertProduction(remote.session(), rows);
    remote.session().Desconecta_Banco();
    LoopbackRelay relay(qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER_PORT"));
    // The session reaches the server through the relay's local port, so the relay can break the
    // link on its own.
    auto session = remote.openThrough(QStringLiteral("127.0.0.1/%1:").arg(relay.port()));
    // Cuts the link partway through the traffic going back to the client.
    relay.cutAfter(1000, LoopbackRelay::Direction::ToClient);

    TFConsiste screen(*session, prompter, state);
    showActive(screen);
    press(child<QPushButton>(screen, "BitBtn2"));

    // Confirms the cut really happened, so the message checked next comes from a lost link and not
    // from a finished run.
    ASSERT_TRUE(relay.cut());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages().front().contains(QStringLiteral("A conexão com o servidor foi perdida")))
        << messages().front().toStdString();
    EXPECT_TRUE(screen.isVisible());
    EXPECT_TRUE(child<QPushButton>(screen, "BitBtn2")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Driver::key(Qt::Key_Escape);
    EXPECT_FALSE(screen.isVisible());
}

} // namespace
