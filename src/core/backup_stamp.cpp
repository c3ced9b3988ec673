/*
 * Stores and reads the last backup moment as fourteen-digit text in S_CTR.CTR_DTBKP, year first
 * down to seconds, using one format in both directions so a written stamp reads back.
 */
#include "backup_stamp.h"
#include "session.h"
#include "upgrades.h"

namespace zem {

namespace {
const QString kFormat = QStringLiteral("yyyyMMddHHmmss");
}

QString backupStampText(const QDateTime &when) {
    return when.toString(kFormat);
}

QDateTime backupStampFromText(const QString &text) {
    return QDateTime::fromString(text.trimmed(), kFormat);
}

bool recordLastBackup(Session &session, const QDateTime &when) {
    // Without the column nothing is attempted and false comes back; otherwise the result is
    // whatever onOwnAttachment reports.
    if (!columnExists(session, QStringLiteral("S_CTR"), QStringLiteral("CTR_DTBKP")))
        return false;
    return session.onOwnAttachment([&](fb::Database &own) {
        fb::Query q(own);
        q.setSql(QStringLiteral("UPDATE S_CTR SET CTR_DTBKP = :DTBKP"));
        q.bind(0, backupStampText(when));
        q.exec();
        q.close();
    });
}

QDateTime lastBackup(Session &session) {
    if (!columnExists(session, QStringLiteral("S_CTR"), QStringLiteral("CTR_DTBKP")))
        return {};
    const QVariant v = session.scalar(QStringLiteral("SELECT CTR_DTBKP FROM S_CTR"));
    // A NULL column or text that does not parse gives an invalid moment.
    return v.isValid() && !v.isNull() ? backupStampFromText(v.toString()) : QDateTime();
}

} // namespace zem
