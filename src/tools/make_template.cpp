// make_template FILE: writes an empty Firebird database (dialect 3, no
// tables) — the template the program copies when it creates a database.
#include "platform/fb/database.h"
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make_template FILE\n");
        return 2;
    }
    const QString path = args[1];
    if (QFile::exists(path)) {
        std::fprintf(stderr, "%s already exists\n", qPrintable(path));
        return 1;
    }
    try {
        // The embedded engine trusts the local user; the name goes into the
        // file as its owner only.
        fb::Database::createDatabase(path, {QStringLiteral("SYSDBA"), QString()});
    } catch (const fb::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        QFile::remove(path);
        return 3;
    }
    return 0;
}
