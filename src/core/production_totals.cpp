// The kept totals of S_PRD (production_totals.h): the counts of the lines,
// the change rows of S_PRD_TOT that record them, and their folding.
#include "production_totals.h"
#include "production_table.h"
#include "session.h"
#include "upgrades.h"
#include <QStringList>
#include <vector>

namespace zem {

namespace {

using Counts = ProductionCounts;

// The columns of S_PRD_TOT after the group, in the order of the counts.
const char *const kCountColumns[] = {"TOT_LINHAS", "TOT_FOLHAS", "TOT_ERROS", "TOT_LIVRES",
                                     "TOT_FLPA",   "TOT_FLCBO",  "TOT_FLCA",  "TOT_FLIDA",
                                     "TOT_FLQT",   "TOT_FLER",   "TOT_FLMUN", "TOT_FLCID"};
constexpr int kCounts = int(std::size(kCountColumns));

QString rightTrimmed(const QString &s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return s.left(n);
}

// The counts as a list of values, in kCountColumns' order, and back.
std::array<qint64, kCounts> valuesOf(const Counts &c) {
    std::array<qint64, kCounts> v{c.lines, c.sheets, c.errorLines, c.clearLines};
    for (int f = 0; f < Counts::kFlags; ++f)
        v[size_t(4 + f)] = c.flagLines[size_t(f)];
    return v;
}

Counts countsOf(const std::array<qint64, kCounts> &v) {
    Counts c;
    c.lines = v[0];
    c.sheets = v[1];
    c.errorLines = v[2];
    c.clearLines = v[3];
    for (int f = 0; f < Counts::kFlags; ++f)
        c.flagLines[size_t(f)] = v[size_t(4 + f)];
    return c;
}

// A sheet is a consolidated (establishment, competence, number), or an
// individualised one of a professional and occupation as well.  Padded to
// the columns' widths, so values that differ only by trailing blanks (as
// the key indexes compare them) make one sheet and no two keys run
// together.
QString sheetKeyExpression() {
    return QStringLiteral(
        "RPAD(COALESCE(PRD_CMP, ''), 6) || RPAD(COALESCE(PRD_FLH, ''), 3) || "
        "IIF(PRD_ORG = 'ZEI', RPAD(COALESCE(PRD_NHIMED, ''), 15) || RPAD(COALESCE(PRD_CBO, ''), "
        "6), '')");
}

// The select list counting S_PRD rows by origin and establishment.
QString countSelectList() {
    return QStringLiteral("PRD_ORG, PRD_UID, ") +
           productionCountExpressions().join(QStringLiteral(", "));
}

// Reads rows of (origin, establishment, counts...) into totals, adding the
// rows of one group together.
ProductionTotals readGroups(fb::Query &q) {
    ProductionTotals totals;
    try {
        for (q.open(); q.next();) {
            std::array<qint64, kCounts> v{};
            for (int i = 0; i < kCounts; ++i)
                v[size_t(i)] = q.isNull(2 + i) ? 0 : q.toInt(2 + i);
            totals[productionGroup(q.isNull(0) ? QString() : q.text(0),
                                   q.isNull(1) ? QString() : q.text(1))] += countsOf(v);
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return totals;
}

QString insertStatement() {
    QStringList columns{QStringLiteral("TOT_ORG"), QStringLiteral("TOT_UID")}, values;
    for (const char *c : kCountColumns)
        columns << QString::fromLatin1(c);
    for (int i = 0; i < columns.size(); ++i)
        values << QStringLiteral(":V%1").arg(i);
    return QStringLiteral("INSERT INTO S_PRD_TOT (%1) VALUES (%2)")
        .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

void insertGroups(fb::Query &insert, const ProductionTotals &groups) {
    for (const auto &[key, counts] : groups) {
        if (counts.isZero())
            continue;
        insert.bind(0, key.first.isNull() ? QVariant() : QVariant(key.first));
        insert.bind(1, key.second.isNull() ? QVariant() : QVariant(key.second));
        const auto v = valuesOf(counts);
        for (int i = 0; i < kCounts; ++i)
            insert.bind(2 + i, v[size_t(i)]);
        insert.exec();
    }
}

QString sumStatement() {
    QStringList sums;
    for (const char *c : kCountColumns)
        sums << QStringLiteral("SUM(%1)").arg(QLatin1String(c));
    return QStringLiteral("SELECT TOT_ORG, TOT_UID, %1 FROM S_PRD_TOT GROUP BY TOT_ORG, TOT_UID")
        .arg(sums.join(QStringLiteral(", ")));
}

void rebuildOn(fb::Database &db) {
    fb::Query q(db);
    q.setSql(QStringLiteral("DELETE FROM S_PRD_TOT"));
    q.exec();
    q.setSql(QStringLiteral("INSERT INTO S_PRD_TOT SELECT %1 FROM S_PRD GROUP BY PRD_ORG, PRD_UID")
                 .arg(countSelectList()));
    q.exec();
}

} // namespace

// The counts as SQL compares the flags: a null flag is neither "0" nor an
// error.
QStringList productionCountExpressions() {
    QStringList counts{
        QStringLiteral("COUNT(*)"), QStringLiteral("COUNT(DISTINCT %1)").arg(sheetKeyExpression()),
        QStringLiteral("SUM(IIF(%1, 1, 0))")
            .arg(eachFlag(QStringLiteral("%1 <> '0'"), QStringLiteral(" OR "), true)),
        QStringLiteral("SUM(IIF(%1, 1, 0))")
            .arg(eachFlag(QStringLiteral("%1 = '0'"), QStringLiteral(" AND "), true))};
    for (const char *flag : kProductionFlags)
        counts << QStringLiteral("SUM(IIF(%1 <> '0', 1, 0))").arg(QLatin1String(flag));
    return counts;
}

QStringList productionCountColumns() {
    QStringList columns;
    for (const char *c : kCountColumns)
        columns << QString::fromLatin1(c);
    return columns;
}

ProductionCounts &ProductionCounts::operator+=(const ProductionCounts &o) {
    auto v = valuesOf(*this);
    const auto w = valuesOf(o);
    for (int i = 0; i < kCounts; ++i)
        v[size_t(i)] += w[size_t(i)];
    return *this = countsOf(v);
}

ProductionCounts &ProductionCounts::operator-=(const ProductionCounts &o) {
    auto v = valuesOf(*this);
    const auto w = valuesOf(o);
    for (int i = 0; i < kCounts; ++i)
        v[size_t(i)] -= w[size_t(i)];
    return *this = countsOf(v);
}

bool ProductionCounts::isZero() const {
    for (qint64 v : valuesOf(*this))
        if (v != 0)
            return false;
    return true;
}

std::pair<QString, QString> productionGroup(const QString &origin, const QString &establishment) {
    return {rightTrimmed(origin), rightTrimmed(establishment)};
}

FlagState flagState(bool isNull, const QString &value) {
    if (isNull)
        return FlagState::Null;
    // "0" and trailing blanks, read in place: every line of a walk passes here.
    qsizetype n = value.size();
    while (n > 0 && value.at(n - 1) == u' ')
        --n;
    return n == 1 && value.at(0) == u'0' ? FlagState::Clear : FlagState::Error;
}

void countLine(ProductionCounts &counts,
               const std::array<FlagState, ProductionCounts::kFlags> &flags) {
    bool anyError = false, allClear = true;
    for (int f = 0; f < ProductionCounts::kFlags; ++f) {
        const FlagState s = flags[size_t(f)];
        if (s == FlagState::Error)
            ++counts.flagLines[size_t(f)];
        if (!exportChecks(f))
            continue;
        anyError = anyError || s == FlagState::Error;
        allClear = allClear && s == FlagState::Clear;
    }
    ++counts.lines;
    counts.errorLines += anyError;
    counts.clearLines += allClear;
}

ProductionTotals difference(const ProductionTotals &after, const ProductionTotals &before) {
    ProductionTotals change = after;
    for (const auto &[key, counts] : before)
        change[key] -= counts;
    for (auto it = change.begin(); it != change.end();)
        it = it->second.isZero() ? change.erase(it) : std::next(it);
    return change;
}

ProductionTotals countProduction(Session &session, const QString &where,
                                 const QVariantList &params) {
    fb::Query q(session.db());
    q.setSql(QStringLiteral("SELECT %1 FROM S_PRD %2 GROUP BY PRD_ORG, PRD_UID")
                 .arg(countSelectList(),
                      where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where));
    for (int i = 0; i < params.size(); ++i)
        q.bind(i, params[i]);
    return readGroups(q);
}

QString productionTotalsDdl() {
    QStringList columns{QStringLiteral("TOT_ORG VARCHAR(3)"), QStringLiteral("TOT_UID VARCHAR(7)")};
    for (const char *c : kCountColumns)
        columns << QStringLiteral("%1 BIGINT NOT NULL").arg(QLatin1String(c));
    return QStringLiteral("CREATE TABLE S_PRD_TOT (\n  %1)")
        .arg(columns.join(QStringLiteral(",\n  ")));
}

bool productionTotalsKept(Session &session) {
    return tableExists(session, QStringLiteral("S_PRD_TOT"));
}

void recordProductionChange(Session &session, const ProductionTotals &change) {
    if (change.empty() || !productionTotalsKept(session))
        return;
    fb::Query insert(session.db());
    insert.setSql(insertStatement());
    insertGroups(insert, change);
}

void clearProductionTotals(Session &session) {
    if (productionTotalsKept(session))
        session.run(QStringLiteral("DELETE FROM S_PRD_TOT"));
}

void withdrawProductionTotals(Session &session) {
    if (!productionTotalsKept(session))
        return;
    fb::Query q(session.db());
    q.setSql(sumStatement());
    recordProductionChange(session, difference({}, readGroups(q)));
}

void rebuildProductionTotals(Session &session) {
    rebuildOn(session.db());
}

bool rebuildProductionTotalsApart(Session &session) {
    return session.onOwnAttachment(rebuildOn, fb::Database::Isolation::Snapshot);
}

ProductionTotals readProductionTotals(Session &session) {
    fb::Query q(session.db());
    q.setSql(sumStatement());
    ProductionTotals totals = readGroups(q);
    for (auto it = totals.begin(); it != totals.end();)
        it = it->second.lines == 0 ? totals.erase(it) : std::next(it);
    return totals;
}

bool compactProductionTotals(Session &session, int threshold,
                             const std::function<void()> &afterRead) {
    const QVariant rows = session.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD_TOT"));
    if (rows.toLongLong() <= threshold)
        return false;

    // The rows read are deleted one by one by their database key: a row
    // another workstation commits meanwhile is neither summed nor deleted.
    // Each delete must meet its row: two foldings at once meet on the
    // first shared row and one gives up, and a row another folding has
    // already deleted and committed is met by no delete, without an error,
    // so that folding gives up too rather than insert its sums again.
    return session.onOwnAttachment([&](fb::Database &own) {
        fb::Query read(own);
        QStringList columns;
        for (const char *c : kCountColumns)
            columns << QString::fromLatin1(c);
        read.setSql(QStringLiteral("SELECT TOT_ORG, TOT_UID, %1, RDB$DB_KEY FROM S_PRD_TOT")
                        .arg(columns.join(QStringLiteral(", "))));
        std::vector<QByteArray> keys;
        ProductionTotals folded;
        for (read.open(); read.next();) {
            std::array<qint64, kCounts> v{};
            for (int i = 0; i < kCounts; ++i)
                v[size_t(i)] = read.toInt(2 + i);
            const QString org = read.isNull(0) ? QString() : read.text(0);
            const QString uid = read.isNull(1) ? QString() : read.text(1);
            folded[{org, uid}] += countsOf(v);
            keys.push_back(read.raw(2 + kCounts));
        }
        read.close();
        if (afterRead)
            afterRead();

        fb::Query del(own);
        del.setSql(QStringLiteral("DELETE FROM S_PRD_TOT WHERE RDB$DB_KEY = :K"));
        for (const QByteArray &key : keys) {
            del.bind(0, key);
            del.exec();
            if (del.rowsAffected() != 1)
                throw fb::DbError(QStringLiteral("S_PRD_TOT: a row read for folding is gone"));
        }
        fb::Query insert(own);
        insert.setSql(insertStatement());
        insertGroups(insert, folded);
    });
}

} // namespace zem
