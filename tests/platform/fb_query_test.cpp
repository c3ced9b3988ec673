#include "platform/fb/sql_params.h"
#include "support/test_db.h"
#include <gtest/gtest.h>

using namespace zem;

TEST(SqlParams, NamesInOrderAndLiteralsLeftAlone) {
    const auto p = fb::parseNamedParams(QStringLiteral(
        "select ':x', \"a:b\" from t -- :c\nwhere a = :Um and b = :dois /* :z */ or c = :um"));
    EXPECT_EQ(p.names,
              (QStringList{QStringLiteral("UM"), QStringLiteral("DOIS"), QStringLiteral("UM")}));
    EXPECT_EQ(
        p.sql,
        QByteArray("select ':x', \"a:b\" from t -- :c\nwhere a = ? and b = ? /* :z */ or c = ?"));
}

TEST(SqlParams, ExecuteBlockTakesParametersOnlyInItsInputs) {
    struct Case {
        const char *sql, *positional;
        QStringList names;
    };
    const Case cases[] = {
        {"EXECUTE BLOCK (O VARCHAR(3) = :org, N INTEGER = :n) RETURNS (R VARCHAR(3)) AS "
         "BEGIN SELECT MAX(C) FROM T WHERE C = :O INTO :R; SUSPEND; END",
         "EXECUTE BLOCK (O VARCHAR(3) = ?, N INTEGER = ?) RETURNS (R VARCHAR(3)) AS "
         "BEGIN SELECT MAX(C) FROM T WHERE C = :O INTO :R; SUSPEND; END",
         {QStringLiteral("ORG"), QStringLiteral("N")}},
        {"  execute\n block returns (r integer) as begin r = 1; suspend; end",
         "  execute\n block returns (r integer) as begin r = 1; suspend; end",
         {}},
        {"select :a from t where b = (:b)",
         "select ? from t where b = (?)",
         {QStringLiteral("A"), QStringLiteral("B")}},
    };
    for (const Case &c : cases) {
        const auto p = fb::parseNamedParams(QString::fromLatin1(c.sql));
        EXPECT_EQ(p.sql, QByteArray(c.positional)) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
}

class FbQuery : public ::testing::Test {
  protected:
    test::TempDatabase db{test::TempDatabase::Shape::Empty};
    fb::Query &q() { return db.session().query(); }
    void run(const char *sql) {
        q().close();
        q().setSql(QString::fromLatin1(sql));
        q().exec();
        q().close();
    }
};

TEST_F(FbQuery, TypedValuesNullsAndLatin1RoundTrip) {
    run("create table t (c char(5), v varchar(20), d double precision, i integer, s smallint)");
    db.session().commit();
    q().setSql(QStringLiteral("insert into t values (:c, :v, :d, :i, :s)"));
    q().bindAll({QStringLiteral("ab"), QStringLiteral("São João"), 2.5, 42, QVariant()});
    q().exec();
    // The same statement, rebound: longer text than the first binding.
    q().bindAll({QStringLiteral("x"), QStringLiteral("ÇÃÕ é uma frase lon"), QVariant(), 7, 3});
    q().exec();
    // A value longer than its column is refused by the server, and the
    // statement stays usable for values that fit.
    q().bindAll({QStringLiteral("y"), QStringLiteral("texto longo demais para a coluna"),
                 QVariant(), 9, 3});
    EXPECT_THROW(q().exec(), fb::DbError);
    q().close();
    q().setSql(QStringLiteral("select c, v, d, i, s from t order by i"));
    q().open();
    ASSERT_TRUE(q().next());
    EXPECT_EQ(q().text(0), QStringLiteral("x    ")); // CHAR comes blank-padded
    EXPECT_EQ(q().text(QStringLiteral("V")), QStringLiteral("ÇÃÕ é uma frase lon"));
    EXPECT_TRUE(q().isNull(2));
    EXPECT_EQ(q().toInt(4), 3);
    ASSERT_TRUE(q().next());
    EXPECT_EQ(q().raw(1), QByteArray("S\xE3o Jo\xE3o")); // stored as Latin-1 bytes
    EXPECT_DOUBLE_EQ(q().toDouble(2), 2.5);
    EXPECT_TRUE(q().isNull(QStringLiteral("S")));
    EXPECT_FALSE(q().next());
    q().close();
}

TEST_F(FbQuery, CloseEmptiesParametersAndQuotesStayLiteral) {
    run("create table t (v varchar(20))");
    db.session().commit();
    q().setSql(QStringLiteral("insert into t values (:v)"));
    q().bind(QStringLiteral("v"), QStringLiteral("O'Brien"));
    q().exec();
    q().close();
    // After close the parameter is NULL again, not the old value.
    q().exec();
    q().close();
    q().setSql(QStringLiteral("select count(*) from t where v = :v"));
    q().bind(0, QStringLiteral("O'Brien"));
    ASSERT_TRUE(q().first());
    EXPECT_EQ(q().toInt(0), 1);
    q().close();
    q().setSql(QStringLiteral("select count(*) from t where v is null"));
    ASSERT_TRUE(q().first());
    EXPECT_EQ(q().toInt(0), 1);
    q().close();
}

TEST_F(FbQuery, ErrorsCarryTheServerText) {
    q().setSql(QStringLiteral("select * from no_such_table"));
    try {
        q().open();
        FAIL() << "expected an error";
    } catch (const fb::DbError &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.text().toStdString();
    }
}

TEST_F(FbQuery, RollbackDiscardsPendingWork) {
    run("create table t (i integer)");
    db.session().commit();
    run("insert into t values (1)");
    db.session().rollback();
    q().setSql(QStringLiteral("select count(*) from t"));
    ASSERT_TRUE(q().first());
    EXPECT_EQ(q().toInt(0), 0);
    q().close();
}

TEST_F(FbQuery, LockedRowRefusesSecondSessionAtOnce) {
    run("create table t (k integer, v varchar(5))");
    db.session().commit();
    run("insert into t values (1, 'a')");
    db.session().commit();
    q().setSql(QStringLiteral("select * from t where k = :k for update with lock"));
    q().bind(0, 1);
    q().open();
    ASSERT_TRUE(q().next());

    auto other = db.openAnother();
    fb::Query &q2 = other->query();
    q2.setSql(QStringLiteral("select * from t where k = :k for update with lock"));
    q2.bind(0, 1);
    try {
        q2.open();
        q2.next();
        FAIL() << "the second session should be refused";
    } catch (const fb::DbError &e) {
        EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
    }
    q2.close();
    other->rollback();
    // Once the first session commits, the lock is gone.
    q().close();
    db.session().commit();
    q2.bind(0, 1);
    q2.open();
    EXPECT_TRUE(q2.next());
    q2.close();
}
