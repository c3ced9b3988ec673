#include "transmission/export_counters.h"

#include <cmath>

namespace zem {

void ExportCounters::add(QByteArrayView origin, QByteArrayView uid, QByteArrayView competence,
                         QByteArrayView sheet, qint64 quantity, QByteArrayView procedure) {
    // The four texts joined with a separator no stored code holds, so that
    // ("AB","C") and ("A","BC") stay apart.
    QByteArray key;
    key.reserve(uid.size() + competence.size() + origin.size() + sheet.size() + 3);
    key.append(uid)
        .append('\x01')
        .append(competence)
        .append('\x01')
        .append(origin)
        .append('\x01')
        .append(sheet);
    if (lines_ == 0 || key != bulletinKey_) {
        ++bulletins_;
        bulletinKey_ = std::move(key);
    }
    ++lines_;
    sum_ += quantity;
    sum_ += procedureAsNumber(procedure);
}

qint64 procedureAsNumber(QByteArrayView procedure) {
    bool ok = false;
    const qint64 v = procedure.toLongLong(&ok);
    return ok ? v : 0;
}

bool quantityAsInteger(double stored, qint64 *value) {
    // Beyond 2^53 a double no longer holds every integer; no quantity comes near.
    if (!std::isfinite(stored) || std::trunc(stored) != stored || std::fabs(stored) > 9.0e15)
        return false;
    *value = qint64(stored);
    return true;
}

} // namespace zem
