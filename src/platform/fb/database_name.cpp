#include "database_name.h"
#include <QStringList>
#include <QSysInfo>

namespace fb {

namespace {

// Where the server part ends: the colon after "host", "host/port" or
// "[address]" (whose own colons do not count); -1 when there is none.
qsizetype serverColon(const QString &name) {
    qsizetype from = 0;
    if (name.startsWith(u'[')) {
        from = name.indexOf(u']');
        if (from < 0)
            return -1;
    }
    return name.indexOf(u':', from);
}

// A host, optionally followed by "/port": neither part empty and no
// path separator in either, so "/data/a" or "dir\x" are folders.
bool isServerPart(const QString &part) {
    if (part.size() == 1 && part.at(0).isLetter())
        return false; // a drive letter
    if (part.contains(u'\\'))
        return false;
    const qsizetype slash = part.indexOf(u'/');
    if (slash < 0)
        return !part.isEmpty();
    const QString host = part.left(slash);
    const QString port = part.mid(slash + 1);
    return !host.isEmpty() && !port.isEmpty() && !port.contains(u'/');
}

} // namespace

DatabaseName DatabaseName::parse(const QString &name) {
    const qsizetype colon = serverColon(name);
    if (colon > 0) {
        const QString part = name.left(colon);
        if (isServerPart(part))
            return {part, name.mid(colon + 1)};
    }
    return {QString(), name};
}

bool DatabaseName::serverOnThisMachine() const {
    if (isLocal())
        return false;
    QString host = server.section(u'/', 0, 0).toLower();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    const QStringList octets = host.split(u'.');
    bool numeric = octets.size() == 4;
    for (const QString &o : octets) {
        bool ok = false;
        numeric = numeric && o.toInt(&ok) >= 0 && ok && o.toInt() <= 255;
    }
    if (numeric)
        return octets.first() == QStringLiteral("127");
    return host == QStringLiteral("localhost") || host == QStringLiteral("::1") ||
           host == QSysInfo::machineHostName().toLower();
}

} // namespace fb
