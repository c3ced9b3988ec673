#include "database_setup.h"
#include "clock.h"
#include "prompter.h"
#include "schema.h"
#include "session.h"
#include "settings.h"
#include <QFile>

namespace zem {

bool connectFromSettings(Session &s, const Settings &settings) {
    const QString folder = settings.banco();
    if (folder.isEmpty())
        return false;
    try {
        s.defineBanco(folder);
        if (s.conectaBanco())
            return true;
        s.defineBanco(QStringLiteral("localhost:") + folder);
        return s.conectaBanco();
    } catch (...) {
        return false;
    }
}

bool connectToFolder(Session &s, Settings &settings, Prompter &p, const QString &folder) {
    try {
        settings.setBanco(folder);
    } catch (const std::exception &) {
        p.error(QStringLiteral("Não foi possível gravar o arquivo ") + settings.iniPath());
    }
    s.defineBanco(folder);
    if (s.conectaBanco()) {
        p.info(QStringLiteral("Conexão correta!"));
        return true;
    }
    s.defineBanco(QStringLiteral("Localhost:") + folder);
    if (s.conectaBanco()) {
        p.info(QStringLiteral("Conexão correta"));
        return true;
    }
    p.error(QStringLiteral(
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

bool createDatabaseInFolder(Session &s, const Settings &settings, Prompter &p, const Clock &clock,
                            const QString &folder) {
    const QString target = Session::databaseFileName(folder);
    const QString templ = settings.programFolder() + QStringLiteral("ZEMREG.NEW");
    if (QFile::exists(target)) {
        p.error(setup_text::alreadyExists(QStringLiteral("ZEMREG.GDB")));
        return false;
    }
    if (!QFile::exists(templ)) {
        p.error(QStringLiteral("Arquivo ") + templ + QStringLiteral(" não encontrado!"));
        return false;
    }
    if (!QFile::copy(templ, target)) {
        QFile::remove(target); // never leave a partial copy behind
        p.error(QStringLiteral("Erro ao copiar o Arquivo ") + templ + QStringLiteral(" para ") +
                target);
        return false;
    }
    // The copy keeps the template's permissions; the database must be writable.
    QFile::setPermissions(target,
                          QFile::permissions(target) | QFile::WriteOwner | QFile::ReadOwner);
    s.defineBanco(folder);
    bool connected = s.conectaBanco();
    if (!connected) {
        s.defineBanco(QStringLiteral("Localhost:") + folder);
        connected = s.conectaBanco();
    }
    if (!connected) {
        p.error(setup_text::connectFailed(target));
        return false;
    }
    Cria_Banco(s, p, clock, settings.initialPassword());
    return true;
}

} // namespace zem
