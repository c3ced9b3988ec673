#include "staging_lock.h"
#include "core/schema.h"
#include "core/session.h"
#include "platform/fb/query.h"
#include <QSet>

namespace zem {

namespace {

// The sessions of this program that hold the lock now.
QSet<const Session *> &holders() {
    static QSet<const Session *> sessions;
    return sessions;
}

// A row no sheet can have: the register's organisation code is ZEM or ZEI,
// and its competence is never below the export's retention window.
// Its key, in the order of the register's hold statement.
QVariantList lockRow() {
    return {QStringLiteral("IMP"), QStringLiteral("REMESSA"), QStringLiteral("999999"),
            QStringLiteral(""),    QStringLiteral(""),        QStringLiteral("")};
}

} // namespace

QString stagingBusyMessage() {
    return QStringLiteral("Outra estação está importando uma remessa ou gravando a revisão das "
                          "duplicadas. Aguarde o término e tente novamente.");
}

StagingLock::StagingLock(Session &session) : session_(session) {
    if (holders().contains(&session))
        return;
    own_ = std::make_unique<fb::Database>();
    own_->setName(session.databaseName());
    own_->setCredentials(session.db().credentials());
    try {
        own_->connect();
        fb::Query q(*own_);
        q.setSql(sheetHoldStatement());
        q.bindAll(lockRow());
        q.exec();
        q.close();
    } catch (const fb::DbError &e) {
        held_ = !(e.isLockConflict() || e.isUniqueViolation());
        own_.reset(); // never committed: the row, and the lock, go with it
        return;
    }
    holders().insert(&session);
    outer_ = true;
}

StagingLock::~StagingLock() {
    if (outer_)
        holders().remove(&session_);
    if (!own_)
        return;
    try {
        own_->disconnect(false); // rolls the reserved row back
    } catch (const fb::DbError &) {
    }
}

} // namespace zem
