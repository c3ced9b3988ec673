#pragma once
#include "db_error.h"
#include <QString>
#include <set>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace fb {

class Query;

struct Credentials {
    QString user;
    QString password;
};

// How a transaction sees the work of others: each statement what is
// committed at its moment, or the whole transaction what was committed when
// it began (a record another transaction changed since then cannot be
// changed by it: the attempt fails with an update conflict).
enum class Isolation { ReadCommitted, Snapshot };

// One attachment and its one transaction at a time (by default read
// committed, record versions, no wait).  The transaction starts implicitly
// with the first statement that needs it and ends with commit() or
// rollback().
class Database {
  public:
    using Isolation = fb::Isolation;

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The name as passed to the client library: a plain path (embedded
    // engine) or "host:path" (a Firebird server).
    void setName(const QString &name) { name_ = name; }
    const QString &name() const { return name_; }
    void setCredentials(const Credentials &c) { credentials_ = c; }
    const Credentials &credentials() const { return credentials_; }
    // Per-connection client configuration ("Providers = Remote" for a
    // workstation without the embedded engine, for example).
    void setClientConfig(const QString &config) { clientConfig_ = config; }

    // Seconds an attachment through a server may stay silent before the
    // server probes the workstation (DummyPacketInterval), so that a dead
    // workstation's attachment, and the rows it holds, end within minutes.
    static constexpr int kKeepAliveSeconds = 60;

    void connect(); // throws DbError
    // The attachment's parameter block as connect() sends it.
    QByteArray attachParameters() const;
    bool isConnected() const { return attachment_ != nullptr; }
    bool ping();                         // false when the attachment is dead
    void disconnect(bool commitPending); // commits or rolls back pending work first
    void forceClose();                   // drops the handles without talking to the server

    // For the transactions started from now on (no wait, either way).
    void setIsolation(Isolation isolation) { isolation_ = isolation; }

    bool inTransaction() const { return transaction_ != nullptr; }
    // Counts the transactions started on this object: a mark taken inside
    // one tells later whether that transaction is still the one open.
    quint64 transactionSerial() const { return transactionSerial_; }
    Firebird::ITransaction *transaction(); // starts it (read committed) when none is open
    // Starts a transaction (no wait) when none is open: a snapshot when either
    // the call or setIsolation() asks for one, read committed otherwise.
    void startTransaction(Isolation isolation = Isolation::ReadCommitted);
    void commit();
    void rollback();

    Firebird::IAttachment *attachment() const;

    // Creates an empty database file (dialect 3, no tables) at the name.
    static void createDatabase(const QString &name, const Credentials &c, int pageSize = 8192);

    // Queries register so their statements and cursors can be released
    // before the transaction ends or the attachment goes away.
    void registerQuery(Query *q) { queries_.insert(q); }
    void unregisterQuery(Query *q) { queries_.erase(q); }
    unsigned generation() const { return generation_; }

  private:
    void closeCursors();
    void releaseStatements();

    QString name_;
    Credentials credentials_;
    QString clientConfig_;
    Firebird::IAttachment *attachment_ = nullptr;
    Firebird::ITransaction *transaction_ = nullptr;
    Isolation isolation_ = Isolation::ReadCommitted;
    std::set<Query *> queries_;
    unsigned generation_ = 0;
    quint64 transactionSerial_ = 0;
};

} // namespace fb
