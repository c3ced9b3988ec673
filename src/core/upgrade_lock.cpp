#include "upgrade_lock.h"
#include "platform/fb/query.h"
#include "schema.h"
#include "session.h"
#include "upgrades.h"
#include <QThread>

namespace zem {

namespace {

// A row no sheet can have (the register's organisation code is ZEM or
// ZEI), apart from the staging lock's.  Its key, in the order of the
// register's hold statement.
QVariantList lockRow() {
    return {QStringLiteral("UPG"), QStringLiteral("VERSAO"), QStringLiteral("999999"),
            QStringLiteral(""),    QStringLiteral(""),       QStringLiteral("")};
}

} // namespace

UpgradeLock::UpgradeLock(Session &session) : session_(session) {}

UpgradeLock::~UpgradeLock() {
    if (!own_)
        return;
    try {
        own_->disconnect(false); // rolls the reserved row back
    } catch (const fb::DbError &) {
        own_->forceClose();
    }
}

bool UpgradeLock::tryTake() {
    if (own_)
        return true;
    auto own = std::make_unique<fb::Database>();
    own->setName(session_.databaseName());
    own->setCredentials(session_.db().credentials());
    own->connect();
    try {
        fb::Query q(*own);
        q.setSql(sheetHoldStatement());
        q.bindAll(lockRow());
        q.exec();
        q.close();
    } catch (const fb::DbError &e) {
        try {
            own->disconnect(false);
        } catch (const fb::DbError &) {
            own->forceClose();
        }
        if (e.isLockConflict() || e.isUniqueViolation())
            return false;
        throw;
    }
    own_ = std::move(own);
    return true;
}

void ensureSheetRegister(Session &session) {
    constexpr int kAttempts = 3;
    constexpr int kPauseMs = 200;
    for (int attempt = 1;; ++attempt) {
        if (tableExists(session, QStringLiteral("S_PRD_FOLHA")))
            return;
        try {
            for (const QString &statement : sheetRegisterDdl())
                session.run(statement);
            session.commit();
            return;
        } catch (const fb::DbError &) {
            // Another workstation creating it at the same moment: its
            // table is found on the next round once committed.
            session.rollback();
            if (tableExists(session, QStringLiteral("S_PRD_FOLHA")))
                return;
            if (attempt == kAttempts)
                throw;
        }
        QThread::msleep(kPauseMs);
    }
}

} // namespace zem
