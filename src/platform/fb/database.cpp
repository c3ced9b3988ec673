#include "database.h"
#include "client.h"
#include "database_name.h"
#include "query.h"
#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace fb {

namespace {

IXpbBuilder *makeDpb(client::Status &st, const Credentials &c) {
    IXpbBuilder *dpb = client::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, c.user.toLatin1().constData());
    dpb->insertString(&st, isc_dpb_password, c.password.toLatin1().constData());
    // Texts cross the boundary as single bytes: no character set on the connection.
    dpb->insertString(&st, isc_dpb_lc_ctype, "NONE");
    return dpb;
}

} // namespace

Database::Database() = default;

// Work still pending here was never finished: the object goes because
// its scope was left early, an exception on its way (of any kind, not only
// a database error).  Committing it would make half a job durable.
Database::~Database() {
    try {
        if (isConnected())
            disconnect(false);
    } catch (...) {
        forceClose();
    }
}

IAttachment *Database::attachment() const {
    if (!attachment_)
        throw DbError(QStringLiteral("Banco de dados não conectado"));
    return attachment_;
}

void Database::connect() {
    if (attachment_)
        return;
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        const QByteArray dpb = attachParameters();
        const QByteArray path = name_.toLocal8Bit();
        attachment_ = client::provider()->attachDatabase(
            st, path.constData(), unsigned(dpb.size()),
            reinterpret_cast<const unsigned char *>(dpb.constData()));
        ++generation_;
    } catch (const FbException &e) {
        attachment_ = nullptr;
        client::rethrow(e);
    }
}

QByteArray Database::attachParameters() const {
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = makeDpb(*st, credentials_);
        QString config = clientConfig_;
        if (!DatabaseName::parse(name_).isLocal()) {
            // Rows come in packets as large as the client's buffer allows:
            // the largest buffer makes a round trip carry a few hundred rows
            // of a production scan instead of under a hundred.
            config += QStringLiteral("\nTcpRemoteBufferSize = 32767");
            // A workstation whose link died silently would otherwise keep
            // its attachment, and every row it holds locked (the staging
            // lock, a sheet), until the operating system gives up on the
            // connection, hours later.  The server probes an attachment
            // silent for this long and drops it when the probe fails.
            config += QStringLiteral("\nDummyPacketInterval = %1").arg(kKeepAliveSeconds);
            dpb->insertInt(st, isc_dpb_dummy_packet_interval, kKeepAliveSeconds);
        }
        if (!config.trimmed().isEmpty())
            dpb->insertString(st, isc_dpb_config, config.trimmed().toLatin1().constData());
        QByteArray bytes(reinterpret_cast<const char *>(dpb->getBuffer(st)),
                         int(dpb->getBufferLength(st)));
        dpb->dispose();
        return bytes;
    } catch (const FbException &e) {
        if (dpb)
            dpb->dispose();
        client::rethrow(e);
    }
}

bool Database::ping() {
    if (!attachment_)
        return false;
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        attachment_->ping(st);
        return true;
    } catch (const FbException &) {
        return false;
    }
}

void Database::forceClose() {
    releaseStatements();
    if (transaction_) {
        transaction_->release();
        transaction_ = nullptr;
    }
    if (attachment_) {
        attachment_->release();
        attachment_ = nullptr;
    }
}

void Database::disconnect(bool commitPending) {
    if (!attachment_)
        return;
    try {
        if (transaction_) {
            if (commitPending)
                commit();
            else
                rollback();
        }
        releaseStatements();
        client::OwnedStatus ownedStatus;
        client::Status *st = &ownedStatus.get();
        attachment_->detach(st);
        attachment_ = nullptr;
    } catch (const FbException &e) {
        forceClose();
        client::rethrow(e);
    } catch (...) {
        forceClose();
        throw;
    }
}

ITransaction *Database::transaction() {
    if (!transaction_)
        startTransaction();
    return transaction_;
}

void Database::startTransaction(Isolation isolation) {
    if (transaction_)
        return;
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    IXpbBuilder *tpb = nullptr;
    try {
        tpb = client::util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0);
        tpb->insertTag(st, isc_tpb_write);
        if (isolation == Isolation::Snapshot || isolation_ == Isolation::Snapshot) {
            tpb->insertTag(st, isc_tpb_concurrency);
        } else {
            tpb->insertTag(st, isc_tpb_read_committed);
            tpb->insertTag(st, isc_tpb_rec_version);
        }
        tpb->insertTag(st, isc_tpb_nowait);
        transaction_ =
            attachment()->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
        ++transactionSerial_;
        tpb->dispose();
    } catch (const FbException &e) {
        if (tpb)
            tpb->dispose();
        client::rethrow(e);
    }
}

void Database::closeCursors() {
    for (Query *q : queries_)
        q->closeCursorOnly();
}

void Database::releaseStatements() {
    for (Query *q : queries_)
        q->releaseStatement();
}

void Database::commit() {
    if (!transaction_)
        return;
    closeCursors();
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        transaction_->commit(st);
        transaction_ = nullptr;
    } catch (const FbException &e) {
        client::rethrow(e);
    }
}

void Database::rollback() {
    if (!transaction_)
        return;
    closeCursors();
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        transaction_->rollback(st);
        transaction_ = nullptr;
    } catch (const FbException &e) {
        // A rollback that fails leaves nothing usable: drop the handle.
        transaction_->release();
        transaction_ = nullptr;
        client::rethrow(e);
    }
}

void Database::createDatabase(const QString &name, const Credentials &c, int pageSize) {
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = makeDpb(*st, c);
        dpb->insertInt(st, isc_dpb_sql_dialect, 3);
        dpb->insertInt(st, isc_dpb_page_size, pageSize);
        const QByteArray path = name.toLocal8Bit();
        IAttachment *att = client::provider()->createDatabase(
            st, path.constData(), dpb->getBufferLength(st), dpb->getBuffer(st));
        dpb->dispose();
        dpb = nullptr;
        att->detach(st);
    } catch (const FbException &e) {
        if (dpb)
            dpb->dispose();
        client::rethrow(e);
    }
}

} // namespace fb
