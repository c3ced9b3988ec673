/*
 * Exercises the Firebird layer in three parts. parseNamedParams rewrites named parameters into
 * positional ones. fb::Query is tested for binding, fetching, closing, errors, rollback and row
 * locks. fb::RowBatch is checked by comparing its tables with what the same statement writes when
 * bound row by row. The FbQuery fixture gives every test its own database and reuses the session's
 * single query, so each step closes that query before setting new SQL. Call counts show how many
 * executions a batch took.
 */
#include "platform/fb/call_counts.h"
#include "platform/fb/row_batch.h"
#include "platform/fb/sql_params.h"
#include "support/test_db.h"
#include <cstring>
#include <gtest/gtest.h>

using namespace zem;

// Names come back uppercased and in order of use, with a repeated name listed once per use. Colons
// inside quoted strings, double-quoted identifiers, line comments and block comments are left in
// the SQL untouched.
TEST(SqlParams, NamesInOrderAndLiteralsLeftAlone) {
    const auto p = fb::parseNamedParams(QStringLiteral(
        "select ':x', \"a:b\" from t -- :c\nwhere a = :Um and b = :dois /* :z */ or c = :um"));
    EXPECT_EQ(p.names,
              (QStringList{QStringLiteral("UM"), QStringLiteral("DOIS"), QStringLiteral("UM")}));
    EXPECT_EQ(
        p.sql,
        QByteArray("select ':x', \"a:b\" from t -- :c\nwhere a = ? and b = ? /* :z */ or c = ?"));
}

// In EXECUTE BLOCK only the input list before RETURNS is rewritten. :O and :R in the body are the
// block's own variables and must stay, or the server would see extra placeholders. With no input
// list nothing changes, and an ordinary statement still rewrites a name inside parentheses.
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
    // Runs one statement that has no result set. It closes first so the shared query is free for
    // new SQL, and closes after so the next caller finds it idle; it does not commit.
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
    // An empty QVariant binds NULL, here for the SMALLINT column.
    q().bindAll({QStringLiteral("ab"), QStringLiteral("São João"), 2.5, 42, QVariant()});
    q().exec();
    // The same statement, rebound: longer text than the first binding.
    q().bindAll({QStringLiteral("x"), QStringLiteral("ÇÃÕ é uma frase lon"), QVariant(), 7, 3});
    q().exec();
    // A value longer than its column is refused by the server, and the
    // statement stays usable for values that fit.
    q().bindAll({QStringLiteral("y"), QStringLiteral("texto longo demais para a coluna"),
                 QVariant(), 9, 3});
    // 'texto longo demais para a coluna' has 32 characters against VARCHAR(20), so only two rows
    // reach the table.
    EXPECT_THROW(q().exec(), fb::DbError);
    q().close();
    // Ordering by i reads the row with i = 7 first and the row with i = 42 second.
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

// Checks that close resets bound values to NULL, and that a quote inside a bound value needs no
// escaping.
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
    // The table now holds O'Brien and one NULL row, so each count below is expected to be 1.
    q().setSql(QStringLiteral("select count(*) from t where v = :v"));
    // Binding position 0 sets the same parameter as the name :v.
    q().bind(0, QStringLiteral("O'Brien"));
    // first is expected to open the query and fetch its first row in one call.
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

// run does not commit, so the insert is still pending when rollback discards it, and the count
// reads 0.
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
    // The first session takes a row lock on k = 1 and keeps its cursor open, so the lock stays
    // held.
    q().setSql(QStringLiteral("select * from t where k = :k for update with lock"));
    q().bind(0, 1);
    q().open();
    ASSERT_TRUE(q().next());

    auto other = db.openAnother();
    fb::Query &q2 = other->query();
    q2.setSql(QStringLiteral("select * from t where k = :k for update with lock"));
    q2.bind(0, 1);
    // The refusal may come at open or at the first fetch, so both calls sit inside the try. It is
    // expected at once, as a lock conflict, rather than after a wait.
    try {
        q2.open();
        q2.next();
        FAIL() << "the second session should be refused";
    } catch (const fb::DbError &e) {
        EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
    }
    q2.close();
    // Rolling back the second session ends its failed transaction before it tries again.
    other->rollback();
    // Once the first session commits, the lock is gone.
    q().close();
    db.session().commit();
    // close emptied the parameters, so k must be bound again before reopening.
    q2.bind(0, 1);
    q2.open();
    EXPECT_TRUE(q2.next());
    q2.close();
}

// A batch writes what the same statement bound row by row writes: text byte
// for byte (trailing blanks, empty, Latin-1), NULLs, numbers and dates,
// across the end of a batch and across both packed parameters.
TEST_F(FbQuery, RowBatchWritesWhatRowByRowWrites) {
    // Tables a and b share one layout. a is written row by row and b by the batch, and then their
    // contents are compared.
    run("create table a (id integer, c char(5), v varchar(400), d double precision, b bigint, "
        "dt date)");
    run("create table b (id integer, c char(5), v varchar(400), d double precision, b bigint, "
        "dt date)");
    db.session().commit();
    // -9007199254740993 is the negative of 2^53 + 1, which no double can hold, so the BIGINT must
    // not pass through a double. The two id 4 rows differ only in v and in their double values.
    std::vector<QVariantList> rows = {
        {1, QStringLiteral("ab  "), QStringLiteral("São João  "), 0.1, 42, QDate(2026, 2, 28)},
        {2, QVariant(), QLatin1String(""), QVariant(), QVariant(), QVariant()},
        {3, QByteArray("\xe7\xe3o"), QByteArray("  "), 1e300, qint64(-9007199254740993LL),
         QDate(1900, 1, 1)},
        {4, QStringLiteral("x"), QStringLiteral("N"), 2.0 / 3.0, 0, QDate(2000, 12, 31)},
        {4, QStringLiteral("x"), QStringLiteral("007"), -1.5e-7, 1, QDate(2000, 12, 31)},
    };
    // Long values fill the first packed parameter and spill into the second.
    for (int i = 0; i < 150; ++i)
        rows.push_back({100 + i, QStringLiteral("%1").arg(i), QString(300, QChar(0xE9)), i * 1.1, i,
                        QDate(2026, 1, 1).addDays(i)});

    // These are the reference rows: 5 + 150 = 155 rows, with ids 1 to 4 and 100 to 249, each
    // written by binding it and executing.
    q().setSql(QStringLiteral("insert into a values (:id, :c, :v, :d, :b, :dt)"));
    for (const QVariantList &r : rows) {
        q().bindAll(r);
        q().exec();
    }
    q().close();

    // Empties b, then writes every row through a RowBatch whose fields are named and typed in SQL
    // syntax. When tryAdd refuses a row the batch is full, so the batch is run and the row must
    // then fit. A failing ASSERT here only returns from the lambda.
    const auto fill = [&](int maxRows) {
        run("delete from b");
        fb::RowBatch batch(db.session().db(),
                           QStringLiteral("insert into b values (:id, :c, :v, "
                                          ":d, :b, :dt)"),
                           {{QStringLiteral("ID"), QStringLiteral("INTEGER")},
                            {QStringLiteral("C"), QStringLiteral("CHAR(5)")},
                            {QStringLiteral("V"), QStringLiteral("VARCHAR(400)")},
                            {QStringLiteral("D"), QStringLiteral("DOUBLE PRECISION")},
                            {QStringLiteral("B"), QStringLiteral("BIGINT")},
                            {QStringLiteral("DT"), QStringLiteral("DATE")}});
        // A limit of 0 sends rows one at a time, 3 caps a batch at three rows, and 1000 is more
        // than the 155 rows.
        batch.setMaxRows(maxRows);
        for (const QVariantList &r : rows) {
            if (!batch.tryAdd(r)) {
                batch.run();
                ASSERT_TRUE(batch.tryAdd(r));
            }
        }
        // The last, partly filled batch is written only by this run.
        batch.run();
    };
    const QString select = QStringLiteral("select * from %1 order by id, v");
    for (int maxRows : {0, 3, 1000}) {
        fill(maxRows);
        const QStringList batched = test::rowsOf(db.session(), select.arg(QStringLiteral("b")));
        const QStringList single = test::rowsOf(db.session(), select.arg(QStringLiteral("a")));
        ASSERT_EQ(batched.size(), single.size()) << maxRows;
        for (int i = 0; i < single.size(); ++i)
            EXPECT_EQ(batched[i].toStdString(), single[i].toStdString()) << maxRows;
        // IS NOT DISTINCT FROM lets NULL doubles match. Since the two id 4 rows are told apart by
        // v, every row of a pairs with exactly one row of b, giving 155.
        EXPECT_EQ(test::rowsOf(db.session(),
                               QStringLiteral("select count(*) from a join b on a.id = b.id and "
                                              "a.d is not distinct from b.d and a.v = b.v")),
                  QStringList{QStringLiteral("155")});
    }
}

// Values handed back per row: whether the statement met a record, and the
// returned values (NULL kept apart from empty).
TEST_F(FbQuery, RowBatchReturnsEachRowsValues) {
    // Three rows that tell trailing blanks, NULL and the empty string apart.
    run("create table t (id integer, v varchar(5))");
    db.session().commit();
    run("insert into t values (1, 'um  ')");
    run("insert into t values (2, null)");
    run("insert into t values (3, '')");
    db.session().commit();
    // The RETURNING clause makes each added row hand back the old value of v, described by the
    // last argument.
    fb::RowBatch batch(db.session().db(),
                       QStringLiteral("update t set v = :v where id = :id returning old.v"),
                       {{QStringLiteral("ID"), QStringLiteral("INTEGER")},
                        {QStringLiteral("V"), QStringLiteral("VARCHAR(5)")}},
                       {{QStringLiteral("OV"), QStringLiteral("VARCHAR(5)"), 5}});
    // One batch is reused for both limits, and the update below puts t back to its starting values
    // on each pass.
    for (int maxRows : {0, 1000}) {
        batch.setMaxRows(maxRows);
        run("update t set v = case id when 1 then 'um  ' when 2 then null else '' end");
        std::vector<fb::RowBatch::RowResult> results;
        // The ids are 1, 9, 2, 3 and then 1 again: 9 matches no row, and 1 is updated twice within
        // the same batch.
        for (const QVariantList &r : std::vector<QVariantList>{{1, QStringLiteral("a")},
                                                               {9, QStringLiteral("b")},
                                                               {2, QStringLiteral("c")},
                                                               {3, QVariant()},
                                                               {1, QStringLiteral("d")}}) {
            if (!batch.tryAdd(r)) {
                for (auto &done : batch.run())
                    results.push_back(std::move(done));
                ASSERT_TRUE(batch.tryAdd(r));
            }
        }
        for (auto &done : batch.run())
            results.push_back(std::move(done));
        ASSERT_EQ(results.size(), 5u);
        using V = std::optional<QByteArray>;
        // Row 9 touches nothing. Row 2 returns NULL, kept apart from row 3's empty text. The
        // second update of id 1 returns 'a', which the first update wrote, so rows take effect in
        // the order they were added.
        const std::vector<std::pair<bool, V>> expected = {{true, QByteArray("um  ")},
                                                          {false, V()},
                                                          {true, V()},
                                                          {true, QByteArray("")},
                                                          {true, QByteArray("a")}};
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(results[i].touched, expected[i].first) << maxRows << ' ' << i;
            if (results[i].touched) {
                EXPECT_EQ(results[i].values.at(0), expected[i].second) << maxRows << ' ' << i;
            }
        }
        // The last write per id wins: id 1 ends as d, and id 3 was set to NULL.
        EXPECT_EQ(
            test::rowsOf(db.session(), QStringLiteral("select * from t order by id")),
            (QStringList{QStringLiteral("1|d"), QStringLiteral("2|c"), QStringLiteral("3|<null>")}))
            << maxRows;
    }
}

// A refused row: packed, nothing of the batch is written and every row is
// left to the caller; one by one, the rows before it are written and it is
// left.
TEST_F(FbQuery, RowBatchFailureLeavesTheRowsNotWritten) {
    // The primary key makes the third id, a repeat of 1, fail.
    run("create table t (id integer not null primary key)");
    db.session().commit();
    fb::RowBatch batch(db.session().db(), QStringLiteral("insert into t values (:id)"),
                       {{QStringLiteral("ID"), QStringLiteral("INTEGER")}});
    struct Case {
        int maxRows;
        int left;
        const char *stored;
    } cases[] = {{1000, 4, "0"}, {0, 1, "2"}};
    for (const Case &c : cases) {
        run("delete from t");
        batch.setMaxRows(c.maxRows);
        // One by one, each row runs as the next is added.
        EXPECT_THROW(
            {
                for (int id : {1, 2, 1, 3}) {
                    if (!batch.tryAdd({id})) {
                        batch.run();
                        batch.tryAdd({id});
                    }
                }
                batch.run();
            },
            fb::DbError);
        EXPECT_EQ(batch.size(), c.left) << c.maxRows;
        EXPECT_EQ(test::rowsOf(db.session(), QStringLiteral("select count(*) from t")),
                  QStringList{QString::fromLatin1(c.stored)})
            << c.maxRows;
        // Discarding the leftover rows keeps them out of the next case.
        batch.clear();
    }
}

// The slots of a packed row: values at their field's full width and
// shorter, blanks, NULLs, binary text, whole and fractional doubles, a
// field typed after a column; each batch is one execution and stores what
// the statement bound row by row stores.  A value a slot cannot carry as
// it would be bound (a text longer than its field, a negative zero, a
// double for an integer, a text for a double) and a row wider than a
// packed parameter send the batch one row at a time, with the same outcome.
TEST_F(FbQuery, RowBatchSlotsKeepEveryValueAsBound) {
    // Both tables get the same columns, including a binary CHAR(4) OCTETS column and a
    // VARCHAR(32100) column that only the wide case fills.
    const char *columns = "(id integer, c char(3), v varchar(4), o char(4) character set octets, "
                          "d double precision, s smallint, dt date, w varchar(32100))";
    run((std::string("create table a ") + columns).c_str());
    run((std::string("create table b ") + columns).c_str());
    db.session().commit();
    const QString wide(32100, u'w');
    struct Case {
        const char *what;
        std::vector<QVariantList> rows;
        bool packed;
        bool wide = false; // the statement takes w too
    };
    // The full-width rows use 2^53 as a double and -32768, the SMALLINT minimum. 5e-324 is the
    // smallest positive double, and 'wx    ' gives VARCHAR(4) six characters.
    const Case cases[] = {
        {"full width",
         {{1, QStringLiteral("abc"), QStringLiteral("wxyz"), QByteArray("\x00\x01\xff ", 4), 3.0, 7,
           QDate(2026, 2, 28)},
          {2, QStringLiteral("ab "), QStringLiteral("ab  "), QByteArray("o  \x00", 4),
           9007199254740992.0, -32768, QDate(1900, 1, 1)}},
         true},
        {"shorter, blank and NULL",
         {{3, QStringLiteral("a"), QStringLiteral("  "), QByteArray("\x01"), 1e300, -5, QVariant()},
          {4, QVariant(), QLatin1String(""), QVariant(), 0.1, QVariant(), QDate(2000, 12, 31)},
          {5, QStringLiteral("x"), QVariant(), QByteArray(""), -12.0, 0, QVariant()},
          {6, QStringLiteral("abc"), QStringLiteral("wxyz"), QByteArray("1234"), 5e-324, qint64(3),
           QDate(2026, 1, 1)}},
         true},
        {"integers for a double",
         {{7, QStringLiteral("abc"), QStringLiteral("wxyz"), QByteArray("1234"),
           qint64(-9007199254740992LL), 1, QDate(2026, 1, 1)},
          {18, QVariant(), QVariant(), QVariant(), 42, QVariant(), QVariant()}},
         true},
        {"too long a text",
         {{8, QStringLiteral("abc"), QStringLiteral("wxyz"), QVariant(), 1.5, 1, QVariant()},
          {9, QStringLiteral("abc"), QStringLiteral("wx    "), QVariant(), 1.5, 1, QVariant()}},
         false},
        {"a negative zero",
         {{10, QVariant(), QVariant(), QVariant(), 1.0, 2, QVariant()},
          {11, QVariant(), QVariant(), QVariant(), -0.0, 2, QVariant()}},
         false},
        {"a double for an integer",
         {{12, QVariant(), QVariant(), QVariant(), 1.0, 2, QVariant()},
          {13, QVariant(), QVariant(), QVariant(), 1.0, 2.0, QVariant()}},
         false},
        {"a text for a double",
         {{14, QVariant(), QVariant(), QVariant(), QStringLiteral("1.25"), 2, QVariant()},
          {15, QVariant(), QVariant(), QVariant(), 1.0, 2, QVariant()}},
         false},
        {"a row wider than a packed parameter",
         {{16, QVariant(), QVariant(), QVariant(), 1.0, 2, QVariant(), wide},
          {17, QVariant(), QVariant(), QVariant(), 2.0, 3, QVariant(), QStringLiteral("w")}},
         false,
         true},
    };
    // Writes the case's rows into the named table through a batch with the given limit. It returns
    // how many statement executions the Firebird layer counted along the way.
    const auto fill = [&](const char *table, int maxRows, const Case &c) {
        std::vector<fb::RowBatch::Field> fields = {
            {QStringLiteral("ID"), QStringLiteral("INTEGER")},
            {QStringLiteral("C"), QStringLiteral("CHAR(3)")},
            {QStringLiteral("V"), QStringLiteral("TYPE OF COLUMN A.V")},
            {QStringLiteral("O"), QStringLiteral("CHAR(4) CHARACTER SET OCTETS")},
            {QStringLiteral("D"), QStringLiteral("DOUBLE PRECISION")},
            {QStringLiteral("S"), QStringLiteral("SMALLINT")},
            {QStringLiteral("DT"), QStringLiteral("DATE")}};
        // Only the wide case binds :w. The other cases give w a literal null and so have seven
        // fields.
        if (c.wide)
            fields.push_back({QStringLiteral("W"), QStringLiteral("VARCHAR(32100)")});
        fb::RowBatch batch(
            db.session().db(),
            QStringLiteral("insert into %1 values (:id, :c, :v, :o, :d, :s, :dt, %2)")
                .arg(QLatin1String(table), c.wide ? QStringLiteral(":w") : QStringLiteral("null")),
            fields);
        batch.setMaxRows(maxRows);
        // The counts are reset here so the returned number covers only this batch's work, not the
        // table setup.
        fb::resetCallCounts();
        for (const QVariantList &r : c.rows) {
            if (!batch.tryAdd(r)) {
                batch.run();
                EXPECT_TRUE(batch.tryAdd(r)) << c.what;
            }
        }
        batch.run();
        return fb::callCounts().executions;
    };
    // Every row, the double as its bits (a negative zero reads as "0").
    const auto stored = [&](const char *table) {
        QStringList out;
        fb::Query &q = db.session().query();
        q.close();
        q.setSql(QStringLiteral("select * from %1 order by id").arg(QLatin1String(table)));
        for (q.open(); q.next();) {
            QStringList cols;
            for (int i = 0; i < q.fieldCount(); ++i) {
                // Every column is read as a double, but only D's bits are shown. Comparing bits
                // tells -0.0 (bits 8000000000000000) apart from 0.0, which both print as 0.
                const double d = q.toDouble(i);
                quint64 bits = 0;
                std::memcpy(&bits, &d, sizeof bits);
                cols << (q.isNull(i)                            ? QStringLiteral("<null>")
                         : q.fieldName(i) == QLatin1String("D") ? QString::number(bits, 16)
                                                                : q.text(i));
            }
            out << cols.join(u'|');
        }
        q.close();
        return out;
    };
    for (const Case &c : cases) {
        run("delete from a");
        run("delete from b");
        // Table a, filled one row at a time, is the reference; its execution count is not checked.
        fill("a", 0, c);
        // A packable case must take exactly one execution; any other case must take one per row.
        EXPECT_EQ(fill("b", 1000, c), c.packed ? 1u : c.rows.size()) << c.what;
        const QStringList batched = stored("b");
        // Every row must be stored, including those in cases that fell back to one row at a time.
        EXPECT_EQ(batched.size(), c.rows.size()) << c.what;
        EXPECT_EQ(batched, stored("a")) << c.what;
    }
}
