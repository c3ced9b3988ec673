/*
 * Tests drive the main window through its startup (database folder, login, schema upgrade, startup
 * checks, rights) and through its menu entries. Dialogs and screens are swapped for lambdas so
 * each test can record what ran and in what state. Each window is built from the settings,
 * session, prompter and clock of a StartKit, pointed at a TempDatabase that is disconnected first
 * so the window makes its own connection. The prompter collects the message boxes the window would
 * show. The month overview panel is checked inside the window and on its own, for transactions,
 * number format, empty states and label sizes.
 */
#include "app/main_window.h"
#include "app/month_overview_panel.h"
#include "core/settings.h"
#include "support/production_fixture.h"
#include "support/scripted_prompter.h"
#include "support/start_kit.h"
#include "support/test_db.h"
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <gtest/gtest.h>

using namespace zem;

// Qt Test drives the widgets; GoogleTest's assertions check them.
class MainWindowScreens : public ::testing::Test {
  protected:
    // Makes one QApplication for the whole process, because no widget can be built without it, and
    // later tests reuse it; argc and argv are static because QApplication keeps referring to them
    // for as long as it lives.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "app_ui_tests";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

// Starts from a database at schema state 0103, so startup must run two upgrade steps before the
// checks.
TEST_F(MainWindowScreens, StartupConnectsLogsInUpgradesAndAppliesRights) {
    test::TempDatabase db(test::TempDatabase::Shape::NewAt0103);
    // The test's own connection is closed so that runStartup connects through the window's
    // session.
    db.session().Desconecta_Banco();
    QTemporaryDir programDir;
    test::StartKit kit(programDir.path());
    // References into the kit, so the window and the test share the same prompter and settings.
    auto &[settings, session, prompter, clock] = kit;
    settings.setDatabaseFolder(db.folder());
    TF_GAMENU window(session, settings, prompter, clock);
    bool folderDialogShown = false;
    // The settings point at a valid folder, so this dialog must never open; the flag checks that.
    window.showFolderDialog = [&] { folderDialogShown = true; };
    // Stands in for a successful login: sets the user that the rights are later applied for, and
    // returns true so startup goes on.
    window.showLogin = [&] {
        window.state().user = QStringLiteral("MESTRE");
        return true;
    };
    QStringList checksSaw; // the state when the other subsystems' checks ran
    // Records the schema state at each call; a single "0105" proves the checks ran once and only
    // after both upgrades.
    window.startupChecks = [&] { checksSaw << window.state().schemaState; };
    ASSERT_TRUE(window.runStartup());
    EXPECT_EQ(checksSaw, QStringList{QStringLiteral("0105")}) << "once, on the upgraded database";
    EXPECT_FALSE(folderDialogShown);
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("AnoMes_Label"))->text(),
              QStringLiteral("DEZ/2026"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("Estado_Sistema_Label"))->text(),
              QStringLiteral("0105"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("Versao_Label"))->text(),
              QStringLiteral("01.27"));
    // The title gets a dash and the installation name only when the stored name is not empty.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ZEMREG - KEP")); // no name yet: no dash
    // The window reads through its own connection, so the change is committed before
    // Muda_Label_CMP reads the name again to rebuild the title.
    db.session().Conecta_Banco();
    db.session().run(QStringLiteral("UPDATE S_CTR SET CTR_NOME = 'SECRETARIA DE TESTE'"));
    db.session().commit();
    window.Muda_Label_CMP();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ZEMREG - KEP - SECRETARIA DE TESTE"));
    EXPECT_EQ(prompter.messages().size(), 2u); // the success boxes of 0104 and 0105
    // The rights applied for the logged-in user leave entries in different states, such as OPECON
    // enabled and OPEPER disabled.
    EXPECT_TRUE(window.entry(QStringLiteral("OPE"))->isVisible());
    EXPECT_TRUE(window.entry(QStringLiteral("OPECON"))->isEnabled());
    EXPECT_FALSE(window.entry(QStringLiteral("OPEPER"))->isEnabled());
    EXPECT_TRUE(window.entry(QStringLiteral("REL"))->isVisible());
    window.show();
    // Writes a picture of the shown window to a fixed file; no assertion reads it.
    window.grab().save(QStringLiteral("/tmp/zemreg_main_window.png"));
}

// Every menu of the bar opens with Alt and a letter of its own, and shows
// its caption unchanged.
TEST_F(MainWindowScreens, EveryMenuHasItsOwnAltLetter) {
    QTemporaryDir programDir;
    test::StartKit kit(programDir.path());
    auto &[settings, session, prompter, clock] = kit;
    TF_GAMENU window(session, settings, prompter, clock);
    // Object name and caption without the '&' that marks the Alt letter.
    const struct {
        const char *name;
        const char *caption;
    } menus[] = {{"PRD", "ZEM"},        {"REL", "Relatórios"}, {"EXP", "Exportação"},
                 {"IMP", "Importação"}, {"OPE", "Operação"},   {"HLPCONTAB", "Consultas"},
                 {"Sair", "Sair"}};
    QSet<QString> letters;
    for (const auto &m : menus) {
        const QAction *action = window.entry(QString::fromLatin1(m.name));
        ASSERT_NE(action, nullptr) << m.name;
        // The action text keeps its '&', so it is stripped before comparing with the caption.
        EXPECT_EQ(QString(action->text()).remove(u'&'), QString::fromUtf8(m.caption));
        // QKeySequence::mnemonic gives the Alt shortcut for the letter after '&', or an empty
        // sequence when there is none; "&Sair" gives "Alt+S".
        const QString letter = QKeySequence::mnemonic(action->text()).toString();
        EXPECT_FALSE(letter.isEmpty()) << m.name;
        // The set holds the shortcuts seen so far, so two menus sharing one Alt letter fail here.
        EXPECT_FALSE(letters.contains(letter)) << m.name << " repeats " << letter.toStdString();
        letters.insert(letter);
    }
}

// Startup must give up both when no database is found and when login is cancelled, without going
// further.
TEST_F(MainWindowScreens, StartupEndsWhenNoDatabaseAndWhenLoginIsCancelled) {
    QTemporaryDir programDir;
    test::StartKit kit(programDir.path());
    auto &[settings, session, prompter, clock] = kit;
    // A subfolder that is never created, so no database is found there.
    settings.setDatabaseFolder(programDir.path() + QStringLiteral("/nada"));
    TF_GAMENU window(session, settings, prompter, clock);
    bool loginShown = false;
    // The dialog does nothing, so the folder stays wrong and startup ends before login.
    window.showFolderDialog = [] {};
    window.showLogin = [&] { return loginShown = true; };
    EXPECT_FALSE(window.runStartup());
    EXPECT_TRUE(window.startupEnded());
    EXPECT_FALSE(loginShown);

    // Second half: a real database, but the login is cancelled.
    test::TempDatabase db;
    db.session().Desconecta_Banco();
    settings.setDatabaseFolder(db.folder());
    // A new window on the same kit objects.
    TF_GAMENU second(session, settings, prompter, clock);
    second.showLogin = [] { return false; };
    // Fails the test if the checks run when no user has logged in.
    second.startupChecks = [] { ADD_FAILURE() << "checks ran without a user"; };
    EXPECT_FALSE(second.runStartup());
    EXPECT_TRUE(second.startupEnded());
    // After a failed startup the menu entries stay disabled.
    EXPECT_FALSE(second.entry(QStringLiteral("PRD"))->isEnabled());
}

// After its screen closes, an entry does what the menu table names: here
// every screen moves the competence to January 2025 and the schema state
// back to "0104", so the labels show whether they were refreshed and the
// messages whether the upgrades ran.
TEST_F(MainWindowScreens, EachEntryDoesItsAfterActionWhenItsScreenCloses) {
    // Each case says whether the labels were refreshed after the screen closed (JAN/2025 rather
    // than DEZ/2026), whether the upgrades ran again (state back at 0105 with one message) and
    // whether the window stays open.
    struct Case {
        const char *entry;
        bool plugScreen; // else the window's own (the folder dialog for OPEBCO)
        const char *competence, *schemaState;
        std::vector<QString> messages;
        bool open; // the window is still open and connected
    } cases[] = {
        {"OPEPER", true, "DEZ/2026", "0105", {}, true},
        {"OPECMP", true, "JAN/2025", "0104", {}, true},
        {"OPEBKP",
         true,
         "JAN/2025",
         "0105",
         {QStringLiteral("OK. BANCO DE DADOS ATUALIZADO COM SUCESSO - 0105")},
         true},
        {"OPEBCO", false, "JAN/2025", "0104", {}, true},
        {"Sair", false, "DEZ/2026", "0105", {}, false},
    };
    // Each case gets a fresh database, kit and window, so the changes one screen makes cannot leak
    // into the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        test::TempDatabase db;
        db.session().Desconecta_Banco();
        QTemporaryDir programDir;
        test::StartKit kit(programDir.path());
        auto &[settings, session, prompter, clock] = kit;
        settings.setDatabaseFolder(db.folder());
        TF_GAMENU window(session, settings, prompter, clock);
        window.showLogin = [&] {
            window.state().user = QStringLiteral("MESTRE");
            return true;
        };
        ASSERT_TRUE(window.runStartup());
        window.show();
        // After login the month at a glance, with nothing stored yet.
        EXPECT_EQ(window.overview()->figure(QStringLiteral("Overview_Lines_Total")),
                  QStringLiteral("0"));
        EXPECT_TRUE(window.overview()->isVisible());
        // Stands in for an entry's screen. Besides moving competence and state, it stores one
        // production row, so the overview total going from 0 to 1 shows the panel was read again.
        auto screen = [&] {
            session.run(QStringLiteral("UPDATE S_CTR SET CTR_MVM = '202501', CTR_TAB = '0104'"));
            session.commit();
            test::insertProduction(session, {test::ProductionRow{}});
        };
        // OPEBCO and Sair keep the window's own handlers; only the others get the lambda.
        if (c.plugScreen)
            window.setScreen(QString::fromLatin1(c.entry), screen);
        // The database-folder dialog leaves the session disconnected.
        window.showFolderDialog = [&] {
            // The folder dialog makes the same changes as a screen, so OPEBCO can be compared with
            // the other cases.
            screen();
            session.Desconecta_Banco();
        };

        // The entry runs to completion inside trigger, so everything below sees the state after
        // its screen closed.
        window.trigger(QString::fromLatin1(c.entry));
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("AnoMes_Label"))->text(),
                  QString::fromLatin1(c.competence));
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("Estado_Sistema_Label"))->text(),
                  QString::fromLatin1(c.schemaState));
        EXPECT_EQ(prompter.messages(), c.messages);
        if (c.open) { // read again once the screen closed, whatever the after-action
            EXPECT_EQ(window.overview()->figure(QStringLiteral("Overview_Lines_Total")),
                      QStringLiteral("1"));
            EXPECT_EQ(
                window.overview()->findChild<QLabel *>(QStringLiteral("Overview_Title"))->text(),
                QStringLiteral("Produção da competência ") + QString::fromLatin1(c.competence));
        }
        // Only Sair hides the window and disconnects the session.
        EXPECT_EQ(window.isVisible(), c.open);
        EXPECT_EQ(session.isConnected(), c.open);
        // Leaving through Sair is not a failed startup, so startupEnded stays false in every case.
        EXPECT_FALSE(window.startupEnded());
    }
}

// What the month at a glance shows of a set of figures: counts in the
// Brazilian form, the empty states in words, every label whole at the
// size the main window gives it.
TEST_F(MainWindowScreens, MonthOverviewNeverLeavesATransactionOpen) {
    test::TempDatabase db;
    Session &session = db.session();
    // No transaction is open beforehand, so the check after refresh tests refresh alone.
    if (session.inTransaction())
        session.commit();
    MonthOverviewPanel panel;
    // The title's MAI/2024 is derived from the competence "202405".
    panel.refresh(session, QStringLiteral("202405"), QDate(2024, 6, 3));
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("Overview_Title"))->text(),
              QStringLiteral("Produção da competência MAI/2024"));
    EXPECT_FALSE(session.inTransaction());

    // Work a screen left pending is committed with the read, as the next
    // commit anywhere would have: the idle workstation holds nothing.
    session.run(QStringLiteral("UPDATE S_CTR SET CTR_NOME = 'PENDENTE'"));
    panel.refresh(session, QStringLiteral("202405"), QDate(2024, 6, 3));
    EXPECT_FALSE(session.inTransaction());
    // A second connection sees PENDENTE only because refresh committed the pending update.
    auto other = db.openAnother();
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT CTR_NOME FROM S_CTR")).toString(),
              QStringLiteral("PENDENTE"));
    // A write to the same row from the other connection does not throw, so the first connection
    // holds nothing pending on it.
    EXPECT_NO_THROW(other->run(QStringLiteral("UPDATE S_CTR SET CTR_NOME = 'LIVRE'")));
}

TEST_F(MainWindowScreens, MonthOverviewShowsItsFiguresWholeAndInBrazilianForm) {
    // Filled by hand and shown with display, with no database involved.
    MonthOverview o;
    // Ready is lines minus errors minus the fourth field: 1234567 − 1000 − 2 = 1.233.565. For the
    // individualised set, 20 − 0 − 20 = 0, and its fourth field is what shows as unjudged.
    o.consolidated = {1234567, 61729, 1000, 2};
    o.individualised = {20, 3, 0, 20};
    // Only the first and fourth flag counts are checked, under Overview_Flag_PRD_FLPA and
    // Overview_Flag_PRD_FLIDA.
    o.flagLines = {900, 0, 0, 15, 100, 0, 0, 0};
    o.stagedLines = 4500;
    o.stagedDuplicates = 12;
    o.kitVersion = QStringLiteral("KIT 05/2024");
    // Shown to the minute only: 17:45:12 on 31 May gives "31/05/2024 17:45".
    o.lastBackup = QDateTime(QDate(2024, 5, 31), QTime(17, 45, 12));
    // Each establishment has a code and two counts, drawn as one bar labelled "1.234.000 / 1.000".
    o.establishments = {{QStringLiteral("1234560"), 1234000, 1000},
                        {QStringLiteral("7654321"), 587, 0}};
    MonthOverviewPanel panel;
    panel.display(o, QStringLiteral("202405"), QDate(2024, 6, 3));
    const struct {
        const char *name, *text;
    } shown[] = {
        {"Overview_Sheets_ZEM", "61.729"},     {"Overview_Lines_ZEM", "1.234.567"},
        {"Overview_Ready_ZEM", "1.233.565"},   {"Overview_Errors_ZEM", "1.000"},
        {"Overview_Unjudged_ZEI", "20"},       {"Overview_Ready_ZEI", "0"},
        {"Overview_Lines_Total", "1.234.587"}, {"Overview_Sheets_Total", "61.732"},
        {"Overview_Flag_PRD_FLPA", "900"},     {"Overview_Flag_PRD_FLIDA", "15"},
        {"Overview_StagedLines", "4.500"},     {"Overview_StagedDuplicates", "12"},
        {"Overview_Kit", "KIT 05/2024"},       {"Overview_LastBackup", "31/05/2024 17:45"},
    };
    // figure returns a label's text by object name. Totals add both sets: 1234567 + 20 = 1.234.587
    // lines and 61729 + 3 = 61.732 sheets, with dots grouping thousands.
    for (const auto &s : shown)
        EXPECT_EQ(panel.figure(QString::fromLatin1(s.name)), QString::fromLatin1(s.text)) << s.name;
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("Overview_Title"))->text(),
              QStringLiteral("Produção da competência MAI/2024"));
    // What to do next, in one line over the figures.
    EXPECT_EQ(
        panel.nextStepText(),
        QStringLiteral("Próximo passo: Uma remessa importada aguarda a revisão das "
                       "duplicadas (4.500 linhas): Importação > Produção Duplicada ZEM/ZEI."));
    ASSERT_EQ(panel.bars()->bars().size(), 2u);
    EXPECT_EQ(EstablishmentBars::figures(panel.bars()->bars()[0]),
              QStringLiteral("1.234.000 / 1.000"));

    // The central area of the main window: 790 wide, under the menu and
    // above the status strip.
    panel.resize(790, 480);
    panel.show();
    // Lets the layout apply the new size before any width or height is read.
    QApplication::processEvents();
    for (QLabel *label : panel.findChildren<QLabel *>()) {
        // A wrapped label can fit narrower than its size hint, so only unwrapped labels must reach
        // theirs.
        if (label->wordWrap())
            continue;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
    }
    EXPECT_GE(panel.bars()->height(), panel.bars()->minimumSizeHint().height());
    EXPECT_GE(panel.bars()->width(), panel.bars()->minimumSizeHint().width());

    // An empty overview: no kit text and no backup time give worded placeholders, no production
    // gives the note, and no establishments give no bars.
    panel.display(MonthOverview{}, QStringLiteral("202405"), QDate(2024, 6, 3));
    EXPECT_EQ(panel.figure(QStringLiteral("Overview_Kit")), QStringLiteral("nenhum kit importado"));
    EXPECT_EQ(panel.figure(QStringLiteral("Overview_LastBackup")),
              QStringLiteral("nenhum backup registrado"));
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("Overview_Note"))->text(),
              QStringLiteral("Nenhuma produção armazenada."));
    EXPECT_TRUE(panel.bars()->bars().empty());
}
