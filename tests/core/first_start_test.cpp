/*
 * Tests first-start preparation with places found from an install tree built under a temporary
 * root. Installed lays out usr/bin, a template database ZEMREG.NEW in usr/share/zemreg and a HOME
 * under root/home. StartKit supplies the settings, session, scripted prompter and clock, which
 * each test unpacks by structured binding. The checks cover owner-only modes (0700 folders, 0600
 * files), the folder recorded in settings, the single reminder notice, a second start that does
 * nothing, an existing database being kept, a folder that cannot be made, and a program folder
 * with no install layout.
 */
#include "core/clock.h"
#include "core/database_setup.h"
#include "core/first_start.h"
#include "core/session.h"
#include "core/settings.h"
#include "support/file_mode.h"
#include "support/qt_printers.h"
#include "support/scripted_prompter.h"
#include "support/start_kit.h"
#include "support/test_db.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;

namespace {

// The exact text of the one notice a fresh first start is expected to show.
const QString kReminder =
    QStringLiteral("ATENÇÃO : Lembre-se de alterar a competência/Gestor e importar as tabelas de "
                   "procedimentos, antes de cadastrar a produção!");

// An installed program under root: executable in usr/bin, the template in
// usr/share/zemreg, the user's folders under home.
struct Installed {
    QTemporaryDir root;
    Places places;
    // locatePlaces gets the bin folder and an environment holding only HOME, so every place it
    // finds lies under the temporary root.
    Installed() {
        const QString r = root.path();
        QDir().mkpath(r + QStringLiteral("/usr/bin"));
        QDir().mkpath(r + QStringLiteral("/usr/share/zemreg"));
        test::createEmptyDatabase(r + QStringLiteral("/usr/share/zemreg/ZEMREG.NEW"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), r + QStringLiteral("/home"));
        places = locatePlaces(r + QStringLiteral("/usr/bin"), env);
    }
};

} // namespace

TEST(FirstStart, MakesOwnerOnlyFoldersADatabaseAndTheSettingsThatNameIt) {
    Installed installed;
    const Places &p = installed.places;
    test::StartKit kit(p);
    auto &[settings, session, prompter, clock] = kit;
    // Succeeds, shows only the reminder, and leaves the session disconnected.
    ASSERT_TRUE(prepareFirstStart(settings, session, prompter.notices(), clock));
    EXPECT_EQ(prompter.messages(), std::vector<QString>{kReminder});
    EXPECT_FALSE(session.isConnected());

    const QString data = QDir::cleanPath(p.dataFolder);
    // Modes are compared as octal numbers: 0700 for folders, 0600 for the database and the
    // settings file.
    EXPECT_EQ(test::modeOf(installed.root.path() + QStringLiteral("/home/.config/zemreg")), 0700);
    EXPECT_EQ(test::modeOf(data), 0700);
    EXPECT_EQ(test::modeOf(Session::databaseFileName(data)), 0600);
    EXPECT_EQ(test::modeOf(p.iniPath), 0600);
    EXPECT_EQ(settings.databaseFolder(), data);
    ASSERT_TRUE(connectFromSettings(session, settings));
    // The new database carries ctr_tab "0103", the same value the copied template gives in the
    // next test.
    EXPECT_EQ(session.scalar(QStringLiteral("select ctr_tab from s_ctr")).toString(),
              QStringLiteral("0103"));
    session.Desconecta_Banco();

    // Later starts find the settings and leave everything as it is.
    prompter.clear();
    // A second call with the same settings makes no prompter call at all.
    ASSERT_TRUE(prepareFirstStart(settings, session, prompter.notices(), clock));
    EXPECT_TRUE(prompter.calls().empty());
}

// "Novo" in the folder dialog copies the template, installed readable by
// all, into a database for its owner only.
TEST(FirstStart, ADatabaseCopiedFromTheTemplateIsForItsOwnerOnly) {
    Installed installed;
    const QString templ = installed.root.path() + QStringLiteral("/usr/share/zemreg/ZEMREG.NEW");
    // The template is set to 0644 (readable by all); the copy must still come out 0600.
    ASSERT_TRUE(QFile::setPermissions(templ, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ReadGroup | QFile::ReadOther));
    const QString folder = installed.root.path() + QStringLiteral("/escritorio");
    ASSERT_TRUE(QDir().mkpath(folder));
    test::StartKit kit(installed.places);
    auto &[settings, session, prompter, clock] = kit;
    ASSERT_TRUE(createDatabaseInFolder(session, settings, prompter.notices(), clock, folder));
    EXPECT_EQ(test::modeOf(Session::databaseFileName(folder)), 0600);
    EXPECT_EQ(session.scalar(QStringLiteral("select ctr_tab from s_ctr")).toString(),
              QStringLiteral("0103"));
}

TEST(FirstStart, ADatabaseAlreadyInTheDataFolderIsKept) {
    Installed installed;
    const QString data = QDir::cleanPath(installed.places.dataFolder);
    // A database already in the data folder is kept: no prompts, and the settings point at that
    // folder.
    ASSERT_TRUE(makeOwnerOnlyFolder(data));
    test::createEmptyDatabase(Session::databaseFileName(data));
    test::StartKit kit(installed.places);
    auto &[settings, session, prompter, clock] = kit;
    ASSERT_TRUE(prepareFirstStart(settings, session, prompter.notices(), clock));
    EXPECT_TRUE(prompter.calls().empty()); // no schema created over it
    EXPECT_EQ(settings.databaseFolder(), data);
}

TEST(FirstStart, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
    Installed installed;
    // A regular file at root/home stops the config folder from being made: the call returns false,
    // shows one message naming the folder, and writes no settings file.
    QFile blocker(installed.root.path() + QStringLiteral("/home"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the home folder should be
    blocker.close();
    test::StartKit kit(installed.places);
    auto &[settings, session, prompter, clock] = kit;
    EXPECT_FALSE(prepareFirstStart(settings, session, prompter.notices(), clock));
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>{first_start_text::cannotCreateFolder(
                  installed.root.path() + QStringLiteral("/home/.config/zemreg"))});
    EXPECT_FALSE(QFile::exists(installed.places.iniPath));
}

TEST(FirstStart, APortableProgramIsLeftAlone) {
    QTemporaryDir program;
    // StartKit built from a bare program folder rather than located places: no prompts, and the
    // folder stays empty.
    test::StartKit kit(program.path());
    auto &[settings, session, prompter, clock] = kit;
    EXPECT_TRUE(prepareFirstStart(settings, session, prompter.notices(), clock));
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(QDir(program.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
}
