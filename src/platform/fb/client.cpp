#include "client.h"
#include <QByteArray>
#include <QString>
#include <ibase.h>
#include <iberror.h>
#include <vector>

namespace fb {

bool DbError::isLockConflict() const {
    return gdsCode_ == isc_lock_conflict || gdsCode_ == isc_deadlock ||
           gdsCode_ == isc_update_conflict || text_.contains(QStringLiteral("lock conflict"));
}

bool DbError::isUniqueViolation() const {
    return gdsCode_ == isc_unique_key_violation || gdsCode_ == isc_no_dup;
}

namespace client {

Firebird::IMaster *master() {
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util() {
    return master()->getUtilInterface();
}

Firebird::IProvider *provider() {
    static Firebird::IProvider *p = master()->getDispatcher();
    return p;
}

DbError toError(const Firebird::IStatus *status) {
    std::vector<char> buf(4096);
    unsigned len = util()->formatStatus(buf.data(), unsigned(buf.size()),
                                        const_cast<Firebird::IStatus *>(status));
    QString text = QString::fromLatin1(buf.data(), int(std::min<size_t>(len, buf.size())));
    text = text.trimmed();
    const intptr_t *v = const_cast<Firebird::IStatus *>(status)->getErrors();
    long gds = 0;
    // Walk the vector for the most specific code: the first isc_arg_gds that
    // is not a generic wrapper.
    for (const intptr_t *p = v; p && *p != isc_arg_end;) {
        intptr_t kind = *p++;
        intptr_t value = *p++;
        if (kind == isc_arg_gds) {
            if (gds == 0)
                gds = long(value);
            if (value == isc_lock_conflict || value == isc_deadlock ||
                value == isc_update_conflict) {
                gds = long(value);
                break;
            }
        }
    }
    int sqlcode = int(isc_sqlcode(v));
    return DbError(text, sqlcode, gds);
}

void rethrow(const Firebird::FbException &e) {
    throw toError(e.getStatus());
}

OwnedStatus::OwnedStatus() : status_(master()->getStatus()), wrapper_(status_) {}
OwnedStatus::~OwnedStatus() {
    status_->dispose();
}

} // namespace client
} // namespace fb
