// What an attachment leaves behind when it ends, and what it asks of the
// server when it begins.
#include "platform/error.h"
#include "platform/fb/client.h"
#include "platform/fb/database.h"
#include "platform/fb/query.h"
#include "support/test_db.h"
#include <firebird/Interface.h>
#include <gtest/gtest.h>
#include <ibase.h>

using namespace zem;

namespace {

class DatabaseEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        db.session().run(QStringLiteral("CREATE TABLE T (N INTEGER)"));
        db.session().commit();
    }

    static void insertOn(fb::Database &on) {
        fb::Query q(on);
        q.setSql(QStringLiteral("INSERT INTO T VALUES (1)"));
        q.exec();
        q.close();
    }

    qint64 rows() {
        db.session().commit();
        return db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toLongLong();
    }

    test::TempDatabase db{test::TempDatabase::Shape::Empty};
};

} // namespace

// A scope left by an exception that is not a database error leaves the
// work it began undone.
TEST_F(DatabaseEnd, AnAttachmentLeftByAnExceptionRollsItsWorkBack) {
    try {
        fb::Database own;
        own.setName(db.file());
        own.setCredentials(db.session().db().credentials());
        own.connect();
        insertOn(own);
        throw Error(Error::Kind::File, QStringLiteral("disco cheio"));
    } catch (const Error &) {
    }
    EXPECT_EQ(rows(), 0);
}

// The session commits at a normal end, as the close does, and rolls back
// when it ends while an exception unwinds the stack.
TEST_F(DatabaseEnd, ASessionCommitsAtANormalEndOnly) {
    {
        auto other = db.openAnother();
        insertOn(other->db());
    }
    EXPECT_EQ(rows(), 1);
    try {
        auto other = db.openAnother();
        insertOn(other->db());
        throw Error(Error::Kind::File, QStringLiteral("disco cheio"));
    } catch (const Error &) {
    }
    EXPECT_EQ(rows(), 1);
}

// Through a server the attachment asks for the server's keep-alive, so
// that a workstation whose link died does not hold its locks for hours;
// the embedded engine has no link to watch.
TEST(DatabaseAttach, AServerAttachmentAsksForTheKeepAlive) {
    struct Case {
        const char *name;
        bool keepAlive;
    };
    const Case cases[] = {{"localhost:/dados/ZEMREG.GDB", true},
                          {"servidor/3051:/dados/ZEMREG.GDB", true},
                          {"/dados/ZEMREG.GDB", false}};
    for (const Case &c : cases) {
        fb::Database db;
        db.setName(QString::fromLatin1(c.name));
        const QByteArray dpb = db.attachParameters();
        fb::client::OwnedStatus owned;
        fb::client::Status *st = &owned.get();
        Firebird::IXpbBuilder *read = fb::client::util()->getXpbBuilder(
            st, Firebird::IXpbBuilder::DPB, reinterpret_cast<const unsigned char *>(dpb.data()),
            unsigned(dpb.size()));
        const bool asked = read->findFirst(st, isc_dpb_dummy_packet_interval);
        EXPECT_EQ(asked, c.keepAlive) << c.name;
        if (asked) {
            EXPECT_EQ(read->getInt(st), fb::Database::kKeepAliveSeconds) << c.name;
        }
        QString config;
        if (read->findFirst(st, isc_dpb_config))
            config = QString::fromLatin1(read->getString(st));
        EXPECT_EQ(config.contains(QStringLiteral("DummyPacketInterval = 60")), c.keepAlive)
            << c.name;
        read->dispose();
    }
}
