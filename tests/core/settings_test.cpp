/*
 * Checks how Settings reads and writes ZEMREG.ini and how locatePlaces chooses where that file and
 * the data live. Files are written straight into temporary folders, read through Settings and,
 * where a write happens, checked byte by byte. The tests cover defaults for a missing file or key,
 * every line-end form, section and key names in any case, and other sections kept on write. They
 * also cover UTF-8 or Latin-1 input written back as UTF-8, portable versus per-user folders with
 * their permissions, and an accented database folder that still connects through
 * connectFromSettings.
 */
#include "core/database_setup.h"
#include "core/session.h"
#include "core/settings.h"
#include "support/file_mode.h"
#include "support/qt_printers.h"
#include "support/test_db.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
static QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

static void writeFile(const QString &path, const QByteArray &bytes) {
    // Missing parent folders are created first; a failing ASSERT here returns only from this
    // helper, not from the calling test.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(Settings, MissingFileOrKeyReadsDefaults) {
    QTemporaryDir dir;
    Settings s(dir.path());
    // Without ZEMREG.ini, both the database folder and the backup folder default to the settings
    // folder with a trailing slash.
    EXPECT_EQ(s.databaseFolder(), dir.path() + u'/');
    EXPECT_EQ(s.backup(), dir.path() + u'/');
    EXPECT_EQ(s.dbUser(), QStringLiteral("sysdba"));
    EXPECT_EQ(s.dbPassword(), QString::fromLatin1(Settings::defaultDbPassword()));
    EXPECT_EQ(s.initialPassword(), QStringLiteral("Z"));
}

TEST(Settings, EveryFormOfLineEndIsRead) {
    QTemporaryDir dir;
    for (const char *end : {"\r\n", "\n", "\r"}) {
        QFile f(dir.path() + QStringLiteral("/ZEMREG.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // BANCO in section OUTRA must not be taken for the IB key, and the last line has no line
        // end at all.
        f.write(QByteArray("[OUTRA]") + end + "BANCO=outra" + end + "[IB]" + end + "BANCO=/dados" +
                end + "SENHA=x");
        f.close();
        Settings s(dir.path());
        EXPECT_EQ(s.databaseFolder(), QStringLiteral("/dados")) << end;
        EXPECT_EQ(s.dbPassword(), QStringLiteral("x")) << end;
    }
}

TEST(Settings, WritesKeepOtherSectionsAndAnEmptyBancoStaysEmpty) {
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/ZEMREG.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Lower-case [ib] and banco are still found, so names match regardless of case.
    f.write("[OUTRA]\r\nX=1\r\n[ib]\r\nbanco=\r\nSENHA=segredo\r\n");
    f.close();
    Settings s(dir.path());
    EXPECT_EQ(s.databaseFolder(), QString()); // present but empty: no default
    EXPECT_EQ(s.dbPassword(), QStringLiteral("segredo"));
    // A comma in the value is kept as written, not split.
    s.setDatabaseFolder(QStringLiteral("/dados/zem, filial"));
    s.setBackup(QStringLiteral("/copias"));
    EXPECT_EQ(s.databaseFolder(), QStringLiteral("/dados/zem, filial"));
    EXPECT_EQ(s.backup(), QStringLiteral("/copias"));
    const QByteArray text = readAll(ini);
    EXPECT_TRUE(text.contains("[OUTRA]\r\nX=1\r\n")) << text.constData();
    // The existing key keeps its lower-case spelling when rewritten, while a new key is added
    // upper-case and ended with CRLF.
    EXPECT_TRUE(text.contains("banco=/dados/zem, filial\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("BACKUP=/copias\r\n")) << text.constData();
}

// Where the program finds ZEMREG.ini and keeps its data, and whether the
// settings can be written there.  R is a temporary root standing for "/".
TEST(Settings, PlacesFollowThePortableFolderOrTheUsersFolders) {
    QTemporaryDir root;
    const QString r = root.path();
    writeFile(r + QStringLiteral("/portable/ZEMREG.ini"), "[IB]\r\n");
    // ZEMREG.NEW beside the program marks a build folder, which then serves as the share folder.
    writeFile(r + QStringLiteral("/build/bin/ZEMREG.NEW"), "template");
    // A plain file where a folder is expected leaves the last case unable to create its
    // configuration folder.
    writeFile(r + QStringLiteral("/a-file"), "not a folder");
    QDir().mkpath(r + QStringLiteral("/usr/bin"));
    struct Case {
        const char *name;
        const char *program;
        std::vector<std::pair<const char *, const char *>> env; // absolute values under R
        const char *ini, *data, *share;                         // under R
        bool portable, writable;
    } cases[] = {
        {"portable folder",
         "/portable",
         {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}, {"HOME", "/home/ana"}},
         "/portable/ZEMREG.ini",
         "/portable/",
         "/portable/",
         true,
         true},
        {"XDG variables set",
         "/usr/bin",
         {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}, {"HOME", "/home/ana"}},
         "/cfg/zemreg/ZEMREG.ini",
         "/data/zemreg/",
         "/usr/share/zemreg/",
         false,
         true},
        {"XDG variables unset",
         "/usr/bin",
         {{"HOME", "/home/ana"}},
         "/home/ana/.config/zemreg/ZEMREG.ini",
         "/home/ana/.local/share/zemreg/",
         "/usr/share/zemreg/",
         false,
         true},
        {"relative XDG values are ignored",
         "/usr/bin",
         {{"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "data"}, {"HOME", "/home/bia"}},
         "/home/bia/.config/zemreg/ZEMREG.ini",
         "/home/bia/.local/share/zemreg/",
         "/usr/share/zemreg/",
         false,
         true},
        {"build folder with the template",
         "/build/bin",
         {{"HOME", "/home/caio"}},
         "/home/caio/.config/zemreg/ZEMREG.ini",
         "/home/caio/.local/share/zemreg/",
         "/build/bin/",
         false,
         true},
        {"unwritable configuration folder",
         "/usr/bin",
         {{"XDG_CONFIG_HOME", "/a-file/cfg"}, {"XDG_DATA_HOME", "/a-file/data"}},
         "/a-file/cfg/zemreg/ZEMREG.ini",
         "/a-file/data/zemreg/",
         "/usr/share/zemreg/",
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A default QProcessEnvironment starts empty, so variables a case leaves out are absent,
        // not inherited from the test run.
        QProcessEnvironment env;
        for (const auto &[name, value] : c.env)
            env.insert(QString::fromLatin1(name),
                       (value[0] == '/' ? r : QString()) + QString::fromLatin1(value));
        const Places places = locatePlaces(r + QString::fromLatin1(c.program), env);
        EXPECT_EQ(places.iniPath, r + QString::fromLatin1(c.ini));
        EXPECT_EQ(places.dataFolder, r + QString::fromLatin1(c.data));
        EXPECT_EQ(places.shareFolder, r + QString::fromLatin1(c.share));
        EXPECT_EQ(places.portable, c.portable);

        Settings settings(places);
        // With no keys in the file, the database and backup folders both default to the data
        // folder.
        EXPECT_EQ(settings.databaseFolder(), places.dataFolder);
        EXPECT_EQ(settings.backup(), places.dataFolder);
        bool written = true;
        // A configuration folder that cannot be made turns setBackup into a std::runtime_error and
        // leaves the old value in place.
        try {
            settings.setBackup(QStringLiteral("/copias"));
        } catch (const std::runtime_error &) {
            written = false;
        }
        EXPECT_EQ(written, c.writable);
        EXPECT_EQ(settings.backup(), c.writable ? QStringLiteral("/copias") : places.dataFolder);
        // Portable cases are skipped because the test itself made that folder and file.
        if (c.writable && !c.portable) {
            // A folder and file the program made are its user's alone.
            EXPECT_EQ(test::modeOf(places.iniPath), 0600);
            EXPECT_EQ(test::modeOf(QFileInfo(places.iniPath).path()), 0700);
        }
    }
}

// Paths with accents survive the settings file whichever way it was saved.
TEST(Settings, TheFileIsReadAsUtf8OrElseLatin1AndWrittenAsUtf8) {
    const QString accented = QStringLiteral("/dados/Produção São João");
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", "[IB]\r\nBANCO=" + accented.toUtf8() + "\r\n"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[IB]\r\nBANCO=" + accented.toUtf8() + "\r\n"},
        {"Latin-1", "[IB]\r\nBANCO=" + accented.toLatin1() + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString ini = dir.path() + QStringLiteral("/ZEMREG.ini");
        writeFile(ini, c.bytes);
        Settings s(dir.path());
        EXPECT_EQ(s.databaseFolder(), accented);
        // Writing any key rewrites the whole file as UTF-8: no byte-order mark is written back and
        // ó becomes the two bytes C3 B3.
        s.setBackup(QStringLiteral("/cópias"));
        EXPECT_EQ(readAll(ini),
                  "[IB]\r\nBANCO=" + accented.toUtf8() + "\r\nBACKUP=/c\xC3\xB3pias\r\n");
        // A fresh Settings must read the rewritten file back to the same accented path.
        EXPECT_EQ(Settings(dir.path()).databaseFolder(), accented);
    }
}

TEST(Settings, AnAccentedDatabaseFolderReachesTheDatabase) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Produção");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The database file is made once; each pass rewrites only the settings file.
    test::createEmptyDatabase(Session::databaseFileName(folder));
    // The folder is written once as UTF-8 bytes and once as Latin-1, and both forms must connect
    // to the same file.
    for (const QByteArray &banco : {folder.toUtf8(), folder.toLatin1()}) {
        writeFile(dir.path() + QStringLiteral("/ZEMREG.ini"), "[IB]\r\nBANCO=" + banco + "\r\n");
        Settings settings(dir.path());
        Session session(settings);
        EXPECT_TRUE(connectFromSettings(session, settings)) << banco.constData();
        EXPECT_EQ(session.databaseName(), Session::databaseFileName(folder));
        session.Desconecta_Banco();
    }
}
