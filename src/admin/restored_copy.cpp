#include "restored_copy.h"
#include "durable_rename.h"
#include "platform/fb/database_name.h"
#include "platform/fb/query.h"
#include "platform/fb/services.h"
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

namespace {

QStringList tablesPresent(fb::Database &db) {
    fb::Query q(db);
    q.setSql(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                            "WHERE RDB$RELATION_NAME IN ('S_CTR', 'SYSUAF', 'S_PRD')"));
    q.open();
    QStringList names;
    while (q.next())
        names << q.text(0).trimmed();
    q.close();
    return names;
}

} // namespace

RestoredCopy inspectRestoredCopy(const QString &databaseName, const fb::Credentials &credentials) {
    fb::Database db;
    db.setName(databaseName);
    db.setCredentials(credentials);
    db.connect();
    RestoredCopy copy;
    const QStringList present = tablesPresent(db);
    if (present.contains(QStringLiteral("S_CTR"))) {
        fb::Query q(db);
        q.setSql(QStringLiteral("SELECT CTR_MVM, CTR_NOME FROM S_CTR"));
        if (q.first()) {
            copy.identity.competence = q.text(0).trimmed();
            copy.identity.installation = q.text(1).trimmed();
        } else {
            copy.missing << QStringLiteral("a linha de controle da tabela S_CTR");
        }
        q.close();
    } else {
        copy.missing << QStringLiteral("a tabela S_CTR");
    }
    for (const char *table : {"SYSUAF", "S_PRD"})
        if (!present.contains(QLatin1String(table)))
            copy.missing << QStringLiteral("a tabela ") + QLatin1String(table);
    db.disconnect(false);
    return copy;
}

void dropDatabase(const QString &databaseName, const fb::Credentials &credentials) {
    try {
        fb::removeDatabase(databaseName, credentials);
    } catch (const fb::DbError &) {
        const auto name = fb::DatabaseName::parse(databaseName);
        if (name.isLocal())
            QFile::remove(name.path);
    }
}

void putInPlace(const QString &copy, const QString &live) {
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw Error(Error::Kind::File, systemError(), copy);
    // The old file's owner, group and mode let a server on this machine
    // open the database as before; but a database holds patient data, and
    // other users never get at it, whatever the old file allowed.  What the
    // system refuses to change stays as the copy was made.
    struct stat old;
    if (::stat(QFile::encodeName(live).constData(), &old) == 0) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            // owner and group as created
        }
        ::fchmod(fd, old.st_mode & (S_IRWXU | S_IRWXG));
    }
    if (::fsync(fd) != 0) {
        const QString reason = systemError();
        ::close(fd);
        throw Error(Error::Kind::File, reason, copy);
    }
    ::close(fd);
    durableRename(copy, live);
}

} // namespace zem
