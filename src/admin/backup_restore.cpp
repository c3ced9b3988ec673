#include "backup_restore.h"
#include "core/backup_stamp.h"
#include "core/session.h"
#include "core/settings.h"
#include "platform/fb/client.h"
#include "platform/fb/services.h"
#include <QFile>
#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace zem {

namespace backup_text {
QString warning() {
    return QStringLiteral(
        "Atenção : Esta mensagem NÃO É UM ERRO!, é apenas para avisa-lo que o Firebird PODE "
        "apresentar\n\rproblemas em unidades de rede e/ou unidade de diskettes\n\rpor isto "
        "utilize uma pasta em C: e em caso de uma rede multi-usuario, utilize a maquina SERVIDOR");
}
QString cancelled() {
    return QStringLiteral("Backup/restore cancelado!");
}
QString backupDone() {
    return QStringLiteral("Backup/restore Concluído com Sucesso");
}
QString restoreDone() {
    return QStringLiteral("Restauração Concluída com Sucesso");
}
QString saveCaption() {
    return QStringLiteral("Digite um nome de arquivo para backup");
}
QString saveFilter() {
    return QStringLiteral("Backup de Banco de Dados FireBird (*.GDK)|*.GDK");
}
QString openCaption() {
    return QStringLiteral("Selecine o arquivo de Backup a ser restaurado");
}
QString openFilter() {
    return QStringLiteral("Arquivo de backup (*.GDK)|*.GDK");
}
} // namespace backup_text

namespace {

// A service request: the action, the database path as the server sees it,
// the backup file, and the options of that action.
struct ServiceRequest {
    unsigned char action = 0;
    QByteArray database;
    QByteArray file;
    int options = 0;
    int pageSize = 0; // restore only
    int buffers = 0;  // restore only
};

QByteArray buildSpb(const ServiceRequest &r) {
    fb::client::OwnedStatus owned;
    fb::client::Status *st = &owned.get();
    IXpbBuilder *spb = nullptr;
    try {
        spb = fb::client::util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0);
        spb->insertTag(st, r.action);
        spb->insertString(st, isc_spb_dbname, r.database.constData());
        spb->insertString(st, isc_spb_bkp_file, r.file.constData());
        spb->insertTag(st, isc_spb_verbose);
        spb->insertInt(st, isc_spb_options, r.options);
        if (r.pageSize)
            spb->insertInt(st, isc_spb_res_page_size, r.pageSize);
        if (r.buffers)
            spb->insertInt(st, isc_spb_res_buffers, r.buffers);
        QByteArray out(reinterpret_cast<const char *>(spb->getBuffer(st)),
                       int(spb->getBufferLength(st)));
        spb->dispose();
        return out;
    } catch (const FbException &e) {
        if (spb)
            spb->dispose();
        fb::client::rethrow(e);
    }
}

// Attaches to the service manager of the engine that holds the database
// (the embedded one for a plain path, "host:service_mgr" otherwise), runs
// the request and reads its verbose output to the end.
void runService(const QString &databaseName, const fb::Credentials &credentials,
                ServiceRequest request, const ServiceLineSink &onLine) {
    QString host, path;
    fb::ServiceManager::splitName(databaseName, &host, &path);
    request.database = path.toLocal8Bit();
    fb::ServiceManager svc;
    svc.attach(host, credentials);
    svc.start(buildSpb(request));
    svc.readOutput(onLine);
    svc.detach();
}

ServiceRequest restoreRequest(const QString &gdkFile) {
    ServiceRequest r;
    r.action = isc_action_svc_restore;
    r.file = gdkFile.toLocal8Bit();
    r.options = isc_spb_res_replace | isc_spb_res_use_all_space;
    r.pageSize = 4096;
    r.buffers = 3000;
    return r;
}

// Runs a restore into databaseName.  A backup file that ends early makes
// the restore stop half-way without any error from the service (it asks
// for the next volume and gives up), so a restore counts as complete only
// when its verbose output reached the closing line.
bool restoreInto(const QString &databaseName, const fb::Credentials &credentials,
                 const QString &gdkFile, const ServiceLineSink &onLine, QString *error) {
    static const QString kClosingLine = QStringLiteral("gbak:finishing, closing, and going home");
    bool closed = false;
    try {
        runService(databaseName, credentials, restoreRequest(gdkFile), [&](const QString &line) {
            closed = closed || line.contains(kClosingLine);
            if (onLine)
                onLine(line);
        });
    } catch (const fb::DbError &e) {
        *error = e.text();
        return false;
    }
    if (!closed)
        *error = QStringLiteral(
            "Arquivo de backup incompleto ou danificado: a restauração não terminou.");
    return closed;
}

// Removes a trial database: through the engine (a failed restore leaves
// it in single-user maintenance, which still admits this attachment), or
// as a plain file when the engine cannot open it and it is local.
void dropDatabase(const QString &databaseName, const fb::Credentials &credentials) {
    fb::client::OwnedStatus owned;
    fb::client::Status *st = &owned.get();
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = fb::client::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(st, isc_dpb_user_name, credentials.user.toLatin1().constData());
        dpb->insertString(st, isc_dpb_password, credentials.password.toLatin1().constData());
        const QByteArray name = databaseName.toLocal8Bit();
        IAttachment *att = fb::client::provider()->attachDatabase(
            st, name.constData(), dpb->getBufferLength(st), dpb->getBuffer(st));
        dpb->dispose();
        dpb = nullptr;
        att->dropDatabase(st);
    } catch (const FbException &) {
        if (dpb)
            dpb->dispose();
        QString host, path;
        fb::ServiceManager::splitName(databaseName, &host, &path);
        if (host.isEmpty())
            QFile::remove(path);
    }
}

} // namespace

bool backupOffered(Session &session) {
    return session.exists(QStringLiteral("SELECT PRD_UID FROM S_PRD \nGROUP BY PRD_UID"));
}

bool backupDatabase(Session &session, const QString &gdkFile, ServiceLineSink onLine,
                    QString *error) {
    ServiceRequest r;
    r.action = isc_action_svc_backup;
    r.file = gdkFile.toLocal8Bit();
    r.options = isc_spb_bkp_ignore_limbo | isc_spb_bkp_non_transportable;
    try {
        runService(session.databaseName(), session.db().credentials(), r, onLine);
        // Shown on the main window's month overview; a moment that cannot
        // be written does not make the completed backup fail.
        recordLastBackup(session, QDateTime::currentDateTime());
        return true;
    } catch (const fb::DbError &e) {
        if (error)
            *error = e.text();
        return false;
    }
}

bool restoreDatabase(Session &session, const QString &gdkFile, ServiceLineSink onLine,
                     QString *error) {
    const QString name = session.databaseName();
    const fb::Credentials credentials = session.db().credentials();
    QString failure;
    // First a trial restore beside the database: a damaged or truncated
    // backup file is found out there, before the database is replaced.
    const QString trial = name + QStringLiteral(".restauracao");
    const bool usable = restoreInto(trial, credentials, gdkFile, onLine, &failure);
    dropDatabase(trial, credentials);
    if (!usable) {
        if (error)
            *error = failure;
        return false;
    }

    const bool wasConnected = session.isConnected();
    bool ok = true;
    if (wasConnected && !session.Desconecta_Banco()) {
        // Closing refused (pending work could not be committed): replacing
        // the file under that work would lose it, so stop here.
        failure =
            QStringLiteral("Não foi possível desconectar o banco de dados antes da restauração.");
        ok = false;
    } else {
        ok = restoreInto(name, credentials, gdkFile, onLine, &failure);
    }
    // The program goes on with the database as the server left it.
    if (wasConnected && !session.Conecta_Banco()) {
        if (ok)
            failure =
                QStringLiteral("Não foi possível reconectar o banco de dados após a restauração.");
        ok = false;
    }
    if (!ok && error)
        *error = failure;
    return ok;
}

void rememberBackupFolder(Settings &settings) {
    settings.setBackup(settings.backup());
}

} // namespace zem
