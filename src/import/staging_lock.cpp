#include "staging_lock.h"
#include "core/schema.h"
#include "core/session.h"
#include "platform/fb/query.h"
#include <QDateTime>
#include <QSysInfo>

namespace zem {

namespace {

// A row no sheet can have: the register's organisation code is ZEM or ZEI,
// and its competence is never below the export's retention window.
// Its key, in the order of the register's hold statement.
QVariantList lockRow() {
    return {QStringLiteral("IMP"), QStringLiteral("REMESSA"), QStringLiteral("999999"),
            QStringLiteral(""),    QStringLiteral(""),        QStringLiteral("")};
}

// The context variable through which the holder's attachment names it.
const char kHolderVariable[] = "ZEM_STAGING_LOCK";

bool registerExists(fb::Database &db) {
    fb::Query q(db);
    q.setSql(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                            "WHERE RDB$RELATION_NAME = 'S_PRD_FOLHA'"));
    const bool found = q.first();
    q.close();
    return found;
}

// This workstation and its user, as the others are to read them.
QString holderName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    return (QSysInfo::machineHostName() + QLatin1Char('\t') + user).left(255);
}

void nameHolder(fb::Database &db) {
    fb::Query q(db);
    q.setSql(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', :NAME, :HOLDER) "
                            "FROM RDB$DATABASE"));
    q.bindAll({QString::fromLatin1(kHolderVariable), holderName()});
    q.first();
    q.close();
}

// " Estação: host (usuário user), desde dd/mm/aaaa hh:mm." for the
// attachment that named itself the holder, empty when the server shows
// none (the holder has not named itself yet, or belongs to another
// database user, whose attachments the server does not show).
QString holderText(fb::Database &db) {
    fb::Query q(db);
    q.setSql(QStringLiteral(
        "SELECT V.MON$VARIABLE_VALUE, CAST(A.MON$TIMESTAMP AS VARCHAR(24)) "
        "FROM MON$CONTEXT_VARIABLES V "
        "JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = V.MON$ATTACHMENT_ID "
        "WHERE V.MON$VARIABLE_NAME = :NAME AND V.MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
        "ORDER BY A.MON$TIMESTAMP"));
    q.bindAll({QString::fromLatin1(kHolderVariable)});
    QString text;
    if (q.first()) {
        const QStringList who = q.text(0).split(QLatin1Char('\t'));
        // The moment as text: "aaaa-mm-dd hh:mm:ss.ssss".
        const QDateTime since =
            QDateTime::fromString(q.text(1).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        text = QStringLiteral("\rEstação: %1 (usuário %2), desde %3.")
                   .arg(who.value(0), who.value(1),
                        since.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    }
    q.close();
    db.rollback();
    return text;
}

} // namespace

QString stagingBusyMessage() {
    return QStringLiteral("Outra estação está importando uma remessa ou gravando a revisão das "
                          "duplicadas. Aguarde o término e tente novamente.");
}

StagingLock::StagingLock(Session &session) {
    own_ = std::make_unique<fb::Database>();
    own_->setName(session.databaseName());
    own_->setCredentials(session.db().credentials());
    try {
        takeOrRefuse();
    } catch (const fb::DbError &e) {
        release();
        // A lock that cannot be reached while the session's own link is
        // gone too is the dropped link, not a fault of the lock.
        if (!e.isConnectionLost() && !session.db().ping())
            throw fb::DbError::connectionLost(e.text(), e.sqlCode(), e.gdsCode());
        throw;
    }
}

void StagingLock::takeOrRefuse() {
    own_->connect();
    if (!registerExists(*own_)) {
        // A database from before the register: nothing to lock with, and
        // its upgrade is still to come.
        own_->disconnect(false);
        own_.reset();
        return;
    }
    try {
        fb::Query q(*own_);
        q.setSql(sheetHoldStatement());
        q.bindAll(lockRow());
        q.exec();
        q.close();
    } catch (const fb::DbError &e) {
        if (!(e.isLockConflict() || e.isUniqueViolation()))
            throw;
        own_->rollback();
        held_ = false;
        refusal_ = stagingBusyMessage();
        try {
            refusal_ += holderText(*own_);
        } catch (const fb::DbError &) {
            // The holder is told when the server can tell; the refusal stands either way.
        }
        release();
        return;
    }
    // Named after the row is held, so that only a holder names itself.
    nameHolder(*own_);
}

StagingLock::~StagingLock() {
    release();
}

void StagingLock::release() {
    if (!own_)
        return;
    try {
        own_->disconnect(false); // rolls the reserved row back
    } catch (const fb::DbError &) {
        // A dead link: the handles are dropped, and the server drops the
        // row with the attachment.
    }
    own_.reset();
}

} // namespace zem
