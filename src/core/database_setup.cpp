/*
 * Connects the session to the database named in the settings or picked in the folder dialog, and
 * creates a new one from the shipped template. Each path calls Define_Banco and then Conecta_Banco
 * with the plain folder, and again with a localhost prefix only when the first try fails. Messages
 * go through notify; only connectFromSettings stays silent.
 */
#include "database_setup.h"
#include "clock.h"
#include "platform/files/owner_only.h"
#include "schema.h"
#include "session.h"
#include "settings.h"
#include <QFile>

namespace zem {

bool connectFromSettings(Session &s, const Settings &settings) {
    const QString folder = settings.databaseFolder();
    if (folder.isEmpty())
        return false;
    // Any exception from defining or connecting counts as a failed connection rather than reaching
    // the start-up.
    try {
        s.Define_Banco(folder);
        if (s.Conecta_Banco())
            return true;
        s.Define_Banco(QStringLiteral("localhost:") + folder);
        return s.Conecta_Banco();
    } catch (...) {
        return false;
    }
}

bool connectToFolder(Session &s, Settings &settings, const Notify &notify, const QString &folder) {
    try {
        // The folder is stored before the connection is tried, so a folder that fails to connect
        // is still written to the settings. A failed write is told, but the connection goes ahead.
        settings.setDatabaseFolder(folder);
    } catch (const std::exception &) {
        tell(notify, BoxKind::Error,
             QStringLiteral("Não foi possível gravar o arquivo ") + settings.iniPath());
    }
    s.Define_Banco(folder);
    if (s.Conecta_Banco()) {
        tell(notify, BoxKind::Information, QStringLiteral("Conexão correta!"));
        return true;
    }
    s.Define_Banco(QStringLiteral("Localhost:") + folder);
    if (s.Conecta_Banco()) {
        tell(notify, BoxKind::Information, QStringLiteral("Conexão correta"));
        return true;
    }
    tell(notify, BoxKind::Error,
         QStringLiteral(
             "ERRO ao conectar com o arquivo, tenha certeza de informar a pasta correta! veja se o "
             "Firebird esta sendo executado!"));
    return false;
}

namespace setup_text {
QString alreadyExists(const QString &file) {
    return QStringLiteral("Arquivo ") + file + QStringLiteral(" já existe!");
}
QString connectFailed(const QString &path) {
    return QStringLiteral("Erro ao conectar ao banco :") + path;
}
} // namespace setup_text

bool createDatabaseInFolder(Session &s, const Settings &settings, const Notify &notify,
                            const Clock &clock, const QString &folder) {
    const QString target = Session::databaseFileName(folder);
    const QString templ = settings.shareFolder() + QStringLiteral("ZEMREG.NEW");
    // An existing ZEMREG.GDB is never overwritten: the copy is refused before anything is touched.
    if (QFile::exists(target)) {
        tell(notify, BoxKind::Error, setup_text::alreadyExists(QStringLiteral("ZEMREG.GDB")));
        return false;
    }
    if (!QFile::exists(templ)) {
        tell(notify, BoxKind::Error,
             QStringLiteral("Arquivo ") + templ + QStringLiteral(" não encontrado!"));
        return false;
    }
    // The template is installed readable by all; the copy, which is to
    // hold patient data, is for its owner only (and writable) from the
    // moment it exists.  A partial copy is never left behind.
    try {
        copyOwnerOnly(templ, target);
    } catch (const Error &) {
        tell(notify, BoxKind::Error,
             QStringLiteral("Erro ao copiar o Arquivo ") + templ + QStringLiteral(" para ") +
                 target);
        return false;
    }
    s.Define_Banco(folder);
    bool connected = s.Conecta_Banco();
    if (!connected) {
        s.Define_Banco(QStringLiteral("Localhost:") + folder);
        connected = s.Conecta_Banco();
    }
    if (!connected) {
        tell(notify, BoxKind::Error, setup_text::connectFailed(target));
        return false;
    }
    // The outcome of Cria_Banco is not checked here; true means the copy connected and the schema
    // creation ran.
    Cria_Banco(s, notify, clock, settings.initialPassword());
    return true;
}

} // namespace zem
