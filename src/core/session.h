#pragma once
#include "platform/fb/database.h"
#include "platform/fb/query.h"
#include <QString>
#include <functional>
#include <memory>

namespace zem {

class Settings;

// The one database session of a program run: the connection, its default
// transaction and the named queries with their fixed roles.
class Session {
  public:
    explicit Session(const Settings &settings);
    Session(const QString &dbUser, const QString &dbPassword);
    ~Session(); // commits like Desconecta_Banco, except while an exception unwinds

    fb::Database &db() { return db_; }
    const QString &databaseName() const { return db_.name(); }

    fb::Query &query() { return *general_; }        // general statements and rule lookups
    fb::Query &consistQuery() { return *consist_; } // outer cursor of batch runs
    fb::Query &lookupQuery() { return *lookup_; }   // single-value lookups of the validators

    // Rolls back pending work, closes, and names folder + "/ZEMREG.GDB".
    void Define_Banco(const QString &folder);
    // Sets the database name as it stands (a path or host:path to the file).
    void defineFile(const QString &name);
    // True when connected; failures are silent.  A database in maintenance
    // (shut down by a restore through the server) is let go at once.
    bool Conecta_Banco();
    // Commits pending work and closes; false when closing failed.
    bool Desconecta_Banco();
    bool isConnected() const { return db_.isConnected(); }

    bool inTransaction() const { return db_.inTransaction(); }
    void startTransaction(fb::Isolation isolation = fb::Isolation::ReadCommitted) {
        db_.startTransaction(isolation);
    }
    void commit() { db_.commit(); }
    void rollback() { db_.rollback(); }
    // Runs work so that its changes stand or fall whole: in a transaction
    // started for it, or behind a savepoint when one is already open, so
    // that what was pending before (row locks, other screens' work) stays
    // pending.  When work throws, only its own changes are undone and the
    // error goes on to the caller.  Work that commits ends the savepoint.
    void atomically(const std::function<void()> &work);

    // Runs work on a short attachment of its own to the same database, out
    // of the session's transaction, and commits it.  False, with the work
    // undone, when the attachment or the work fails with a database error.
    bool
    onOwnAttachment(const std::function<void(fb::Database &)> &work,
                    fb::Database::Isolation isolation = fb::Database::Isolation::ReadCommitted);

    // Runs one statement on the general query with its parameters in order
    // of appearance, and closes the query.
    void run(const QString &sql, const QVariantList &params = {});
    // The first column of the first row of a select (a null QVariant when
    // there is no row), on the general query.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // True when the select gives at least one row (general query).
    bool exists(const QString &sql, const QVariantList &params = {});

    // Joins a folder and the database file name the way the program always does.
    static QString databaseFileName(const QString &folder);

  private:
    fb::Database db_;
    std::unique_ptr<fb::Query> general_, consist_, lookup_;
};

} // namespace zem
