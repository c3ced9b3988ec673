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

// One attachment and its one default transaction (read committed, record
// versions, no wait).  The transaction starts implicitly with the first
// statement that needs it and ends with commit() or rollback().
class Database {
  public:
    // Read committed sees each row as last committed when the statement
    // meets it; a snapshot sees the whole database as it stood when the
    // transaction began, and refuses to change a row committed since.
    enum class Isolation { ReadCommitted, Snapshot };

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

    void connect(); // throws DbError
    bool isConnected() const { return attachment_ != nullptr; }
    bool ping();                         // false when the attachment is dead
    void disconnect(bool commitPending); // commits or rolls back pending work first
    void forceClose();                   // drops the handles without talking to the server

    // For the transactions started from now on (no wait, either way).
    void setIsolation(Isolation isolation) { isolation_ = isolation; }

    bool inTransaction() const { return transaction_ != nullptr; }
    Firebird::ITransaction *transaction(); // starts it when none is open
    void startTransaction();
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
};

} // namespace fb
