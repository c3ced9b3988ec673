#include "client.h"
#include <QByteArray>
#include <QString>
#include <clocale>
#include <cstring>
#include <ibase.h>
#include <iberror.h>
#include <langinfo.h>
#include <vector>

namespace fb {

bool DbError::isLockConflict() const {
    return gdsCode_ == isc_lock_conflict || gdsCode_ == isc_deadlock ||
           gdsCode_ == isc_update_conflict || text().contains(QStringLiteral("lock conflict"));
}

bool DbError::isUniqueViolation() const {
    return gdsCode_ == isc_unique_key_violation || gdsCode_ == isc_no_dup;
}

bool DbError::isConnectionLost() const {
    if (lost_)
        return true;
    // An error made with its code alone (not read from a status vector).
    switch (gdsCode_) {
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_conn_lost:
    case isc_lost_db_connection:
    case isc_att_shutdown:
        return true;
    default:
        return false;
    }
}

DbError DbError::connectionLost(const QString &serverText, int sqlCode, long gdsCode) {
    const QString detail = codes(sqlCode, gdsCode);
    return DbError(connectionLostText(), detail.isEmpty() ? serverText : detail + u' ' + serverText,
                   sqlCode, gdsCode);
}

QString DbError::connectionLostText() {
    return QStringLiteral(
        "A conexão com o servidor foi perdida! Verifique a rede e repita a operação.");
}

QString DbError::codes(int sqlCode, long gdsCode) {
    if (sqlCode == 0 && gdsCode == 0)
        return {};
    return QStringLiteral("SQLCODE %1, GDS %2").arg(sqlCode).arg(gdsCode);
}

namespace client {

namespace {
// A status that says the connection itself failed while in use: a read or
// write on it, or the server ending the attachment.  A network error while
// connecting (host unknown, refused) is not a lost connection.
bool connectionLost(const intptr_t *v) {
    bool network = false, connecting = false, lost = false;
    for (const intptr_t *p = v; p && *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        const intptr_t value = *p++;
        if (kind == isc_arg_cstring) // length, then the text
            ++p;
        if (kind != isc_arg_gds)
            continue;
        switch (value) {
        case isc_network_error:
            network = true;
            break;
        case isc_net_connect_err:
        case isc_net_connect_listen_err:
        case isc_net_lookup_err:
            connecting = true;
            break;
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_conn_lost:
        case isc_lost_db_connection:
        case isc_att_shutdown:
            lost = true;
            break;
        default:
            break;
        }
    }
    return lost || (network && !connecting);
}

// Database file names cross as UTF-8 bytes, the way Qt encodes every file
// name.  The client library converts a name from the character set of the
// locale, so in a process whose locale is not UTF-8 (the C locale of a
// cron job, or of a program that never set one) an accented folder would
// be refused or mangled: such a process gets UTF-8 character types.
bool utf8CharacterTypes() {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    return true;
}
} // namespace

Firebird::IMaster *master() {
    static const bool utf8 = utf8CharacterTypes();
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    (void)utf8;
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
    if (connectionLost(v))
        return DbError::connectionLost(text, sqlcode, gds);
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
