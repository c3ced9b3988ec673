#pragma once
#include <QString>

namespace fb {

// A database name split as the client reads it.  "host:path",
// "host/port:path" and "[IPv6 address]:path" go through the server named
// before the colon; anything else is a path the embedded engine opens:
// a plain path, a path with a colon in a folder name ("/data/a:b.fdb")
// and a drive letter ("C:\...").
struct DatabaseName {
    QString server; // "host", "host/3051", "[::1]"; empty for a local path
    QString path;

    bool isLocal() const { return server.isEmpty(); }
    // The server is reached on this machine (a loopback address, or this
    // machine's own name): the files it writes are this machine's files.
    // A server named otherwise is taken for another machine, even when a
    // folder of the same name happens to exist here.
    bool serverOnThisMachine() const;

    static DatabaseName parse(const QString &name);
};

} // namespace fb
