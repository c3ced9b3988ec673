#include "production_table.h"
#include "production_sql.h"
#include "session.h"
#include "upgrades.h"
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <stdexcept>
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

QString columnList(const std::vector<const char *> &columns, const QString &pattern,
                   const QString &glue) {
    QStringList parts;
    for (const char *c : columns)
        parts << pattern.arg(QLatin1String(c));
    return parts.join(glue);
}

namespace {

QString tableColumns(bool staging) {
    QStringList columns;
    for (const ProductionColumn &c : kProductionColumns)
        if (!c.addedLater)
            columns << QStringLiteral("%1 %2").arg(QLatin1String(c.name),
                                                   QLatin1String(staging ? c.stagingType : c.type));
    return columns.join(QStringLiteral(",\n  "));
}

QString scopeCondition(const SheetScope &scope) {
    QString where = QStringLiteral("PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                                   " AND PRD_FLH = :flh");
    if (scope.individualised)
        where += QStringLiteral(" AND PRD_NHIMED = :nhimed AND PRD_CBO = :cbo");
    return where;
}

QVariantList scopeParams(const SheetScope &scope) {
    QVariantList params{scope.origin, scope.establishment, scope.competence, scope.sheet};
    if (scope.individualised)
        params << scope.professionalNhi << scope.cbo;
    return params;
}

// The counts of the sheets of one origin the staged lines to be moved
// would add: their lines, and those of their sheets S_PRD does not hold.
ProductionTotals stagedAdditions(Session &session, const QString &origin) {
    QStringList sheetColumns{QStringLiteral("PRD_ORG"), QStringLiteral("PRD_UID"),
                             QStringLiteral("PRD_CMP"), QStringLiteral("PRD_FLH")};
    if (origin == QLatin1String("ZEI"))
        sheetColumns << QStringLiteral("PRD_NHIMED") << QStringLiteral("PRD_CBO");
    QStringList stored;
    for (const QString &c : sheetColumns)
        stored << QStringLiteral("P.%1 = K.%1").arg(c);

    ProductionTotals added;
    fb::Query q(session.db());
    q.setSql(QStringLiteral("SELECT PRD_ORG, PRD_UID, COUNT(*) FROM S_PRD_TEMP "
                            "WHERE PRD_ORG = :org AND LINHA_DUP = 'N' GROUP BY PRD_ORG, PRD_UID"));
    q.bind(0, origin);
    for (q.open(); q.next();)
        added[productionGroup(q.text(0), q.isNull(1) ? QString() : q.text(1))].lines += q.toInt(2);
    q.close();
    q.setSql(
        QStringLiteral("SELECT K.PRD_ORG, K.PRD_UID, COUNT(*) FROM "
                       "(SELECT DISTINCT %1 FROM S_PRD_TEMP "
                       "WHERE PRD_ORG = :org AND LINHA_DUP = 'N') K "
                       "WHERE NOT EXISTS (SELECT 1 FROM S_PRD P WHERE %2) "
                       "GROUP BY K.PRD_ORG, K.PRD_UID")
            .arg(sheetColumns.join(QStringLiteral(", ")), stored.join(QStringLiteral(" AND "))));
    q.bind(0, origin);
    for (q.open(); q.next();)
        added[productionGroup(q.text(0), q.isNull(1) ? QString() : q.text(1))].sheets += q.toInt(2);
    q.close();
    return added;
}

} // namespace

QString productionTableDdl() {
    return QStringLiteral("CREATE TABLE S_PRD (\n  ") + tableColumns(false) + QStringLiteral(")");
}

QString stagingTableDdl(bool withLineColumns) {
    QString ddl = QStringLiteral("CREATE TABLE S_PRD_TEMP (\n  ") + tableColumns(true);
    if (withLineColumns)
        ddl += QStringLiteral(",\n  LINHA_TXT INTEGER,\n  LINHA_DUP CHAR(1),\n  LINHA_DUP_IN "
                              "CHAR(1),\n  LINHA_DUP_EX CHAR(1)");
    return ddl + QStringLiteral(")");
}

QString eachFlag(const QString &pattern, const QString &glue, bool checkedOnly,
                 const QString &prefix) {
    QStringList parts;
    for (int f = 0; f < ProductionCounts::kFlags; ++f)
        if (!checkedOnly || exportChecks(f))
            parts << pattern.arg(prefix + QLatin1String(kProductionFlags[size_t(f)]));
    return parts.join(glue);
}

const char *productionColumnType(const char *column) {
    for (const ProductionColumn &c : kProductionColumns)
        if (std::strcmp(c.name, column) == 0)
            return c.type;
    throw std::invalid_argument(std::string("not a column of S_PRD: ") + column);
}

QString raceResetStatement() {
    return QStringLiteral("UPDATE S_PRD SET PRD_RACA='99'");
}

void ProductionStatement::bind(const char *column, const QVariant &value) {
    q_.bind(QString::fromLatin1(column), value);
}

qint64 ProductionStatement::exec() {
    try {
        q_.exec();
    } catch (...) {
        q_.close();
        throw;
    }
    const qint64 rows = q_.rowsAffected();
    q_.close();
    return rows;
}

namespace {

// Bytes of the packed parameter of a flag rewrite execution, and its lines
// at most (the answer holds a byte a line).
constexpr int kRewriteBytes = 32000;
constexpr int kRewriteMaxRows = 1000;
constexpr int kVersionDigits = 19;

// The update of one line's judgement by its database key, met only while
// the line holds the record version judged.  The values are named after
// the columns: parameters in a statement of its own, variables in the
// execute block.
QString flagRewriteStatement(bool withAge) {
    return QStringLiteral("UPDATE S_PRD SET %1%2 WHERE RDB$DB_KEY = :DBKEY AND "
                          "RDB$RECORD_VERSION = :VERSION")
        .arg(eachFlag(QStringLiteral("%1 = :%1"), QStringLiteral(", ")),
             withAge ? QStringLiteral(", PRD_IDADE = :PRD_IDADE") : QString());
}

// Unpacks the lines of the parameter (see FlagRewrites::writePacked) and
// updates each, answering for each '1' when the update met the line and
// '-' when not.
QString flagRewriteBlock() {
    QString sql = QStringLiteral("EXECUTE BLOCK (ZD VARCHAR(%1) CHARACTER SET NONE = :ZD)\n"
                                 "RETURNS (ZOUT VARCHAR(%2) CHARACTER SET NONE)\nAS\n"
                                 "DECLARE P INTEGER = 1;\nDECLARE N INTEGER;\n"
                                 "DECLARE MET INTEGER;\n"
                                 "DECLARE W CHAR(1) CHARACTER SET NONE = '0';\n"
                                 "DECLARE DBKEY CHAR(8) CHARACTER SET OCTETS;\n"
                                 "DECLARE VERSION BIGINT;\nDECLARE PRD_IDADE VARCHAR(3);\n")
                      .arg(kRewriteBytes)
                      .arg(kRewriteMaxRows);
    for (const char *flag : kProductionFlags)
        sql += QStringLiteral("DECLARE %1 VARCHAR(1);\n").arg(QLatin1String(flag));
    sql += QStringLiteral("BEGIN\n  ZOUT = '';\n  WHILE (P <= OCTET_LENGTH(ZD)) DO BEGIN\n"
                          "   IF (SUBSTRING(ZD FROM P FOR 1) = 'V') THEN BEGIN\n"
                          "    W = SUBSTRING(ZD FROM P + 1 FOR 1);\n");
    for (int f = 0; f < ProductionCounts::kFlags; ++f)
        sql += QStringLiteral("    %1 = IIF(SUBSTRING(ZD FROM P + %2 FOR 1) = '0', '', "
                              "SUBSTRING(ZD FROM P + %3 FOR 1));\n")
                   .arg(QLatin1String(kProductionFlags[size_t(f)]))
                   .arg(2 + 2 * f)
                   .arg(3 + 2 * f);
    sql += QStringLiteral("    P = P + %1;\n   END ELSE BEGIN\n"
                          "    DBKEY = SUBSTRING(ZD FROM P + 1 FOR 8);\n"
                          "    VERSION = CAST(SUBSTRING(ZD FROM P + 9 FOR %2) AS BIGINT);\n"
                          "    P = P + %3;\n"
                          "    IF (W = '1') THEN BEGIN\n"
                          "     N = CAST(SUBSTRING(ZD FROM P FOR 1) AS INTEGER);\n"
                          "     PRD_IDADE = SUBSTRING(ZD FROM P + 1 FOR N);\n"
                          "     P = P + 1 + N;\n"
                          "     %4;\n     MET = ROW_COUNT;\n"
                          "    END ELSE BEGIN\n"
                          "     %5;\n     MET = ROW_COUNT;\n    END\n"
                          "    ZOUT = ZOUT || IIF(MET = 0, '-', '1');\n"
                          "   END\n  END\n  SUSPEND;\nEND")
               .arg(2 + 2 * ProductionCounts::kFlags)
               .arg(kVersionDigits)
               .arg(9 + kVersionDigits)
               .arg(flagRewriteStatement(true), flagRewriteStatement(false));
    return sql;
}

} // namespace

// The judgements the consistency run writes back, many lines to one
// execution of an EXECUTE BLOCK that updates each by its database key.
// A statement of its own per line costs the engine about twice what the
// update itself does (and through a server a round trip besides), while an
// update inside the block costs little more than in a set-based UPDATE.
// The lines travel packed in one text parameter.  A month's judgements
// hold few distinct flag vectors, so the lines of an execution are ordered
// by vector and each vector travels once, ahead of its lines; a line then
// carries only its key, the record version it was judged on and, when its
// vector writes the age, its age.  An update meets its line only while the
// line holds that version, so the flags it replaces are those judged: the
// change of the counts follows from them.
class FlagRewrites {
  public:
    using Flags = std::array<QString, ProductionCounts::kFlags>;
    // A line the updates met: its group and the change of its counts.
    using Met = std::function<void(const QString &origin, const QString &establishment,
                                   const ProductionCounts &change)>;

    // maxRows as ProductionWriter::setBatchRows.
    FlagRewrites(fb::Database &db, int maxRows)
        : block_(db), single_{fb::Query(db), fb::Query(db)}, oneByOne_(maxRows == 0),
          maxRows_(maxRows <= 0 ? (maxRows == 0 ? 1 : kRewriteMaxRows)
                                : std::min(maxRows, kRewriteMaxRows)) {}

    // Queues a line; false, queuing nothing, when the queued lines fill an
    // execution: write() them first.
    bool tryAdd(const QString &origin, const QString &establishment, const QByteArray &key,
                qint64 version, const FlagStates &before, const Flags &flags, const QString *age) {
        const int vector = vectorOf(flags, age != nullptr);
        Line line{origin,
                  establishment,
                  vector,
                  key,
                  version,
                  before,
                  age ? age->toLatin1() : QByteArray()};
        if (line.key.size() != 8)
            throw fb::DbError(
                QStringLiteral("Chave de registro inválida: %1 bytes").arg(line.key.size()));
        if (line.age.size() > 3)
            throw fb::DbError(
                QStringLiteral("Idade longa demais: %1").arg(QString::fromLatin1(line.age)));
        const bool newVector = !vectorQueued_[size_t(vector)];
        const int bytes =
            lineBytes(line) + (newVector ? vectors_[size_t(vector)].packed.size() : 0);
        // A line queued again waits for the first write: the lines of an
        // execution run in the order of their vectors.
        if (!lines_.empty() && (int(lines_.size()) >= maxRows_ || bytes_ + bytes > kRewriteBytes ||
                                keys_.contains(line.key)))
            return false;
        keys_.insert(line.key);
        vectorQueued_[size_t(vector)] = true;
        bytes_ += bytes;
        lines_.push_back(std::move(line));
        return true;
    }

    bool isEmpty() const { return lines_.empty(); }

    // Writes the queued lines; gives how many of them the updates met.
    qint64 write(const Met &met) {
        std::vector<Line> lines;
        lines.swap(lines_);
        keys_.clear();
        bytes_ = 0;
        std::fill(vectorQueued_.begin(), vectorQueued_.end(), false);
        return oneByOne_ ? writeOneByOne(lines, met) : writePacked(lines, met);
    }

  private:
    struct Vector {
        Flags flags;
        bool writesAge;
        QByteArray packed; // 'V', '1' when it writes the age, each flag's length and byte
        FlagStates after;
    };
    struct Line {
        QString origin, establishment;
        int vector;
        QByteArray key;
        qint64 version;
        FlagStates before;
        QByteArray age;
    };

    // The vector's id; its packed form is built only when it is new.
    int vectorOf(const Flags &flags, bool writesAge) {
        VectorKey key{};
        key[0] = writesAge ? '1' : '0';
        for (int f = 0; f < ProductionCounts::kFlags; ++f) {
            const QString &value = flags[size_t(f)];
            if (value.size() > 1)
                throw fb::DbError(QStringLiteral("Indicador longo demais: %1").arg(value));
            key[size_t(1 + 2 * f)] = value.isEmpty() ? '0' : '1';
            key[size_t(2 + 2 * f)] = value.isEmpty() ? ' ' : value.at(0).toLatin1();
        }
        const auto [it, added] = vectorIds_.try_emplace(key, int(vectors_.size()));
        if (added) {
            Vector v{flags, writesAge, QByteArray("V") + QByteArray(key.data(), key.size()), {}};
            for (int f = 0; f < ProductionCounts::kFlags; ++f)
                v.after[size_t(f)] = flagState(false, flags[size_t(f)]);
            vectors_.push_back(std::move(v));
            vectorQueued_.push_back(false);
        }
        return it->second;
    }

    int lineBytes(const Line &line) const {
        return 1 + 8 + kVersionDigits +
               (vectors_[size_t(line.vector)].writesAge ? 1 + int(line.age.size()) : 0);
    }

    void count(const Line &line, const Met &met) const {
        ProductionCounts was, is;
        countLine(was, line.before);
        countLine(is, vectors_[size_t(line.vector)].after);
        is -= was;
        met(line.origin, line.establishment, is);
    }

    // The lines ordered by vector (in their order within it), each vector
    // ahead of its lines; a line is 'R', its key, its version in fixed
    // digits and, when the vector writes the age, its length and bytes.
    qint64 writePacked(const std::vector<Line> &lines, const Met &met) {
        if (lines.empty())
            return 0;
        std::vector<size_t> order(lines.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return lines[a].vector < lines[b].vector; });
        QByteArray packed;
        packed.reserve(kRewriteBytes);
        int current = -1;
        for (const size_t i : order) {
            const Line &line = lines[i];
            const Vector &v = vectors_[size_t(line.vector)];
            if (line.vector != current)
                packed += v.packed;
            current = line.vector;
            packed += 'R';
            packed += line.key;
            packed += QByteArray::number(line.version).rightJustified(kVersionDigits, '0');
            if (v.writesAge)
                packed += char('0' + line.age.size()) + line.age;
        }
        if (block_.sql().isEmpty())
            block_.setSql(flagRewriteBlock());
        QByteArray out;
        try {
            block_.bind(0, packed);
            if (!block_.first())
                throw fb::DbError(QStringLiteral("Lote sem resposta do servidor"));
            out = block_.raw(0);
        } catch (...) {
            block_.close();
            throw;
        }
        block_.close();
        if (out.size() != qsizetype(order.size()))
            throw fb::DbError(QStringLiteral("Resposta de lote malformada"));
        qint64 metLines = 0;
        for (size_t n = 0; n < order.size(); ++n) {
            if (out.at(qsizetype(n)) == '-')
                continue;
            count(lines[order[n]], met);
            ++metLines;
        }
        return metLines;
    }

    qint64 writeOneByOne(const std::vector<Line> &lines, const Met &met) {
        qint64 metLines = 0;
        for (const Line &line : lines) {
            const Vector &v = vectors_[size_t(line.vector)];
            fb::Query &q = single_[v.writesAge ? 1 : 0];
            if (q.sql().isEmpty())
                q.setSql(flagRewriteStatement(v.writesAge));
            try {
                for (int f = 0; f < ProductionCounts::kFlags; ++f)
                    q.bind(QLatin1String(kProductionFlags[size_t(f)]), v.flags[size_t(f)]);
                if (v.writesAge)
                    q.bind(QStringLiteral("PRD_IDADE"), line.age);
                q.bind(QStringLiteral("DBKEY"), line.key);
                q.bind(QStringLiteral("VERSION"), line.version);
                q.exec();
            } catch (...) {
                q.close();
                throw;
            }
            const bool touched = q.rowsAffected() != 0;
            q.close();
            if (touched) {
                count(line, met);
                ++metLines;
            }
        }
        return metLines;
    }

    fb::Query block_;
    fb::Query single_[2]; // without and with the age
    bool oneByOne_;
    int maxRows_;
    std::vector<Vector> vectors_;
    // Whether it writes the age, then each flag's length and byte.
    using VectorKey = std::array<char, 1 + 2 * ProductionCounts::kFlags>;
    std::map<VectorKey, int> vectorIds_;
    std::vector<bool> vectorQueued_; // the vectors the queued lines use
    std::vector<Line> lines_;
    QSet<QByteArray> keys_; // of the queued lines
    int bytes_ = 0;         // packed bytes of the queued lines and of their vectors
};

ProductionWriter::ProductionWriter(Session &session) : session_(session) {}

ProductionWriter::~ProductionWriter() = default;

ProductionStatement &ProductionWriter::prepared(const char *name, const QString &sql) {
    std::unique_ptr<ProductionStatement> &slot = prepared_[name];
    if (!slot) {
        slot.reset(new ProductionStatement(session_.db()));
        slot->q_.setSql(sql);
    }
    return *slot;
}

ProductionStatement &ProductionWriter::insertStatement(const char *name,
                                                       const std::vector<const char *> &columns) {
    return prepared(name,
                    QStringLiteral("INSERT INTO S_PRD (%1) VALUES (%2)")
                        .arg(columnList(columns, QStringLiteral("%1"), QStringLiteral(", ")),
                             columnList(columns, QStringLiteral(":%1"), QStringLiteral(", "))));
}

ProductionStatement &ProductionWriter::updateStatement(const char *name,
                                                       const std::vector<const char *> &set,
                                                       const std::vector<const char *> &where) {
    return prepared(
        name, QStringLiteral("UPDATE S_PRD SET %1 WHERE %2")
                  .arg(columnList(set, QStringLiteral("%1 = :%1"), QStringLiteral(", ")),
                       columnList(where, QStringLiteral("%1 = :%1"), QStringLiteral(" AND "))));
}

ProductionStatement &ProductionWriter::deleteStatement(const char *name,
                                                       const std::vector<const char *> &where) {
    return prepared(
        name, QStringLiteral("DELETE FROM S_PRD WHERE %1")
                  .arg(columnList(where, QStringLiteral("%1 = :%1"), QStringLiteral(" AND "))));
}

void ProductionWriter::changeSheet(const SheetScope &scope, const std::function<void()> &writes) {
    const QString where = scopeCondition(scope);
    const QVariantList params = scopeParams(scope);
    const ProductionTotals before = countProduction(session_, where, params);
    writes();
    recordProductionChange(session_, difference(countProduction(session_, where, params), before));
}

qint64 ProductionWriter::deleteSheet(const SheetScope &scope) {
    qint64 rows = 0;
    changeSheet(scope, [&] {
        fb::Query q(session_.db());
        q.setSql(QStringLiteral("DELETE FROM S_PRD WHERE ") + scopeCondition(scope));
        q.bindAll(scopeParams(scope));
        q.exec();
        rows = q.rowsAffected();
        q.close();
    });
    return rows;
}

qint64 ProductionWriter::purgeOlderThan(const QString &competence) {
    recordProductionChange(
        session_,
        difference({}, countProduction(session_, QStringLiteral("PRD_CMP < :c"), {competence})));
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("DELETE FROM S_PRD WHERE PRD_CMP < :vCMP_POSSIVEL"));
    q.bind(0, competence);
    q.exec();
    const qint64 n = q.rowsAffected();
    q.close();
    return n;
}

ProductionCounts &ProductionWriter::group(const QString &origin, const QString &establishment) {
    // Consecutive lines of one establishment (the usual order of a walk or
    // a remittance) reach their group without a lookup.
    if (!pendingGroup_ || origin != pendingOrigin_ || establishment != pendingEstablishment_) {
        pendingOrigin_ = origin;
        pendingEstablishment_ = establishment;
        pendingGroup_ = &pending_[productionGroup(origin, establishment)];
    }
    return *pendingGroup_;
}

void ProductionWriter::rewriteFlags(const QString &origin, const QString &establishment,
                                    const QByteArray &dbKey,
                                    const std::array<QString, ProductionCounts::kFlags> &flags,
                                    const QString *age, qint64 version, const FlagStates &before) {
    if (!rewrites_)
        rewrites_ = std::make_unique<FlagRewrites>(session_.db(), batchRows_);
    if (!rewrites_->tryAdd(origin, establishment, dbKey, version, before, flags, age)) {
        writeRewrites();
        rewrites_->tryAdd(origin, establishment, dbKey, version, before, flags, age);
    }
}

void ProductionWriter::rewriteFlags(const QString &origin, const QString &establishment,
                                    const QByteArray &dbKey,
                                    const std::array<QString, ProductionCounts::kFlags> &flags,
                                    const QString *age) {
    if (!lineNow_) {
        lineNow_ = std::make_unique<fb::Query>(session_.db());
        lineNow_->setSql(QStringLiteral("SELECT RDB$RECORD_VERSION, %1 FROM S_PRD "
                                        "WHERE RDB$DB_KEY = :DBKEY")
                             .arg(eachFlag(QStringLiteral("%1"), QStringLiteral(", "))));
    }
    fb::Query &q = *lineNow_;
    qint64 version = 0;
    FlagStates before{};
    try {
        q.bind(0, dbKey);
        if (!q.first()) {
            q.close();
            return;
        }
        version = q.toInt(0);
        for (int f = 0; f < ProductionCounts::kFlags; ++f)
            before[size_t(f)] =
                flagState(q.isNull(1 + f), q.isNull(1 + f) ? QString() : q.text(1 + f));
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    rewriteFlags(origin, establishment, dbKey, flags, age, version, before);
}

void ProductionWriter::writeRewrites() {
    if (!rewrites_ || rewrites_->isEmpty())
        return;
    rewrittenLines_ += rewrites_->write(
        [this](const QString &origin, const QString &establishment,
               const ProductionCounts &change) { group(origin, establishment) += change; });
}

void ProductionWriter::writeQueued() {
    writeImports();
    writeRewrites();
}

void ProductionWriter::insertImported(const QStringList &columns, const QVariantList &values,
                                      const QString &origin, const QString &establishment,
                                      bool newSheet) {
    if (!importBatch_) {
        std::vector<fb::RowBatch::Field> fields;
        QStringList params;
        for (const QString &c : columns) {
            for (const ProductionColumn &pc : kProductionColumns)
                if (c == QLatin1String(pc.name))
                    fields.push_back({c, QLatin1String(pc.type)});
            params << u':' + c;
        }
        const QString sql =
            QStringLiteral("INSERT INTO S_PRD (%1) VALUES (%2)")
                .arg(columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
        importBatch_ = std::make_unique<fb::RowBatch>(session_.db(), sql, fields);
        if (batchRows_ >= 0)
            importBatch_->setMaxRows(batchRows_);
        importInsert_ = std::make_unique<fb::Query>(session_.db());
        importInsert_->setSql(sql);
    }
    if (!importBatch_->tryAdd(values)) {
        writeImports();
        importBatch_->tryAdd(values);
    }
    queuedImports_.push_back({origin, establishment, newSheet});
}

void ProductionWriter::writeImports() {
    if (!importBatch_ || importBatch_->isEmpty())
        return;
    std::vector<bool> written(queuedImports_.size(), true);
    try {
        importBatch_->run();
    } catch (const fb::DbError &) {
        // The statement wrote none of its lines: each is tried on its own,
        // so that only the lines the database refuses stay out.
        // (Run one by one, the lines before the refused one are written.)
        const std::vector<QVariantList> rows = importBatch_->rows();
        importBatch_->clear();
        const size_t first = queuedImports_.size() - rows.size();
        for (size_t i = 0; i < rows.size(); ++i) {
            try {
                importInsert_->bindAll(rows[i]);
                importInsert_->exec();
            } catch (const fb::DbError &) {
                written[first + i] = false;
                ++failedImports_;
            }
        }
        importInsert_->close();
    }
    for (size_t i = 0; i < queuedImports_.size(); ++i) {
        if (!written[i])
            continue;
        ProductionCounts &counts = group(queuedImports_[i].origin, queuedImports_[i].establishment);
        ++counts.lines; // the flags stay null until the next consistency run
        counts.sheets += queuedImports_[i].newSheet;
    }
    queuedImports_.clear();
}

QString ProductionWriter::movedColumns() {
    return QStringLiteral(
        "PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_DTATEN, PRD_FLH, PRD_SEQ, PRD_PA, "
        "PRD_NHIPAC, PRD_SEXO, PRD_IBGE, PRD_CID, PRD_IDADE, PRD_QT_P, PRD_CATEN, PRD_NAUT, "
        "PRD_ORG, PRD_NMPAC, PRD_DTNASC, PRD_RACA, PRD_MVM, PRD_ETNIA");
}

void ProductionWriter::moveFromStaging(const QString &origin) {
    const QStringList origins = origin.isEmpty()
                                    ? QStringList{QStringLiteral("ZEM"), QStringLiteral("ZEI")}
                                    : QStringList{origin};
    for (const QString &o : origins)
        recordProductionChange(session_, stagedAdditions(session_, o));
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("INSERT INTO S_PRD (%1) SELECT %1 FROM S_PRD_TEMP WHERE %2"
                            "LINHA_DUP = 'N'")
                 .arg(movedColumns(),
                      origin.isEmpty() ? QString() : QStringLiteral("PRD_ORG = :org AND ")));
    try {
        if (!origin.isEmpty())
            q.bind(0, origin);
        q.exec();
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
}

void ProductionWriter::emptyProduction(const QString &earliestKept) {
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("DELETE FROM S_PRD"));
    q.exec();
    q.close();
    withdrawProductionTotals(session_);
    if (!tableExists(session_, QStringLiteral("S_PRD_FOLHA")))
        return;
    q.setSql(QStringLiteral("DELETE FROM S_PRD_FOLHA WHERE FOL_CMP < :earliest"));
    q.bind(0, earliestKept);
    q.exec();
    q.close();
}

void ProductionWriter::flush() {
    writeQueued();
    pendingGroup_ = nullptr;
    if (pending_.empty())
        return;
    const ProductionTotals change = difference(pending_, {});
    pending_.clear();
    recordProductionChange(session_, change);
}

} // namespace zem
