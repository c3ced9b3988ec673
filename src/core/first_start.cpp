/*
 * Readies a new user's folders, database and settings file on the first start of an installed
 * program. The steps run in order and stop at the first failure: both folders, then the database
 * copy, then the settings entry. The settings file, written last, therefore exists only once the
 * rest is in place.
 */
#include "first_start.h"
#include "database_setup.h"
#include "session.h"
#include "settings.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zem {

namespace first_start_text {
QString cannotCreateFolder(const QString &folder) {
    return QStringLiteral("Não foi possível criar a pasta ") + folder;
}
} // namespace first_start_text

namespace {

bool makeFolder(const QString &folder, const Notify &notify) {
    if (makeOwnerOnlyFolder(folder))
        return true;
    tell(notify, BoxKind::Error, first_start_text::cannotCreateFolder(folder));
    return false;
}

} // namespace

bool prepareFirstStart(Settings &settings, Session &session, const Notify &notify,
                       const Clock &clock) {
    if (settings.isPortable() || QFile::exists(settings.iniPath()))
        return true;
    const QString data = QDir::cleanPath(settings.dataFolder());
    if (!makeFolder(QFileInfo(settings.iniPath()).path(), notify) || !makeFolder(data, notify))
        return false;
    const QString database = Session::databaseFileName(data);
    if (!QFile::exists(database)) {
        if (!createDatabaseInFolder(session, settings, notify, clock, data))
            return false;
        // The new database is disconnected before its permissions are narrowed to owner read and
        // write; an existing database is left as found.
        session.Desconecta_Banco();
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    }
    try {
        settings.setDatabaseFolder(data);
    } catch (const std::exception &) {
        tell(notify, BoxKind::Error,
             QStringLiteral("Não foi possível gravar o arquivo ") + settings.iniPath());
        return false;
    }
    return true;
}

} // namespace zem
