/*
 * Wraps one prepared statement and its cursor on the database's current transaction. prepare()
 * turns the named-parameter text into a statement, keeps the parameter names and lays out the
 * output row as slots over one buffer. setParam() stores each bound value as a tagged Param.
 * buildInput() derives an input message from those kinds, rebuilding it only when the (type,
 * capacity) signature changes. exec() and open() run the statement; next() fetches into the output
 * buffer, which the accessors decode by slot offset. The Database registry lets the owner close
 * cursors and release statements when a transaction or attachment ends.
 */
#include "query.h"
#include "call_counts.h"
#include "client.h"
#include "sql_params.h"
#include <QDate>
#include <cmath>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace fb {

namespace {
// Longest text value, in bytes, that buildInput() accepts for one parameter before it throws.
constexpr unsigned kMaxText = 32765;

} // namespace

// Registration lets Database call closeCursorOnly() and releaseStatement() on this query when a
// transaction ends or the attachment goes.
Query::Query(Database &db) : db_(db) {
    db_.registerQuery(this);
}

// A destructor must not throw, so failures from the client library are swallowed here;
// unregistering still runs afterwards.
Query::~Query() {
    try {
        closeCursorOnly();
        releaseStatement();
    } catch (...) {
    }
    db_.unregisterQuery(this);
}

// An open cursor is closed but the statement is kept: prepare() compares preparedSql_ later and
// prepares again only if the text differs.
void Query::setSql(const QString &sql) {
    if (cursor_)
        closeCursorOnly();
    if (sql != sql_)
        sql_ = sql;
    // Values never carry over to the next statement; the parameter names
    // belong to the prepared text and are refreshed by prepare().
    for (Param &p : params_)
        p = Param{};
}

// Goes through setSql(), so each added line also closes the cursor and empties the parameters;
// lines are joined with a newline.
void Query::add(const QString &line) {
    if (!sql_.isEmpty())
        sql_ += u'\n';
    setSql(sql_ + line);
}

// Reuses the statement while both the text and the database generation match the ones it was
// prepared under; otherwise it is released and prepared again in dialect 3, under
// db_.transaction(), which starts a transaction if none is open.
void Query::prepare() {
    if (statement_ && preparedSql_ == sql_ && preparedGeneration_ == db_.generation())
        return;
    releaseStatement();
    const ParsedSql parsed = parseNamedParams(sql_);
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        statement_ = db_.attachment()->prepare(st, db_.transaction(), unsigned(parsed.sql.size()),
                                               parsed.sql.constData(), 3,
                                               IStatement::PREPARE_PREFETCH_METADATA);
    } catch (const FbException &e) {
        // Nulled before rethrowing so no half-made handle stays; releaseStatement() already
        // cleared preparedSql_, so the next call tries again.
        statement_ = nullptr;
        client::rethrow(e);
    }
    names_ = parsed.names;
    preparedSql_ = sql_;
    preparedGeneration_ = db_.generation();
    // params_ only grows: entries beyond names_ left from a longer earlier statement are never
    // read by buildInput().
    if (params_.size() < size_t(names_.size()))
        params_.resize(names_.size());
    describeOutput();
}

// Prepares first so the names belong to the current text.
QStringList Query::paramNames() {
    prepare();
    return names_;
}

// Bool and char types are not listed, so setParam() sends them as text through
// QVariant::toString().
bool isIntegerValue(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

// A negative position is ignored silently. text is cleared first so an earlier string does not
// linger under another kind. toLatin1() turns characters outside Latin-1 into '?'.
void Query::setParam(int pos, const QVariant &v) {
    if (pos < 0)
        return;
    if (size_t(pos) >= params_.size())
        params_.resize(pos + 1);
    Param &p = params_[pos];
    p.text.clear();
    if (!v.isValid() || v.isNull()) {
        p.kind = Param::Null;
        return;
    }
    if (isIntegerValue(v)) {
        p.kind = Param::Int;
        p.i = v.toLongLong();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        p.kind = Param::Double;
        p.d = v.toDouble();
        break;
    case QMetaType::QByteArray:
        p.kind = Param::Text;
        p.text = v.toByteArray();
        break;
    default:
        p.kind = Param::Text;
        p.text = v.toString().toLatin1();
        break;
    }
}

// The position is checked against the prepared parameter names, so the statement must prepare
// before the bind can succeed.
void Query::bind(int pos, const QVariant &value) {
    prepare();
    if (pos < 0 || pos >= names_.size())
        throw DbError(QStringLiteral("Parâmetro %1 inexistente").arg(pos));
    setParam(pos, value);
}

// The key is uppercased and a leading colon dropped, so "code" and ":CODE" match the same entry;
// every position with that name gets the value, e.g. a name used at positions 0 and 2 sets both.
void Query::bind(const QString &name, const QVariant &value) {
    prepare();
    QString key = name.toUpper();
    if (key.startsWith(u':'))
        key.remove(0, 1);
    bool found = false;
    for (int i = 0; i < names_.size(); ++i) {
        if (names_[i] == key) {
            setParam(i, value);
            found = true;
        }
    }
    if (!found)
        throw DbError(QStringLiteral("Parâmetro %1 inexistente").arg(name));
}

// Extra values are ignored; positions without a value keep what they had (Null after setSql() or
// close()).
void Query::bindAll(const QVariantList &values) {
    prepare();
    for (int i = 0; i < values.size() && i < names_.size(); ++i)
        setParam(i, values[i]);
}

// Each parameter's wire type follows the kind of the value bound, not the declared column type:
// text as VARYING, numbers as DOUBLE or INT64.
void Query::buildInput() {
    const size_t n = size_t(names_.size());
    if (n == 0)
        return;
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        std::vector<std::pair<unsigned, unsigned>> sig(n);
        IMessageMetadata *declared = statement_->getInputMetadata(st);
        for (size_t i = 0; i < n; ++i) {
            const Param &p = params_[i];
            const auto old =
                i < inSignature_.size() ? inSignature_[i] : std::pair<unsigned, unsigned>{0, 0};
            switch (p.kind) {
            // Example: a column declared 10 wide with value "abc" gives capacity 10, a 12-byte
            // value gives 12, and an empty string still gets 1.
            case Param::Text: {
                // The declared width when the value fits, so the server
                // checks lengths against the column; a longer value is sent
                // whole and refused by the server with its own message.
                const unsigned declaredLen = declared->getLength(st, unsigned(i));
                const unsigned len = unsigned(p.text.size());
                if (len > kMaxText)
                    throw DbError(QStringLiteral("Texto longo demais para o parâmetro %1")
                                      .arg(names_[int(i)]));
                sig[i] = {SQL_VARYING, std::max({len, declaredLen, 1u})};
                break;
            }
            case Param::Double:
                sig[i] = {SQL_DOUBLE, 8};
                break;
            case Param::Int:
                sig[i] = {SQL_INT64, 8};
                break;
            case Param::Null:
                // NULL reuses this position's previous type so alternating NULL and a value does
                // not force a new metadata; a first NULL gets VARYING of 32.
                sig[i] = old.first ? old : std::pair<unsigned, unsigned>{SQL_VARYING, 32};
                break;
            }
        }
        // The builder starts from the declared metadata and overrides type, length and scale;
        // character set 0 is set for VARYING so the bytes are passed through unconverted.
        if (!inMeta_ || sig != inSignature_) {
            IMetadataBuilder *b = declared->getBuilder(st);
            for (size_t i = 0; i < n; ++i) {
                b->setType(st, unsigned(i), sig[i].first);
                b->setSubType(st, unsigned(i), 0);
                b->setLength(st, unsigned(i), sig[i].second);
                b->setScale(st, unsigned(i), 0);
                if (sig[i].first == SQL_VARYING)
                    b->setCharSet(st, unsigned(i), 0);
            }
            IMessageMetadata *meta = b->getMetadata(st);
            b->release();
            if (inMeta_)
                inMeta_->release();
            inMeta_ = meta;
            inSignature_ = sig;
            inSlots_.assign(n, Slot{});
            for (size_t i = 0; i < n; ++i) {
                inSlots_[i].type = sig[i].first;
                inSlots_[i].length = sig[i].second;
                inSlots_[i].offset = inMeta_->getOffset(st, unsigned(i));
                inSlots_[i].nullOffset = inMeta_->getNullOffset(st, unsigned(i));
            }
            // The buffer is zeroed only when the layout changes; later calls overwrite each
            // field's indicator and value in place.
            inBuf_.assign(inMeta_->getMessageLength(st), 0);
        }
        declared->release();
    } catch (const FbException &e) {
        client::rethrow(e);
    }
    for (size_t i = 0; i < n; ++i) {
        const Param &p = params_[i];
        const Slot &s = inSlots_[i];
        unsigned char *at = inBuf_.data() + s.offset;
        *reinterpret_cast<short *>(inBuf_.data() + s.nullOffset) = p.kind == Param::Null ? -1 : 0;
        switch (p.kind) {
        case Param::Text: {
            // VARYING layout: a 2-byte length followed by the bytes, which fit because capacity
            // was set at least this long.
            const auto len = uint16_t(p.text.size());
            std::memcpy(at, &len, 2);
            std::memcpy(at + 2, p.text.constData(), len);
            break;
        }
        case Param::Double:
            std::memcpy(at, &p.d, 8);
            break;
        case Param::Int:
            std::memcpy(at, &p.i, 8);
            break;
        case Param::Null:
            break;
        }
    }
}

// Runs only from prepare(). Columns are named by alias, else by field name, trimmed and
// uppercased. With duplicate names the first column wins in outIndex_: two columns named ID make
// fieldIndex("id") return 0.
void Query::describeOutput() {
    if (outMeta_) {
        outMeta_->release();
        outMeta_ = nullptr;
    }
    outSlots_.clear();
    outNames_.clear();
    outIndex_.clear();
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        outMeta_ = statement_->getOutputMetadata(st);
        const unsigned n = outMeta_->getCount(st);
        for (unsigned i = 0; i < n; ++i) {
            Slot s;
            s.type = outMeta_->getType(st, i);
            s.length = outMeta_->getLength(st, i);
            s.scale = outMeta_->getScale(st, i);
            s.offset = outMeta_->getOffset(st, i);
            s.nullOffset = outMeta_->getNullOffset(st, i);
            outSlots_.push_back(s);
            QString alias = QString::fromLatin1(outMeta_->getAlias(st, i)).trimmed().toUpper();
            if (alias.isEmpty())
                alias = QString::fromLatin1(outMeta_->getField(st, i)).trimmed().toUpper();
            outNames_ << alias;
            if (!outIndex_.contains(alias))
                outIndex_.insert(alias, int(i));
        }
        outBuf_.assign(outMeta_->getMessageLength(st), 0);
    } catch (const FbException &e) {
        client::rethrow(e);
    }
}

// A select is opened and closed at once, so no row is read. Any other statement runs directly;
// when it has output columns, as with RETURNING or a procedure call, its one row lands in outBuf_
// and hasRow_ lets the accessors read it.
void Query::exec() {
    prepare();
    buildInput();
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        const unsigned type = statement_->getType(st);
        if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
            detail::countOpen();
            IResultSet *rs =
                statement_->openCursor(st, db_.transaction(), names_.isEmpty() ? nullptr : inMeta_,
                                       names_.isEmpty() ? nullptr : inBuf_.data(), outMeta_, 0);
            rs->close(st);
        } else {
            detail::countExecution();
            statement_->execute(st, db_.transaction(), names_.isEmpty() ? nullptr : inMeta_,
                                names_.isEmpty() ? nullptr : inBuf_.data(),
                                outSlots_.empty() ? nullptr : outMeta_,
                                outSlots_.empty() ? nullptr : outBuf_.data());
            hasRow_ = !outSlots_.empty();
        }
    } catch (const FbException &e) {
        client::rethrow(e);
    }
}

// Any earlier cursor is closed first; hasRow_ stays false until next() succeeds.
void Query::open() {
    closeCursorOnly();
    prepare();
    buildInput();
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        detail::countOpen();
        cursor_ =
            statement_->openCursor(st, db_.transaction(), names_.isEmpty() ? nullptr : inMeta_,
                                   names_.isEmpty() ? nullptr : inBuf_.data(), outMeta_, 0);
    } catch (const FbException &e) {
        cursor_ = nullptr;
        client::rethrow(e);
    }
    hasRow_ = false;
}

// Anything other than RESULT_OK (the end of the rows) returns false; the cursor stays open until
// closed.
bool Query::next() {
    if (!cursor_)
        return false;
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        detail::countFetch();
        hasRow_ = cursor_->fetchNext(st, outBuf_.data()) == IStatus::RESULT_OK;
    } catch (const FbException &e) {
        hasRow_ = false;
        client::rethrow(e);
    }
    return hasRow_;
}

// Re-executes the statement each time, so it always starts again from the first row.
bool Query::first() {
    open();
    return next();
}

// On a failed close() the interface is released instead; either way the handle is dropped.
void Query::closeCursorOnly() {
    hasRow_ = false;
    if (!cursor_)
        return;
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        cursor_->close(st);
    } catch (const FbException &) {
        cursor_->release();
    }
    cursor_ = nullptr;
}

// The statement stays prepared; only the cursor and the bound values go.
void Query::close() {
    closeCursorOnly();
    for (Param &p : params_)
        p = Param{};
}

// Returns 0 when nothing is prepared; otherwise reports the count for the last execution of the
// statement.
qint64 Query::rowsAffected() {
    if (!statement_)
        return 0;
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    try {
        return qint64(statement_->getAffectedRecords(st));
    } catch (const FbException &e) {
        client::rethrow(e);
    }
}

// With a live attachment the statement is freed on the server; when the attachment is gone, or
// free fails, only the local interface is released. Clearing inSignature_ and preparedSql_ forces
// the next prepare() and buildInput() to rebuild everything.
void Query::releaseStatement() {
    closeCursorOnly();
    client::OwnedStatus ownedStatus;
    client::Status *st = &ownedStatus.get();
    if (inMeta_) {
        inMeta_->release();
        inMeta_ = nullptr;
    }
    if (outMeta_) {
        outMeta_->release();
        outMeta_ = nullptr;
    }
    inSignature_.clear();
    if (statement_) {
        try {
            if (db_.isConnected())
                statement_->free(st);
            else
                statement_->release();
        } catch (const FbException &) {
            statement_->release();
        }
        statement_ = nullptr;
    }
    preparedSql_.clear();
}

// The field accessors prepare first, so column names and types are known before any open().
int Query::fieldCount() {
    prepare();
    return int(outSlots_.size());
}

QString Query::fieldName(int col) {
    prepare();
    return outNames_.value(col);
}

int Query::fieldIndex(const QString &name) {
    prepare();
    return outIndex_.value(name.toUpper(), -1);
}

unsigned Query::fieldType(int col) {
    prepare();
    return col >= 0 && size_t(col) < outSlots_.size() ? outSlots_[col].type : 0;
}

unsigned Query::fieldLength(int col) {
    prepare();
    return col >= 0 && size_t(col) < outSlots_.size() ? outSlots_[col].length : 0;
}

// Name-based accessors throw here instead of reading with -1.
int Query::need(const QString &name) const {
    const int i = outIndex_.value(name.toUpper(), -1);
    if (i < 0)
        throw DbError(QStringLiteral("Campo %1 não encontrado").arg(name));
    return i;
}

// Without a current row, or for a column out of range, every accessor sees NULL and returns an
// empty value.
bool Query::isNull(int col) const {
    if (!hasRow_ || col < 0 || size_t(col) >= outSlots_.size())
        return true;
    return *reinterpret_cast<const short *>(outBuf_.data() + outSlots_[col].nullOffset) != 0;
}

// CHAR comes back at its full declared length, padding included. Blobs are read segment by
// segment, 8192 bytes at a time, through the current transaction; any result other than a full or
// partial segment ends the loop.
QByteArray Query::raw(int col) const {
    if (isNull(col))
        return {};
    const Slot &s = outSlots_[col];
    const unsigned char *at = outBuf_.data() + s.offset;
    switch (s.type) {
    case SQL_TEXT:
        return QByteArray(reinterpret_cast<const char *>(at), int(s.length));
    case SQL_VARYING: {
        uint16_t len;
        std::memcpy(&len, at, 2);
        return QByteArray(reinterpret_cast<const char *>(at + 2), len);
    }
    case SQL_BLOB: {
        QByteArray out;
        client::OwnedStatus ownedStatus;
        client::Status *st = &ownedStatus.get();
        try {
            ISC_QUAD id;
            std::memcpy(&id, at, sizeof id);
            IBlob *blob = db_.attachment()->openBlob(st, db_.transaction(), &id, 0, nullptr);
            char seg[8192];
            for (;;) {
                unsigned got = 0;
                int r = blob->getSegment(st, sizeof seg, seg, &got);
                if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                    out.append(seg, int(got));
                else
                    break;
            }
            blob->close(st);
        } catch (const FbException &e) {
            client::rethrow(e);
        }
        return out;
    }
    default: {
        const QVariant v = value(col);
        return v.toString().toLatin1();
    }
    }
}

// text() takes text columns straight from the buffer without going through value().
QString Query::text(int col) const {
    const Slot *s = (col >= 0 && size_t(col) < outSlots_.size()) ? &outSlots_[col] : nullptr;
    if (!s || isNull(col))
        return {};
    // Text columns straight from the row buffer: a listing reads many.
    const char *at = reinterpret_cast<const char *>(outBuf_.data() + s->offset);
    if (s->type == SQL_TEXT)
        return QString::fromLatin1(at, qsizetype(s->length));
    if (s->type == SQL_VARYING) {
        uint16_t len;
        std::memcpy(&len, at, 2);
        return QString::fromLatin1(at + 2, qsizetype(len));
    }
    if (s->type == SQL_BLOB)
        return QString::fromLatin1(raw(col));
    return value(col).toString();
}

// Scaled integers become doubles: stored 12345 with scale -2 gives 123.45. A timestamp yields only
// its date part; types not listed give an invalid QVariant.
QVariant Query::value(int col) const {
    if (isNull(col))
        return {};
    const Slot &s = outSlots_[col];
    const unsigned char *at = outBuf_.data() + s.offset;
    auto scaled = [&](qint64 v) -> QVariant {
        if (s.scale == 0)
            return QVariant(v);
        return QVariant(double(v) * std::pow(10.0, s.scale));
    };
    switch (s.type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        return QString::fromLatin1(raw(col));
    case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, at, 2);
        return scaled(v);
    }
    case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, at, 4);
        return scaled(v);
    }
    case SQL_INT64: {
        int64_t v;
        std::memcpy(&v, at, 8);
        return scaled(v);
    }
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, at, 4);
        return double(v);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, at, 8);
        return v;
    }
    case SQL_BOOLEAN:
        return bool(*at);
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP: {
        ISC_DATE d;
        std::memcpy(&d, at, sizeof d);
        unsigned y = 0, m = 0, day = 0;
        client::util()->decodeDate(d, &y, &m, &day);
        return QDate(int(y), int(m), int(day));
    }
    default:
        return {};
    }
}

// Strings are trimmed so blank-padded CHAR values parse; NULL or unparsable text yields 0.
double Query::toDouble(int col) const {
    const QVariant v = value(col);
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toDouble();
    return v.toDouble();
}

// Doubles are rounded half away from zero: 2.5 gives 3, -2.5 gives -3. Text such as "12.7" does
// not parse as a whole number and yields 0.
qint64 Query::toInt(int col) const {
    const QVariant v = value(col);
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toLongLong();
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

} // namespace fb
