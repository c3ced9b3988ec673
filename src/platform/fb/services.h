#pragma once
#include "database.h"
#include <QString>
#include <functional>

namespace fb {

// The server's services manager (backup and restore).  The service name is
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

    // Sends a service parameter block (built with the client's SPB
    // builder by the caller) and then reads the verbose lines the service
    // prints, handing each to onLine, until the service finishes.
    void start(const QByteArray &spb);
    void readOutput(const std::function<void(const QString &)> &onLine);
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

} // namespace fb
