#include "core/settings.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;

static QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Settings, MissingFileOrKeyReadsDefaults) {
    QTemporaryDir dir;
    Settings s(dir.path());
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
    f.write("[OUTRA]\r\nX=1\r\n[ib]\r\nbanco=\r\nSENHA=segredo\r\n");
    f.close();
    Settings s(dir.path());
    EXPECT_EQ(s.databaseFolder(), QString()); // present but empty: no default
    EXPECT_EQ(s.dbPassword(), QStringLiteral("segredo"));
    s.setDatabaseFolder(QStringLiteral("/dados/zem, filial"));
    s.setBackup(QStringLiteral("/copias"));
    EXPECT_EQ(s.databaseFolder(), QStringLiteral("/dados/zem, filial"));
    EXPECT_EQ(s.backup(), QStringLiteral("/copias"));
    const QByteArray text = readAll(ini);
    EXPECT_TRUE(text.contains("[OUTRA]\r\nX=1\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("banco=/dados/zem, filial\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("BACKUP=/copias\r\n")) << text.constData();
}
