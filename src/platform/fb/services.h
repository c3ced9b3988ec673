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

  private:
    struct Impl;
    Impl *d;
};

} // namespace fb
