#include "row_batch.h"
#include "database_name.h"
#include <QDate>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <ibase.h>

namespace fb {

namespace {

// Bytes of one packed parameter: two of them and the statement's other
// bytes fit a message (64 KiB).
constexpr int kPackedBytes = 32000;
constexpr int kDefaultMaxRows = 1000;
// A double that is not a whole number travels as its binary mantissa and
// exponent, rebuilt exactly by the server (its reading of a decimal text
// is not always the nearest double): the mantissa below 2^53 takes at most
// 17 characters, the exponent 5.
constexpr int kMantissaWidth = 17;
constexpr int kExponentWidth = 5;
constexpr qint64 kExactInteger = qint64(1) << 53;
// The first byte of a packed row: whether its fields fill their slots.
constexpr char kWholeRow = 'W';
constexpr char kMarkedRow = 'M';

int decimalDigits(int n) {
    int digits = 1;
    for (; n >= 10; n /= 10)
        ++digits;
    return digits;
}

bool isDouble(const QVariant &value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// The bytes of a value the server receives as text (a double it would
// receive as a double, and convert in its own way).
QByteArray textBytes(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        return value.toString().toLatin1();
    }
}

// d = mantissa * 2^exponent, the mantissa odd (or 0) and below 2^53.
std::pair<qint64, int> exactDouble(double d) {
    int exponent = 0;
    const double fraction = std::frexp(d, &exponent);
    qint64 mantissa = qint64(std::ldexp(fraction, 53));
    exponent -= 53;
    while (mantissa != 0 && mantissa % 2 == 0) {
        mantissa /= 2;
        ++exponent;
    }
    if (mantissa == 0)
        exponent = 0;
    return {mantissa, exponent};
}

void put(char *at, const QByteArray &bytes) {
    std::memcpy(at, bytes.constData(), size_t(bytes.size()));
}

QString packReturned(const QString &name) {
    return QStringLiteral("IIF(%1 IS NULL, 'N', LPAD(OCTET_LENGTH(%1), 3, '0') || %1)").arg(name);
}

} // namespace

RowBatch::RowBatch(Database &db, const QString &statement, std::vector<Field> fields,
                   std::vector<Field> returned)
    : query_(db), single_(db), fields_(std::move(fields)), returned_(std::move(returned)),
      statement_(statement), packedMode_(!DatabaseName::parse(db.name()).isLocal()),
      maxRows_(packedMode_ ? kDefaultMaxRows : 1) {
    single_.setSql(statement);
    if (!returned_.empty()) {
        int perRow = 1;
        for (const Field &f : returned_)
            perRow += 3 + f.width;
        packedLimit_ = kPackedBytes / perRow;
    }
}

void RowBatch::setMaxRows(int rows) {
    // One by one, each row runs as the next is added: the write follows
    // its reading as closely as it did without batches.
    packedMode_ = rows > 0;
    maxRows_ = rows > 0 ? rows : 1;
}

// The server describes the fields' types (a field may be declared "TYPE
// OF COLUMN") and each gets the slot its longest value needs.
void RowBatch::describeSlots() {
    QStringList casts;
    for (const Field &f : fields_)
        casts << QStringLiteral("CAST(NULL AS %1)").arg(f.type);
    Query describe(query_.database());
    describe.setSql(
        QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(casts.join(QStringLiteral(", "))));
    int offset = 1; // after the row's first byte
    bool packable = !fields_.empty();
    for (int i = 0; i < int(fields_.size()); ++i) {
        Slot slot;
        slot.offset = offset;
        switch (describe.fieldType(i)) {
        case SQL_TEXT:
        case SQL_VARYING:
            slot.width = int(describe.fieldLength(i));
            slot.lengthDigits = decimalDigits(slot.width);
            break;
        case SQL_SHORT:
            slot.kind = Slot::Number;
            slot.width = 7;
            break;
        case SQL_LONG:
            slot.kind = Slot::Number;
            slot.width = 12;
            break;
        case SQL_INT64:
            slot.kind = Slot::Number;
            slot.width = 21;
            break;
        case SQL_TYPE_DATE:
            slot.kind = Slot::Number;
            slot.width = 10;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            slot.kind = Slot::Double;
            slot.width = kMantissaWidth + kExponentWidth;
            break;
        default:
            packable = false;
            break;
        }
        offset += slot.lengthDigits + slot.width;
        slots_.push_back(slot);
    }
    describe.close();
    rowWidth_ = packable && offset <= kPackedBytes ? offset : 0;
    if (rowWidth_ > 0)
        query_.setSql(blockText());
}

// The assignment of a field from the row at ZB_P: a whole row's field
// fills its slot; in a marked row a text takes its length and a blank slot
// is NULL.
QString RowBatch::takeField(const Field &field, const Slot &slot, bool whole) const {
    const int value = slot.offset + slot.lengthDigits;
    const QString take = QStringLiteral("SUBSTRING(ZB_D FROM ZB_P + %1 FOR %2)");
    QString expression;
    if (whole)
        expression = take.arg(value).arg(slot.kind == Slot::Double ? kMantissaWidth : slot.width);
    else if (slot.kind == Slot::Text)
        expression = take.arg(value).arg(QStringLiteral("CAST(NULLIF(%1, '') AS INTEGER)")
                                             .arg(take.arg(slot.offset).arg(slot.lengthDigits)));
    else if (slot.kind == Slot::Number)
        expression = QStringLiteral("NULLIF(%1, '')").arg(take.arg(value).arg(slot.width));
    else
        expression = QStringLiteral("CAST(NULLIF(%1, '') AS BIGINT) * POWER(CAST(2 AS DOUBLE "
                                    "PRECISION), CAST(%2 AS INTEGER))")
                         .arg(take.arg(value).arg(kMantissaWidth),
                              take.arg(value + kMantissaWidth).arg(kExponentWidth));
    return QStringLiteral("      %1 = %2;\n").arg(field.name, expression);
}

QString RowBatch::blockText() const {
    QString sql = QStringLiteral("EXECUTE BLOCK (ZB_D0 VARCHAR(%1) CHARACTER SET NONE = :ZB_D0, "
                                 "ZB_D1 VARCHAR(%1) CHARACTER SET NONE = :ZB_D1)\n")
                      .arg(kPackedBytes);
    if (!returned_.empty())
        sql +=
            QStringLiteral("RETURNS (ZB_OUT VARCHAR(%1) CHARACTER SET NONE)\n").arg(kPackedBytes);
    sql += QStringLiteral("AS\nDECLARE ZB_D VARCHAR(%1) CHARACTER SET NONE;\n"
                          "DECLARE ZB_P INTEGER;\nDECLARE ZB_I INTEGER;\n")
               .arg(kPackedBytes);
    for (const std::vector<Field> *list : {&fields_, &returned_})
        for (const Field &f : *list)
            sql += QStringLiteral("DECLARE %1 %2;\n").arg(f.name, f.type);
    sql += QStringLiteral("BEGIN\n");
    if (!returned_.empty())
        sql += QStringLiteral("  ZB_OUT = '';\n");
    sql += QStringLiteral("  ZB_I = 0;\n  WHILE (ZB_I < 2) DO BEGIN\n"
                          "   ZB_D = IIF(ZB_I = 0, ZB_D0, ZB_D1);\n   ZB_P = 1;\n"
                          "   WHILE (ZB_P <= OCTET_LENGTH(ZB_D)) DO BEGIN\n"
                          "    IF (SUBSTRING(ZB_D FROM ZB_P FOR 1) = '%1') THEN BEGIN\n")
               .arg(QLatin1Char(kWholeRow));
    for (size_t i = 0; i < fields_.size(); ++i)
        sql += takeField(fields_[i], slots_[i], true);
    sql += QStringLiteral("    END ELSE BEGIN\n");
    for (size_t i = 0; i < fields_.size(); ++i)
        sql += takeField(fields_[i], slots_[i], false);
    sql += QStringLiteral("    END\n");
    QStringList into;
    for (const Field &f : returned_)
        into << u':' + f.name;
    sql +=
        QStringLiteral("    ") + statement_ +
        (into.isEmpty() ? QString() : QStringLiteral(" INTO ") + into.join(QStringLiteral(", "))) +
        QStringLiteral(";\n");
    if (!returned_.empty()) {
        QStringList packed;
        for (const Field &f : returned_)
            packed << packReturned(f.name);
        sql += QStringLiteral("    ZB_OUT = ZB_OUT || IIF(ROW_COUNT = 0, '0', '1' || %1);\n")
                   .arg(packed.join(QStringLiteral(" || ")));
    }
    sql += QStringLiteral("    ZB_P = ZB_P + %1;\n   END\n   ZB_I = ZB_I + 1;\n  END\n")
               .arg(rowWidth_);
    if (!returned_.empty())
        sql += QStringLiteral("  SUSPEND;\n");
    return sql + QStringLiteral("END");
}

// Writes the value into its slot (blank on entry).  Whole: it fills the
// slot and needs no length; Marked: it needs the marked row's reading;
// Impossible: it cannot travel as it would be bound (the server would
// convert or refuse it in its own way).
RowBatch::Packing RowBatch::packValue(char *at, const Slot &slot, const QVariant &value) const {
    const bool null = !value.isValid() || value.isNull();
    if (slot.kind == Slot::Double) {
        double d = 0;
        if (null)
            d = 0;
        else if (isDouble(value))
            d = value.toDouble();
        else if (isIntegerValue(value) && qAbs(value.toLongLong()) <= kExactInteger)
            d = double(value.toLongLong());
        else
            return Packing::Impossible;
        // The server's arithmetic would lose the sign of a zero.
        if (!std::isfinite(d) || (d == 0 && std::signbit(d)))
            return Packing::Impossible;
        char *exponent = at + slot.lengthDigits + kMantissaWidth;
        if (null) {
            *exponent = '0'; // the server reads it even for a NULL
            return Packing::Marked;
        }
        // A whole number below 2^53 is read exactly from its decimal text.
        if (d == std::trunc(d) && std::abs(d) <= double(kExactInteger)) {
            put(at, QByteArray::number(qint64(d)));
            *exponent = '0';
            return Packing::Whole;
        }
        const auto [mantissa, power] = exactDouble(d);
        put(at, QByteArray::number(mantissa));
        put(exponent, QByteArray::number(power));
        return Packing::Marked;
    }
    if (null)
        return Packing::Marked;
    if (isDouble(value))
        return Packing::Impossible;
    const QByteArray bytes = textBytes(value);
    if (bytes.size() > slot.width)
        return Packing::Impossible;
    if (slot.kind == Slot::Number) {
        // A blank slot reads as NULL; bound alone, a blank text is refused.
        if (bytes.trimmed().isEmpty())
            return Packing::Impossible;
        put(at, bytes);
        return Packing::Whole;
    }
    put(at, QByteArray::number(bytes.size()).rightJustified(slot.lengthDigits, '0'));
    put(at + slot.lengthDigits, bytes);
    return bytes.size() == slot.width ? Packing::Whole : Packing::Marked;
}

// Packs the row into row_; false when a value cannot travel packed.
bool RowBatch::packRow(const QVariantList &values) {
    row_.fill(' ', rowWidth_);
    bool whole = true;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const QVariant value = int(i) < values.size() ? values[int(i)] : QVariant();
        const Packing p = packValue(row_.data() + slots_[i].offset, slots_[i], value);
        if (p == Packing::Impossible)
            return false;
        whole = whole && p == Packing::Whole;
    }
    row_[0] = whole ? kWholeRow : kMarkedRow;
    return true;
}

bool RowBatch::tryAdd(const QVariantList &values) {
    if (int(rows_.size()) >= std::min(maxRows_, packedMode_ ? packedLimit_ : maxRows_))
        return false;
    if (packedMode_ && !oneByOne_) {
        if (rowWidth_ < 0)
            describeSlots();
        if (rowWidth_ == 0 || !packRow(values)) {
            oneByOne_ = true;
        } else {
            // The rows fill the first parameter, then the second: their
            // order is the order they are run in.
            int slot = packed_[1].isEmpty() ? 0 : 1;
            if (packed_[slot].size() + row_.size() > kPackedBytes) {
                if (slot == 1)
                    return false;
                slot = 1;
            }
            packed_[slot] += row_;
        }
    }
    rows_.push_back(values);
    return true;
}

void RowBatch::clear() {
    rows_.clear();
    packed_[0].clear();
    packed_[1].clear();
    oneByOne_ = false;
}

std::vector<RowBatch::RowResult> RowBatch::run() {
    if (rows_.empty())
        return {};
    if (!packedMode_ || oneByOne_)
        return runOneByOne();
    std::vector<RowResult> results;
    try {
        query_.bind(0, packed_[0]);
        query_.bind(1, packed_[1]);
        if (returned_.empty()) {
            query_.exec();
        } else {
            if (!query_.first())
                throw DbError(QStringLiteral("Lote sem resposta do servidor"));
            results = unpack(query_.raw(0));
        }
    } catch (...) {
        query_.close();
        throw;
    }
    query_.close();
    clear();
    return results;
}

// On the embedded engine a statement per row costs no round trip and is
// cheaper than unpacking: the rows run one by one, the statement bound by
// the names of its parameters.
std::vector<RowBatch::RowResult> RowBatch::runOneByOne() {
    if (fieldOfParam_.empty()) {
        for (const QString &name : single_.paramNames()) {
            int field = -1;
            for (size_t f = 0; f < fields_.size() && field < 0; ++f)
                if (fields_[f].name.compare(name, Qt::CaseInsensitive) == 0)
                    field = int(f);
            fieldOfParam_.push_back(field);
        }
    }
    std::vector<RowResult> results;
    size_t done = 0;
    try {
        for (; done < rows_.size(); ++done) {
            const QVariantList &row = rows_[done];
            for (size_t p = 0; p < fieldOfParam_.size(); ++p)
                single_.bind(int(p), fieldOfParam_[p] >= 0 && fieldOfParam_[p] < row.size()
                                         ? row[fieldOfParam_[p]]
                                         : QVariant());
            single_.exec();
            if (!returned_.empty()) {
                RowResult r;
                r.touched = single_.rowsAffected() != 0;
                for (int col = 0; r.touched && col < int(returned_.size()); ++col) {
                    if (single_.isNull(col))
                        r.values.emplace_back();
                    else
                        r.values.emplace_back(single_.raw(col));
                }
                results.push_back(std::move(r));
            }
        }
    } catch (...) {
        // The rows written stay written; the others are left for the caller.
        single_.close();
        rows_.erase(rows_.begin(), rows_.begin() + qsizetype(done));
        throw;
    }
    single_.close();
    clear();
    return results;
}

std::vector<RowBatch::RowResult> RowBatch::unpack(const QByteArray &out) const {
    std::vector<RowResult> results;
    results.reserve(rows_.size());
    qsizetype at = 0;
    auto fail = [] { throw DbError(QStringLiteral("Resposta de lote malformada")); };
    while (at < out.size()) {
        RowResult r;
        r.touched = out.at(at++) == '1';
        if (r.touched) {
            for (size_t f = 0; f < returned_.size(); ++f) {
                if (at >= out.size())
                    fail();
                if (out.at(at) == 'N') {
                    r.values.emplace_back();
                    ++at;
                    continue;
                }
                bool ok = false;
                const int n = out.mid(at, 3).toInt(&ok);
                if (!ok || at + 3 + n > out.size())
                    fail();
                r.values.emplace_back(out.mid(at + 3, n));
                at += 3 + n;
            }
        }
        results.push_back(std::move(r));
    }
    if (results.size() != rows_.size())
        fail();
    return results;
}

} // namespace fb
