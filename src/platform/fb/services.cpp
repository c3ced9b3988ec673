/*
 * Drives the engine's services manager: a ServiceManager holds at most one service attachment, and
 * each job runs as attach, start a request, read the output lines, poll until the service stops,
 * then detach. The free functions build backup, restore and properties requests through
 * serviceRequest and run backups and restores through runVerbose in that order. removeDatabase
 * attaches to the database and drops it instead of using the services. Client failures arrive as
 * FbException and are passed to client::rethrow.
 */
#include "services.h"
#include "client.h"
#include "database_name.h"
#include <QElapsedTimer>
#include <QThread>
#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace fb {

// A null svc means not attached: start and readOutput then throw, and isRunning answers false.
struct ServiceManager::Impl {
    IService *svc = nullptr;
};

ServiceManager::ServiceManager() : d(new Impl) {}

// Any exception from detach is swallowed, because an exception leaving a destructor would
// terminate the program.
ServiceManager::~ServiceManager() {
    try {
        detach();
    } catch (...) {
    }
    delete d;
}

// Detaching first lets one manager be reattached without leaking the previous service.
void ServiceManager::attach(const QString &host, const Credentials &c) {
    detach();
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    // Null until built, so the catch disposes the builder only when it exists.
    IXpbBuilder *spb = nullptr;
    try {
        spb = client::util()->getXpbBuilder(st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        spb->insertString(st, isc_spb_user_name, c.user.toLatin1().constData());
        spb->insertString(st, isc_spb_password, c.password.toLatin1().constData());
        // An empty host names the local engine's "service_mgr"; otherwise the name is
        // "host:service_mgr".
        const QByteArray name =
            (host.isEmpty() ? QStringLiteral("service_mgr") : host + QStringLiteral(":service_mgr"))
                .toLatin1();
        d->svc = client::provider()->attachServiceManager(
            st, name.constData(), spb->getBufferLength(st), spb->getBuffer(st));
        spb->dispose();
    } catch (const FbException &e) {
        if (spb)
            spb->dispose();
        // Leaves the manager unattached after a failed attach, so detach and the other calls see
        // no service.
        d->svc = nullptr;
        client::rethrow(e);
    }
}

// Once called, the manager is always unattached: if detaching fails, the handle is released
// instead and the failure is not reported.
void ServiceManager::detach() {
    if (!d->svc)
        return;
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        d->svc->detach(st);
    } catch (const FbException &) {
        d->svc->release();
    }
    d->svc = nullptr;
}

void ServiceManager::start(const QByteArray &spb) {
    if (!d->svc)
        throw DbError(QStringLiteral("Serviço não conectado"));
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        d->svc->start(st, unsigned(spb.size()),
                      reinterpret_cast<const unsigned char *>(spb.constData()));
    } catch (const FbException &e) {
        client::rethrow(e);
    }
}

// Each answer holds items of a tag, a two-byte length and that many bytes. A zero-length line
// means the output ended, and truncated or not-ready answers are queried again. Any other tag also
// ends the answer.
void ServiceManager::readOutput(const ServiceLineSink &onLine) {
    if (!d->svc)
        throw DbError(QStringLiteral("Serviço não conectado"));
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    const unsigned char request[] = {isc_info_svc_line};
    std::vector<unsigned char> buf(16384);
    try {
        for (;;) {
            d->svc->query(st, 0, nullptr, sizeof request, request, unsigned(buf.size()),
                          buf.data());
            const unsigned char *p = buf.data();
            bool finished = false;
            bool gotLine = false;
            while (p < buf.data() + buf.size() && *p != isc_info_end) {
                const unsigned char tag = *p++;
                if (tag == isc_info_svc_line) {
                    // Little-endian, e.g. bytes 0x05 0x01 give 5 + 256 = 261 bytes.
                    const unsigned len = unsigned(p[0]) | (unsigned(p[1]) << 8);
                    p += 2;
                    if (len == 0) {
                        finished = true;
                    } else {
                        gotLine = true;
                        // A null sink still drains the output, which is how callers wait for a
                        // request's errors.
                        if (onLine)
                            onLine(
                                QString::fromLatin1(reinterpret_cast<const char *>(p), int(len)));
                    }
                    p += len;
                } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready) {
                    break;
                } else {
                    finished = true;
                    break;
                }
            }
            // An answer that ended but still carried lines is queried once more; the loop leaves
            // only on an answer with no lines.
            if (finished && !gotLine)
                break;
        }
    } catch (const FbException &e) {
        client::rethrow(e);
    }
}

// Any failure of the query is rethrown, which waitUntilStopped relies on.
bool ServiceManager::isRunning() {
    if (!d->svc)
        return false;
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    const unsigned char request[] = {isc_info_svc_running};
    unsigned char buf[16] = {};
    try {
        d->svc->query(st, 0, nullptr, sizeof request, request, sizeof buf, buf);
    } catch (const FbException &e) {
        client::rethrow(e);
    }
    // The answer: the item, then a four-byte little-endian flag.
    if (buf[0] != isc_info_svc_running)
        return false;
    // The four flag bytes are OR'd, so any nonzero byte means running, whatever its position.
    return (buf[1] | buf[2] | buf[3] | buf[4]) != 0;
}

// Polls every 20 ms and returns false only when the timeout passes while the service still runs. A
// DbError from the query counts as stopped.
bool ServiceManager::waitUntilStopped(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    try {
        while (isRunning()) {
            if (t.elapsed() >= timeoutMs)
                return false;
            QThread::msleep(20);
        }
    } catch (const DbError &) {
        // A server that cannot say has nothing more to wait for here.
    }
    return true;
}

namespace {

// A request to the services: the action, the database as the engine that
// holds it names it, then the items of that action.
QByteArray serviceRequest(unsigned char action, const QString &path,
                          const std::function<void(client::Status *, IXpbBuilder *)> &items) {
    // The request is copied out of the builder before it is disposed, so the returned bytes
    // outlive it.
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    IXpbBuilder *spb = nullptr;
    try {
        spb = client::util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0);
        spb->insertTag(st, action);
        // The path is encoded in the local 8-bit encoding, as the engine that holds the file
        // expects.
        spb->insertString(st, isc_spb_dbname, path.toLocal8Bit().constData());
        items(st, spb);
        QByteArray out(reinterpret_cast<const char *>(spb->getBuffer(st)),
                       int(spb->getBufferLength(st)));
        spb->dispose();
        return out;
    } catch (const FbException &e) {
        if (spb)
            spb->dispose();
        client::rethrow(e);
    }
}

// A properties request: the database's shutdown or return to normal use.
QByteArray propertiesRequest(const QString &path,
                             const std::function<void(client::Status *, IXpbBuilder *)> &items) {
    return serviceRequest(isc_action_svc_properties, path, items);
}

// How long a change of the database's properties may take to end.
constexpr int kPropertiesTimeoutMs = 60000;

} // namespace

// Asks for single-user shutdown, with new attachments refused at once.
void ServiceManager::shutDownForMaintenance(const QString &path) {
    start(propertiesRequest(path, [](client::Status *st, IXpbBuilder *spb) {
        const unsigned char mode = isc_spb_prp_sm_single;
        spb->insertBytes(st, isc_spb_prp_shutdown_mode, &mode, 1);
        // New attachments are refused at once; the shutdown fails, rather
        // than waits or breaks them, while others are open.
        spb->insertInt(st, isc_spb_prp_attachments_shutdown, 0);
    }));
    readOutput(nullptr); // the server's refusal arrives here
    waitUntilStopped(kPropertiesTimeoutMs);
}

// Returns the database to normal mode and, like shutDownForMaintenance, drains the output and then
// waits for the service to stop.
void ServiceManager::bringOnline(const QString &path) {
    start(propertiesRequest(path, [](client::Status *st, IXpbBuilder *spb) {
        const unsigned char mode = isc_spb_prp_sm_normal;
        spb->insertBytes(st, isc_spb_prp_online_mode, &mode, 1);
    }));
    readOutput(nullptr);
    waitUntilStopped(kPropertiesTimeoutMs);
}

namespace {

// How long a backup or restore may take to stop after its output ended.
constexpr int kServiceEndTimeoutMs = 60000;

// Attaches to the services of the engine that holds databaseName, runs
// the request and reads its verbose output to the end.
void runVerbose(const QString &databaseName, const Credentials &credentials,
                const QByteArray &request, const ServiceLineSink &onLine) {
    // If any step throws, svc's destructor still detaches the service.
    ServiceManager svc;
    // Only the server part of the name picks the services manager; the path travels inside the
    // request.
    svc.attach(DatabaseName::parse(databaseName).server, credentials);
    svc.start(request);
    svc.readOutput(onLine);
    svc.waitUntilStopped(kServiceEndTimeoutMs);
    svc.detach();
}

// The items every backup and restore carries: the file, the verbose
// output and the options.
void fileItems(client::Status *st, IXpbBuilder *spb, const QString &file, int options) {
    spb->insertString(st, isc_spb_bkp_file, file.toLocal8Bit().constData());
    spb->insertTag(st, isc_spb_verbose);
    spb->insertInt(st, isc_spb_options, options);
}

} // namespace

// Options are OR'd bits, so a request with neither flag sends 0.
QByteArray backupParameters(const QString &path, const BackupRequest &request) {
    const int options = (request.ignoreLimbo ? isc_spb_bkp_ignore_limbo : 0) |
                        (request.nonTransportable ? isc_spb_bkp_non_transportable : 0);
    return serviceRequest(isc_action_svc_backup, path, [&](client::Status *st, IXpbBuilder *spb) {
        fileItems(st, spb, request.file, options);
    });
}

QByteArray restoreParameters(const QString &path, const RestoreRequest &request) {
    const int options = (request.replace ? isc_spb_res_replace : 0) |
                        (request.useAllSpace ? isc_spb_res_use_all_space : 0);
    return serviceRequest(isc_action_svc_restore, path, [&](client::Status *st, IXpbBuilder *spb) {
        fileItems(st, spb, request.file, options);
        // A zero page size or buffer count leaves the item out of the request.
        if (request.pageSize)
            spb->insertInt(st, isc_spb_res_page_size, request.pageSize);
        if (request.buffers)
            spb->insertInt(st, isc_spb_res_buffers, request.buffers);
    });
}

void runBackup(const QString &databaseName, const Credentials &credentials,
               const BackupRequest &request, const ServiceLineSink &onLine) {
    runVerbose(databaseName, credentials,
               backupParameters(DatabaseName::parse(databaseName).path, request), onLine);
}

void runRestore(const QString &databaseName, const Credentials &credentials,
                const RestoreRequest &request, const ServiceLineSink &onLine) {
    runVerbose(databaseName, credentials,
               restoreParameters(DatabaseName::parse(databaseName).path, request), onLine);
}

// Attaches with the given credentials and drops the database through that attachment.
void removeDatabase(const QString &databaseName, const Credentials &credentials) {
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = client::util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(st, isc_dpb_user_name, credentials.user.toLatin1().constData());
        dpb->insertString(st, isc_dpb_password, credentials.password.toLatin1().constData());
        const QByteArray name = databaseName.toLocal8Bit();
        IAttachment *att = client::provider()->attachDatabase(
            st, name.constData(), dpb->getBufferLength(st), dpb->getBuffer(st));
        dpb->dispose();
        // Cleared once disposed, so the catch does not dispose the builder a second time.
        dpb = nullptr;
        att->dropDatabase(st);
    } catch (const FbException &e) {
        if (dpb)
            dpb->dispose();
        client::rethrow(e);
    }
}

// Recognises the failure that readOutput raises when a shutdown is refused.
bool isShutdownRefusal(const DbError &e) {
    return e.gdsCode() == isc_shutfail;
}

} // namespace fb
