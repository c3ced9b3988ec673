#pragma once
#include "database.h"
#include <QString>
#include <functional>

namespace fb {

// The lines a service prints when it runs verbose, handed over one at a time.
using ServiceLineSink = std::function<void(const QString &)>;

// The server's services manager (backup, restore, maintenance).  The service name is
// "service_mgr", preceded by "host:" when the database goes through a
// server; a plain path uses the embedded engine's own services.
class ServiceManager {
  public:
    ServiceManager();
    ~ServiceManager();
    ServiceManager(const ServiceManager &) = delete;
    ServiceManager &operator=(const ServiceManager &) = delete;

    // host: empty for the embedded engine.
    void attach(const QString &host, const Credentials &c);
    void detach();

    // Sends a service parameter block (backupParameters and the like,
    // below) and then reads the verbose lines the service prints, handing
    // each to onLine, until the service finishes.
    void start(const QByteArray &spb);
    void readOutput(const ServiceLineSink &onLine);
    // Whether the service started last still runs.  Its output can end
    // before it does (a restore that gives up on a backup cut short still
    // drops what it began), and what comes next must not meet it.
    bool isRunning();
    // Waits, up to timeoutMs, for the service to stop running; true when it did.
    bool waitUntilStopped(int timeoutMs);

    // Shuts the database at path (as the server names it) down to
    // single-user maintenance: from then on the server admits one
    // attachment at a time, and only of the database's owner or the
    // server's administrator (the services' own work included).  Other
    // attachments are not broken: while any is open the server refuses
    // the shutdown (DbError) and the database stays in normal use.
    void shutDownForMaintenance(const QString &path);
    // Brings the database at path back to normal use.  Throws DbError when
    // the server refuses (a database already in normal use among others).
    void bringOnline(const QString &path);

  private:
    struct Impl;
    Impl *d;
};

// What a backup asks of the service besides the database.
struct BackupRequest {
    QString file;                  // the backup file, as the engine that writes it names it
    bool ignoreLimbo = false;      // transactions in limbo are left out
    bool nonTransportable = false; // the engine's own format, not the portable one
};

// What a restore asks of the service besides the database it makes.
struct RestoreRequest {
    QString file;             // the backup to read
    bool replace = false;     // a database of that name is replaced
    bool useAllSpace = false; // pages filled, none kept half empty for later rows
    int pageSize = 0;         // 0: the backup's own
    int buffers = 0;          // page buffers the database keeps; 0: the server's default
};

// The parameter blocks ServiceManager::start takes for a verbose backup or
// restore of the database at path (as the engine that holds it names it).
QByteArray backupParameters(const QString &path, const BackupRequest &request);
QByteArray restoreParameters(const QString &path, const RestoreRequest &request);

// A backup or restore of databaseName (a plain path or "host:path") run
// verbose by the services of the engine that holds it, every line the
// service prints handed to onLine.  Returns once the service has stopped:
// its output can end before it does (a restore given up half-way is still
// dropping the database it began), and the next service or attachment to
// that database must not race with it; past a minute the next step meets
// the server's own refusal.  Throws DbError with the server's text.
void runBackup(const QString &databaseName, const Credentials &credentials,
               const BackupRequest &request, const ServiceLineSink &onLine);
void runRestore(const QString &databaseName, const Credentials &credentials,
                const RestoreRequest &request, const ServiceLineSink &onLine);

// Removes the database databaseName (a restored copy given up) through the
// engine that holds it.  Throws DbError when the engine cannot open it or
// refuses to drop it.
void removeDatabase(const QString &databaseName, const Credentials &credentials);

// The server's refusal of ServiceManager::shutDownForMaintenance while
// other attachments are open.
bool isShutdownRefusal(const DbError &e);

} // namespace fb
