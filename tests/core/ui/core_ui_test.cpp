#include "core/settings.h"
#include "core/ui/dir_param_dialog.h"
#include "core/ui/login_window.h"
#include "core/ui/main_window.h"
#include "core/ui/readme_viewer.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <gtest/gtest.h>

using namespace zem;

// Qt Test drives the widgets; GoogleTest's assertions check them.
class CoreScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "core_ui_tests";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

TEST_F(CoreScreens, LoginAcceptsUpperCasedUserAndRefusesWrongPasswords) {
    test::TempDatabase db;
    QString loggedIn = QStringLiteral(".");
    TFrmSplash login(db.session(), QStringLiteral("01.27"),
                     [&](const QString &u) { loggedIn = u; });
    login.show();
    auto *user = login.findChild<QLineEdit *>(QStringLiteral("USERNAME"));
    auto *pw = login.findChild<QLineEdit *>(QStringLiteral("PASSWORD"));
    ASSERT_TRUE(user && pw);
    QTest::keyClicks(user, QStringLiteral("mestre"));
    EXPECT_EQ(user->text(), QStringLiteral("MESTRE"));
    QTest::keyClick(user, Qt::Key_Return); // empty password: only the focus moves
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(login.message(), QStringLiteral("..."));

    QTest::keyClicks(pw, QStringLiteral("abcdefg"));
    EXPECT_EQ(pw->text(), QStringLiteral("ABCDEF")); // the seventh character is refused
    QTest::keyClick(pw, Qt::Key_Return);
    EXPECT_EQ(login.message(), QStringLiteral("Senha Inválida"));
    EXPECT_TRUE(login.isVisible());

    login.close(); // the system's close is refused until login or Esc
    EXPECT_TRUE(login.isVisible());

    pw->clear();
    QTest::keyClicks(pw, QStringLiteral("z"));
    QTest::keyClick(pw, Qt::Key_Return);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(loggedIn, QStringLiteral("MESTRE"));
}

TEST_F(CoreScreens, LoginEscapeGivesUpWithABlankUser) {
    test::TempDatabase db;
    QString loggedIn;
    TFrmSplash login(db.session(), QStringLiteral("01.27"),
                     [&](const QString &u) { loggedIn = u; });
    login.show();
    auto *user = login.findChild<QLineEdit *>(QStringLiteral("USERNAME"));
    QTest::keyClicks(user, QStringLiteral("ninguem"));
    auto *pw = login.findChild<QLineEdit *>(QStringLiteral("PASSWORD"));
    QTest::keyClicks(pw, QStringLiteral("x"));
    QTest::keyClick(pw, Qt::Key_Return);
    EXPECT_EQ(login.message(), QStringLiteral("Usuário não cadastrado"));
    QTest::keyClick(user, Qt::Key_Escape);
    EXPECT_EQ(login.result(), QDialog::Rejected);
    EXPECT_EQ(loggedIn, QStringLiteral(" "));
}

TEST_F(CoreScreens, StartupConnectsLogsInUpgradesAndAppliesRights) {
    test::TempDatabase db(test::TempDatabase::Shape::NewAt0103);
    db.session().desconectaBanco();
    QTemporaryDir programDir;
    Settings settings(programDir.path());
    settings.setBanco(db.folder());
    Session session(settings);
    test::ScriptedPrompter prompter;
    FixedClock clock(QDate(2026, 12, 16));
    TF_GAMENU window(session, settings, prompter, clock);
    bool folderDialogShown = false;
    window.showFolderDialog = [&] { folderDialogShown = true; };
    window.showLogin = [&] {
        window.state().user = QStringLiteral("MESTRE");
        return true;
    };
    ASSERT_TRUE(window.runStartup());
    EXPECT_FALSE(folderDialogShown);
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("AnoMes_Label"))->text(),
              QStringLiteral("DEZ/2026"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("Estado_Sistema_Label"))->text(),
              QStringLiteral("0105"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("Versao_Label"))->text(),
              QStringLiteral("01.27"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ZEMREG - KEP - "));
    EXPECT_EQ(prompter.messages().size(), 2u); // the success boxes of 0104 and 0105
    EXPECT_TRUE(window.entry(QStringLiteral("OPE"))->isVisible());
    EXPECT_TRUE(window.entry(QStringLiteral("OPECON"))->isEnabled());
    EXPECT_FALSE(window.entry(QStringLiteral("OPEPER"))->isEnabled());
    EXPECT_TRUE(window.entry(QStringLiteral("REL"))->isVisible());
    window.show();
    window.grab().save(QStringLiteral("/tmp/zemreg_main_window.png"));
}

TEST_F(CoreScreens, StartupEndsWhenNoDatabaseAndWhenLoginIsCancelled) {
    QTemporaryDir programDir;
    Settings settings(programDir.path());
    settings.setBanco(programDir.path() + QStringLiteral("/nada"));
    Session session(settings);
    test::ScriptedPrompter prompter;
    FixedClock clock(QDate(2026, 12, 16));
    TF_GAMENU window(session, settings, prompter, clock);
    bool loginShown = false;
    window.showFolderDialog = [] {};
    window.showLogin = [&] { return loginShown = true; };
    EXPECT_FALSE(window.runStartup());
    EXPECT_TRUE(window.startupEnded());
    EXPECT_FALSE(loginShown);

    test::TempDatabase db;
    db.session().desconectaBanco();
    settings.setBanco(db.folder());
    TF_GAMENU second(session, settings, prompter, clock);
    second.showLogin = [] { return false; };
    EXPECT_FALSE(second.runStartup());
    EXPECT_TRUE(second.startupEnded());
    EXPECT_FALSE(second.entry(QStringLiteral("PRD"))->isEnabled());
}

TEST_F(CoreScreens, FolderDialogCreatesADatabaseOnceAndOkStoresTheFolder) {
    QTemporaryDir programDir, dataDir;
    Settings settings(programDir.path());
    Session session(settings);
    test::ScriptedPrompter prompter;
    FixedClock clock(QDate(2026, 12, 16));
    TDir_param dialog(session, settings, prompter, clock);
    dialog.setFolder(dataDir.path());
    auto *novo = dialog.findChild<QPushButton *>(QStringLiteral("Novo_BitBtn"));
    EXPECT_TRUE(novo->isEnabled());

    dialog.newClicked(); // no template yet
    const QString templ = programDir.path() + QStringLiteral("/ZEMREG.NEW");
    EXPECT_EQ(prompter.messages().back(),
              QStringLiteral("Arquivo ") + templ + QStringLiteral(" não encontrado!"));
    EXPECT_FALSE(QFile::exists(dataDir.path() + QStringLiteral("/ZEMREG.GDB")));

    test::createEmptyDatabase(templ);
    prompter.clear();
    dialog.newClicked();
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(prompter.messages().back().left(10), QStringLiteral("ATENÇÃO : "));
    EXPECT_EQ(dialog.listedFiles(), QStringList{QStringLiteral("ZEMREG.GDB")});
    EXPECT_FALSE(novo->isEnabled());

    prompter.clear();
    dialog.newClicked(); // forced on a folder that has one
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{QStringLiteral("Arquivo ZEMREG.GDB já existe!")});

    prompter.clear();
    dialog.okClicked();
    EXPECT_EQ(prompter.messages(), std::vector<QString>{QStringLiteral("Conexão correta!")});
    EXPECT_EQ(settings.banco(), dataDir.path());
}

TEST_F(CoreScreens, ReadmeViewerShowsTheFileOrSaysItIsMissing) {
    QTemporaryDir dir;
    test::ScriptedPrompter prompter;
    {
        TFRM_LEIAME viewer(dir.path() + u'/', prompter);
        EXPECT_EQ(prompter.messages(),
                  std::vector<QString>{QStringLiteral("Arquivo ") + dir.path() +
                                       QStringLiteral("/ZEM_LEIAME.txt não encontrado")});
        EXPECT_TRUE(viewer.text().isEmpty());
    }
    QFile f(dir.path() + QStringLiteral("/ZEM_LEIAME.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("linha um\r\nlinha dois\r\n");
    f.close();
    prompter.clear();
    TFRM_LEIAME viewer(dir.path() + u'/', prompter);
    EXPECT_TRUE(prompter.messages().empty());
    EXPECT_EQ(viewer.text(), QStringLiteral("linha um\nlinha dois"));
}

// After its screen closes, an entry does what the menu table names: here
// every screen moves the competence to January 2025 and the schema state
// back to "0104", so the labels show whether they were refreshed and the
// messages whether the upgrades ran.
TEST_F(CoreScreens, EachEntryDoesItsAfterActionWhenItsScreenCloses) {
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        test::TempDatabase db;
        db.session().desconectaBanco();
        QTemporaryDir programDir;
        Settings settings(programDir.path());
        settings.setBanco(db.folder());
        Session session(settings);
        test::ScriptedPrompter prompter;
        FixedClock clock(QDate(2026, 12, 16));
        TF_GAMENU window(session, settings, prompter, clock);
        window.showLogin = [&] {
            window.state().user = QStringLiteral("MESTRE");
            return true;
        };
        ASSERT_TRUE(window.runStartup());
        window.show();
        auto screen = [&] {
            session.run(QStringLiteral("UPDATE S_CTR SET CTR_MVM = '202501', CTR_TAB = '0104'"));
            session.commit();
        };
        if (c.plugScreen)
            window.setScreen(QString::fromLatin1(c.entry), screen);
        // The database-folder dialog leaves the session disconnected.
        window.showFolderDialog = [&] {
            screen();
            session.desconectaBanco();
        };

        window.trigger(QString::fromLatin1(c.entry));
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("AnoMes_Label"))->text(),
                  QString::fromLatin1(c.competence));
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("Estado_Sistema_Label"))->text(),
                  QString::fromLatin1(c.schemaState));
        EXPECT_EQ(prompter.messages(), c.messages);
        EXPECT_EQ(window.isVisible(), c.open);
        EXPECT_EQ(session.isConnected(), c.open);
        EXPECT_FALSE(window.startupEnded());
    }
}
