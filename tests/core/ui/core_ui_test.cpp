/*
 * Drives the login splash, the database-folder dialog and the readme viewer on real widgets, and
 * checks what each shows, what it reports through its prompter and what it leaves behind. The
 * CoreScreens fixture only makes sure one QApplication exists, so every test in the process shares
 * it. Each test builds its own temporary database or folders, so the tests do not depend on their
 * order. The folder test calls the dialog's click handlers directly, including one for a disabled
 * button, to reach paths the keyboard cannot.
 */
#include "core/settings.h"
#include "core/ui/database_folder_dialog.h"
#include "core/ui/login_window.h"
#include "core/ui/readme_viewer.h"
#include "support/scripted_prompter.h"
#include "support/start_kit.h"
#include "support/test_db.h"
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <gtest/gtest.h>

using namespace zem;

// Qt Test drives the widgets; GoogleTest's assertions check them.
class CoreScreens : public ::testing::Test {
  protected:
    // QApplication keeps the argc and argv it is given for its whole life, so both are static. The
    // instance is created once, never deleted, and reused by later tests.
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
    // It starts as "." so that any value the callback stores, even a blank one, shows that the
    // callback ran.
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
    // The message area still holds "...", so nothing about the user has been reported yet.
    EXPECT_EQ(login.message(), QStringLiteral("..."));

    QTest::keyClicks(pw, QStringLiteral("abcdefg"));
    EXPECT_EQ(pw->text(), QStringLiteral("ABCDEF")); // the seventh character is refused
    QTest::keyClick(pw, Qt::Key_Return);
    // MESTRE exists in the temporary database but "ABCDEF" is not its password, so the dialog
    // reports an invalid password and stays open.
    EXPECT_EQ(login.message(), QStringLiteral("Senha Inválida"));
    EXPECT_TRUE(login.isVisible());

    login.close(); // the system's close is refused until login or Esc
    EXPECT_TRUE(login.isVisible());

    // The field is cleared first; without this, "z" would be a seventh character and would be
    // refused.
    pw->clear();
    QTest::keyClicks(pw, QStringLiteral("z"));
    QTest::keyClick(pw, Qt::Key_Return);
    // "z", upper-cased by the field to "Z", is MESTRE's password in the temporary database, so the
    // dialog is accepted and the callback receives the upper-case name.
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
    // "NINGUEM" is not in the temporary database, so Enter with a password reports an unregistered
    // user.
    EXPECT_EQ(login.message(), QStringLiteral("Usuário não cadastrado"));
    // Escape rejects the dialog and still calls the callback, with a single space instead of the
    // typed name.
    QTest::keyClick(user, Qt::Key_Escape);
    EXPECT_EQ(login.result(), QDialog::Rejected);
    EXPECT_EQ(loggedIn, QStringLiteral(" "));
}

TEST_F(CoreScreens, FolderDialogCreatesADatabaseOnceAndOkStoresTheFolder) {
    QTemporaryDir programDir, dataDir;
    test::StartKit kit(programDir.path());
    auto &[settings, session, prompter, clock] = kit;
    // The kit is built on programDir, where the dialog looks for the ZEMREG.NEW template; the new
    // database goes into dataDir.
    TDir_param dialog(session, settings, prompter, clock);
    dialog.setFolder(dataDir.path());
    auto *newButton = dialog.findChild<QPushButton *>(QStringLiteral("Novo_BitBtn"));
    EXPECT_TRUE(newButton->isEnabled());

    // With no template, the click reports the missing ZEMREG.NEW by its full path and creates
    // nothing in the data folder.
    dialog.newClicked(); // no template yet
    const QString templ = programDir.path() + QStringLiteral("/ZEMREG.NEW");
    EXPECT_EQ(prompter.messages().back(),
              QStringLiteral("Arquivo ") + templ + QStringLiteral(" não encontrado!"));
    EXPECT_FALSE(QFile::exists(dataDir.path() + QStringLiteral("/ZEMREG.GDB")));

    // Once a template exists, the same click leaves the session connected, warns with a message
    // starting "ATENÇÃO : ", lists only ZEMREG.GDB and disables the button.
    test::createEmptyDatabase(templ);
    prompter.clear();
    dialog.newClicked();
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(prompter.messages().back().left(10), QStringLiteral("ATENÇÃO : "));
    EXPECT_EQ(dialog.listedFiles(), QStringList{QStringLiteral("ZEMREG.GDB")});
    EXPECT_FALSE(newButton->isEnabled());

    prompter.clear();
    dialog.newClicked(); // forced on a folder that has one
    // Calling the handler directly gets past the disabled button, and the dialog itself refuses,
    // with the existing file as its only message.
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{QStringLiteral("Arquivo ZEMREG.GDB já existe!")});

    prompter.clear();
    // OK reports a working connection and stores the data folder in the settings.
    dialog.okClicked();
    EXPECT_EQ(prompter.messages(), std::vector<QString>{QStringLiteral("Conexão correta!")});
    EXPECT_EQ(settings.databaseFolder(), dataDir.path());
}

TEST_F(CoreScreens, ReadmeViewerShowsTheFileOrSaysItIsMissing) {
    QTemporaryDir dir;
    test::ScriptedPrompter prompter;
    {
        // The folder passed ends in a separator and the viewer appends ZEM_LEIAME.txt to it, as
        // the expected message shows.
        TFRM_LEIAME viewer(dir.path() + u'/', prompter);
        EXPECT_EQ(prompter.messages(),
                  std::vector<QString>{QStringLiteral("Arquivo ") + dir.path() +
                                       QStringLiteral("/ZEM_LEIAME.txt não encontrado")});
        // The missing file leaves the text empty. The viewer lives in its own scope, so it is
        // destroyed before the second one is built.
        EXPECT_TRUE(viewer.text().isEmpty());
    }
    QFile f(dir.path() + QStringLiteral("/ZEM_LEIAME.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is written with CRLF endings and a final line end; the viewer shows "linha
    // um\nlinha dois", with LF endings and no trailing break.
    f.write("linha um\r\nlinha dois\r\n");
    f.close();
    prompter.clear();
    TFRM_LEIAME viewer(dir.path() + u'/', prompter);
    EXPECT_TRUE(prompter.messages().empty());
    EXPECT_EQ(viewer.text(), QStringLiteral("linha um\nlinha dois"));
}
