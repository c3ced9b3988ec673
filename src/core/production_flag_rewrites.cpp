// FlagRewrites (production_flag_rewrites.h): the statements it runs, then
// the queue of judgements and its two ways of writing them.
#include "production_flag_rewrites.h"
#include "production_table.h"
#include <algorithm>

namespace zem {

namespace {

// Bytes of the packed parameter of a flag rewrite execution, and its lines
// at most (the answer holds a byte a line).
constexpr int kRewriteBytes = 32000;
// Also the width of ZOUT in the block, which gives one answer byte per line.
constexpr int kRewriteMaxRows = 1000;
// Nineteen digits hold any non-negative qint64, zero-padded on the left.
constexpr int kVersionDigits = 19;

// The update of one line's judgement by its database key, met only while
// the line holds the record version judged.  The values are named after
// the columns: parameters in a statement of its own, variables in the
// execute block.
QString flagRewriteStatement(bool withAge) {
    // eachFlag gives one "FLAG = :FLAG" per flag joined by commas, and the age setter is added
    // only in the with-age form; a line changed since it was judged fails the version test, so
    // ROW_COUNT is 0.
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
    // Each flag gets a variable named after its column, so the update statements embedded below
    // can use the same names.
    for (const char *flag : kProductionFlags)
        sql += QStringLiteral("DECLARE %1 VARCHAR(1);\n").arg(QLatin1String(flag));
    sql += QStringLiteral("BEGIN\n  ZOUT = '';\n  WHILE (P <= OCTET_LENGTH(ZD)) DO BEGIN\n"
                          "   IF (SUBSTRING(ZD FROM P FOR 1) = 'V') THEN BEGIN\n"
                          "    W = SUBSTRING(ZD FROM P + 1 FOR 1);\n");
    // A vector record holds 'V' at P, the age byte W at P+1, then for flag f a presence byte at
    // P+2+2f ('0' becomes an empty value) and its value at P+3+2f; with two flags a record would
    // take 6 bytes.
    for (int f = 0; f < ProductionCounts::kFlags; ++f)
        sql += QStringLiteral("    %1 = IIF(SUBSTRING(ZD FROM P + %2 FOR 1) = '0', '', "
                              "SUBSTRING(ZD FROM P + %3 FOR 1));\n")
                   .arg(QLatin1String(kProductionFlags[size_t(f)]))
                   .arg(2 + 2 * f)
                   .arg(3 + 2 * f);
    // Any other byte starts a line: the 8 key bytes at P+1 and the version digits from P+9; when
    // the current vector's W is '1', a one-digit length N and N age bytes follow.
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

// maxRows 0 selects one statement per line with a one-line queue, a negative value takes the
// block's maximum, and a positive one is capped at it: 5000 gives 1000, while 200 stays 200.
FlagRewrites::FlagRewrites(fb::Database &db, int maxRows)
    : block_(db), single_{fb::Query(db), fb::Query(db)}, oneByOne_(maxRows == 0),
      maxRows_(maxRows <= 0 ? (maxRows == 0 ? 1 : kRewriteMaxRows)
                            : std::min(maxRows, kRewriteMaxRows)) {}

bool FlagRewrites::tryAdd(const QString &origin, const QString &establishment,
                          const QByteArray &key, qint64 version, const FlagStates &before,
                          const Flags &flags, const QString *age) {
    const int vector = vectorOf(flags, age != nullptr);
    Line line{
        origin, establishment, vector, key, version, before, age ? age->toLatin1() : QByteArray()};
    // The block reads exactly 8 key bytes and a one-digit age length, so other sizes are refused
    // before anything is queued.
    if (line.key.size() != 8)
        throw fb::DbError(
            QStringLiteral("Chave de registro inválida: %1 bytes").arg(line.key.size()));
    if (line.age.size() > 3)
        throw fb::DbError(
            QStringLiteral("Idade longa demais: %1").arg(QString::fromLatin1(line.age)));
    // A vector's packed bytes are charged only to the first queued line that uses it, because
    // writePacked sends each vector once per execution.
    const bool newVector = !vectorQueued_[size_t(vector)];
    const int bytes = lineBytes(line) + (newVector ? vectors_[size_t(vector)].packed.size() : 0);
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

qint64 FlagRewrites::write(const Met &met) {
    std::vector<Line> lines;
    // The queue is reset before the write starts, so it is empty afterwards whether the write
    // returns or throws.
    lines.swap(lines_);
    keys_.clear();
    bytes_ = 0;
    std::fill(vectorQueued_.begin(), vectorQueued_.end(), false);
    return oneByOne_ ? writeOneByOne(lines, met) : writePacked(lines, met);
}

int FlagRewrites::vectorOf(const Flags &flags, bool writesAge) {
    // The key is the age byte, then for each flag a presence byte ('0' or '1') and the value byte
    // (a blank when empty); with the age written and two flags "" and "A", it reads "10 1A".
    VectorKey key{};
    key[0] = writesAge ? '1' : '0';
    for (int f = 0; f < ProductionCounts::kFlags; ++f) {
        const QString &value = flags[size_t(f)];
        if (value.size() > 1)
            throw fb::DbError(QStringLiteral("Indicador longo demais: %1").arg(value));
        key[size_t(1 + 2 * f)] = value.isEmpty() ? '0' : '1';
        key[size_t(2 + 2 * f)] = value.isEmpty() ? ' ' : value.at(0).toLatin1();
    }
    // try_emplace returns the existing id, or assigns the next index when the key is new.
    const auto [it, added] = vectorIds_.try_emplace(key, int(vectors_.size()));
    if (added) {
        // The packed form is 'V' followed by the key bytes, which are exactly what the block
        // parses after 'V'.
        Vector v{flags, writesAge, QByteArray("V") + QByteArray(key.data(), key.size()), {}};
        for (int f = 0; f < ProductionCounts::kFlags; ++f)
            v.after[size_t(f)] = flagState(false, flags[size_t(f)]);
        vectors_.push_back(std::move(v));
        vectorQueued_.push_back(false);
    }
    return it->second;
}

int FlagRewrites::lineBytes(const Line &line) const {
    // Matches writePacked: 'R', 8 key bytes and 19 version digits, plus a length digit and the age
    // bytes when the vector writes the age; an age of "12" gives 31 bytes.
    return 1 + 8 + kVersionDigits +
           (vectors_[size_t(line.vector)].writesAge ? 1 + int(line.age.size()) : 0);
}

// The change is the counts of the written flags minus those of the judged ones; the update met the
// judged version, so before is what it replaced.
void FlagRewrites::count(const Line &line, const Met &met) const {
    ProductionCounts was, is;
    countLine(was, line.before);
    countLine(is, vectors_[size_t(line.vector)].after);
    is -= was;
    met(line.origin, line.establishment, is);
}

qint64 FlagRewrites::writePacked(const std::vector<Line> &lines, const Met &met) {
    if (lines.empty())
        return 0;
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Indexes are sorted instead of the lines, and stable_sort keeps the queue order within each
    // vector.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return lines[a].vector < lines[b].vector; });
    QByteArray packed;
    packed.reserve(kRewriteBytes);
    int current = -1;
    for (const size_t i : order) {
        const Line &line = lines[i];
        const Vector &v = vectors_[size_t(line.vector)];
        // Because the lines are grouped by vector, each vector record is sent once, just ahead of
        // its first line.
        if (line.vector != current)
            packed += v.packed;
        current = line.vector;
        packed += 'R';
        packed += line.key;
        // A version of 42 becomes 17 zeros followed by "42".
        packed += QByteArray::number(line.version).rightJustified(kVersionDigits, '0');
        if (v.writesAge)
            packed += char('0' + line.age.size()) + line.age;
    }
    // The block text is built on the first packed write and then reused.
    if (block_.sql().isEmpty())
        block_.setSql(flagRewriteBlock());
    QByteArray out;
    try {
        block_.bind(0, packed);
        if (!block_.first())
            throw fb::DbError(QStringLiteral("Lote sem resposta do servidor"));
        out = block_.raw(0);
    } catch (...) {
        // The query is closed on every path, including a failed bind or fetch, before the
        // exception is rethrown.
        block_.close();
        throw;
    }
    block_.close();
    // The answer has one byte per line in packed order, so byte n belongs to lines[order[n]].
    if (out.size() != qsizetype(order.size()))
        throw fb::DbError(QStringLiteral("Resposta de lote malformada"));
    qint64 metLines = 0;
    for (size_t n = 0; n < order.size(); ++n) {
        // A '-' means the line no longer held the judged version; such lines are neither counted
        // nor reported.
        if (out.at(qsizetype(n)) == '-')
            continue;
        count(lines[order[n]], met);
        ++metLines;
    }
    return metLines;
}

qint64 FlagRewrites::writeOneByOne(const std::vector<Line> &lines, const Met &met) {
    qint64 metLines = 0;
    for (const Line &line : lines) {
        const Vector &v = vectors_[size_t(line.vector)];
        // Index 0 holds the statement without the age and index 1 the one with it; each gets its
        // SQL on first use.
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
        // rowsAffected is read before close, and zero means the line changed since it was judged.
        const bool touched = q.rowsAffected() != 0;
        q.close();
        if (touched) {
            count(line, met);
            ++metLines;
        }
    }
    return metLines;
}

} // namespace zem
