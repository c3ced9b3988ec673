#include "session.h"
#include "settings.h"
#include <exception>

namespace zem {

Session::Session(const Settings &settings) : Session(settings.dbUser(), settings.dbPassword()) {}

Session::Session(const QString &dbUser, const QString &dbPassword) {
    db_.setCredentials({dbUser, dbPassword});
    general_ = std::make_unique<fb::Query>(db_);
    consist_ = std::make_unique<fb::Query>(db_);
    lookup_ = std::make_unique<fb::Query>(db_);
}

Session::~Session() {
    // A program that ends normally commits what it leaves pending, as the
    // close does; one whose session goes while an exception unwinds the
    // stack has work half done, which is rolled back.
    if (std::uncaught_exceptions() == 0) {
        Desconecta_Banco();
    } else {
        try {
            db_.disconnect(false);
        } catch (const fb::DbError &) {
            db_.forceClose();
        }
    }
    general_.reset();
    consist_.reset();
    lookup_.reset();
}

QString Session::databaseFileName(const QString &folder) {
    // Always folder + "/ZEMREG.GDB": the default folder ends with a slash,
    // so its name carries a doubled one, which paths accept.
    return folder + QStringLiteral("/ZEMREG.GDB");
}

bool Session::onOwnAttachment(const std::function<void(fb::Database &)> &work,
                              fb::Database::Isolation isolation) {
    fb::Database own;
    own.setName(databaseName());
    own.setCredentials(db_.credentials());
    own.setIsolation(isolation);
    try {
        own.connect();
        work(own);
        own.commit();
        own.disconnect(false);
        return true;
    } catch (const fb::DbError &) {
        try {
            own.disconnect(false); // undoes the half-done work
        } catch (const fb::DbError &) {
        }
        return false;
    }
}

void Session::atomically(const std::function<void()> &work) {
    const bool started = !inTransaction();
    if (started)
        startTransaction();
    else
        run(QStringLiteral("SAVEPOINT ZEM_ATOMIC"));
    try {
        work();
    } catch (...) {
        // A failure while undoing must not hide the first error; when the
        // savepoint cannot be reached, the whole transaction goes.
        try {
            if (started)
                rollback();
            else if (inTransaction())
                run(QStringLiteral("ROLLBACK TO SAVEPOINT ZEM_ATOMIC"));
        } catch (...) {
            try {
                rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

void Session::run(const QString &sql, const QVariantList &params) {
    fb::Query &q = query();
    q.close();
    q.setSql(sql);
    q.bindAll(params);
    q.exec();
    q.close();
}

QVariant Session::scalar(const QString &sql, const QVariantList &params) {
    fb::Query &q = query();
    q.close();
    q.setSql(sql);
    q.bindAll(params);
    const QVariant v = q.first() ? q.value(0) : QVariant();
    q.close();
    return v;
}

bool Session::exists(const QString &sql, const QVariantList &params) {
    fb::Query &q = query();
    q.close();
    q.setSql(sql);
    q.bindAll(params);
    const bool found = q.first();
    q.close();
    return found;
}

void Session::Define_Banco(const QString &folder) {
    defineFile(databaseFileName(folder));
}

void Session::defineFile(const QString &name) {
    try {
        if (db_.inTransaction())
            db_.rollback();
    } catch (const fb::DbError &) {
    }
    try {
        db_.disconnect(false);
    } catch (const fb::DbError &) {
        db_.forceClose();
    }
    db_.setName(name);
}

bool Session::Conecta_Banco() {
    if (db_.isConnected() && !db_.ping())
        db_.forceClose();
    try {
        db_.connect();
    } catch (const fb::DbError &) {
        return false;
    }
    // A database held in maintenance (a restore through the server
    // replacing it) admits its owner's first attachment: that would take
    // the one place the restore's own services need.  Let go at once.
    try {
        fb::Query q(db_);
        q.setSql(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"));
        const bool inMaintenance = q.first() && q.toInt(0) != 0;
        q.close();
        db_.commit();
        if (!inMaintenance)
            return true;
    } catch (const fb::DbError &) {
    }
    try {
        db_.disconnect(false);
    } catch (const fb::DbError &) {
        db_.forceClose();
    }
    return false;
}

bool Session::Desconecta_Banco() {
    try {
        db_.disconnect(true);
        return true;
    } catch (const fb::DbError &) {
        return false;
    }
}

} // namespace zem
