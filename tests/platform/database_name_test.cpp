/*
 * Checks how fb::DatabaseName::parse splits a connection string into a server part and a path, and
 * whether a parsed server names this machine. Each case table is walked in a loop, and every
 * failure streams the input string so the failing case is shown.
 */
#include "platform/fb/database_name.h"
#include <QSysInfo>

#include <gtest/gtest.h>

TEST(DatabaseName, TellsAServerFromALocalPath) {
    struct Case {
        const char *name;
        bool local;
        const char *server, *path;
    };
    // A prefix counts as a server only when it ends in a colon that no slash or backslash comes
    // before. A one-letter prefix stays a drive letter. An empty prefix or an unclosed bracket
    // leaves the whole name local, and a bracketed IPv6 address keeps its inner colons.
    const Case cases[] = {
        {"", true, "", ""},
        {"/dados/zem.fdb", true, "", "/dados/zem.fdb"},
        {"localhost:/x", false, "localhost", "/x"},
        {"host/3051:/x", false, "host/3051", "/x"},
        {"192.168.0.5:/x", false, "192.168.0.5", "/x"},
        {"host:C:\\x", false, "host", "C:\\x"},
        {"[::1]:/x", false, "[::1]", "/x"},
        {"[::1]/3051:/x", false, "[::1]/3051", "/x"},
        {"/path/with:colon", true, "", "/path/with:colon"},
        {"dir\\a:b.fdb", true, "", "dir\\a:b.fdb"},
        {"C:\\x", true, "", "C:\\x"},
        {"c:/x", true, "", "c:/x"},
        {":/x", true, "", ":/x"},
        {"/3051:/x", true, "", "/3051:/x"},
        {"[::1/x", true, "", "[::1/x"},
    };
    for (const Case &c : cases) {
        const auto n = fb::DatabaseName::parse(QString::fromUtf8(c.name));
        EXPECT_EQ(n.isLocal(), c.local) << c.name;
        EXPECT_EQ(n.server, QString::fromUtf8(c.server)) << c.name;
        EXPECT_EQ(n.path, QString::fromUtf8(c.path)) << c.name;
    }
}

// A backup is staged beside the chosen file only when the server writes
// on this machine's disk.
TEST(DatabaseName, TellsAServerOnThisMachine) {
    struct Case {
        QString name;
        bool here;
    };
    // The loopback name in any case, any 127.x.x.x address, [::1] and this host's own name all
    // count, with or without a port. A name that merely begins with 127, and a local path, do not.
    const Case cases[] = {
        {QStringLiteral("localhost:/x"), true},
        {QStringLiteral("LOCALHOST/3051:/x"), true},
        {QStringLiteral("127.0.0.1:/x"), true},
        {QStringLiteral("127.1.2.3/3050:/x"), true},
        {QStringLiteral("[::1]:/x"), true},
        {QSysInfo::machineHostName() + QStringLiteral(":/x"), true},
        {QStringLiteral("servidor:/x"), false},
        {QStringLiteral("192.168.0.5:/x"), false},
        {QStringLiteral("127.example.com:/x"), false},
        {QStringLiteral("[fd00::2]:/x"), false},
        {QStringLiteral("/dados/zem.fdb"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fb::DatabaseName::parse(c.name).serverOnThisMachine(), c.here)
            << c.name.toStdString();
}
