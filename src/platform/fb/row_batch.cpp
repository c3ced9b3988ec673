#include "row_batch.h"
#include "database_name.h"
#include <QDate>
#include <QStringList>
#include <cmath>

namespace fb {

namespace {

// Bytes of one packed parameter: two of them and the statement's other
// bytes fit a message (64 KiB).
constexpr int kPackedBytes = 32000;
constexpr int kMaxValueBytes = 999; // three digits of length
constexpr int kDefaultMaxRows = 1000;

// A field: "N" for NULL, else a letter, three digits of length and the
// bytes: "T" text taken as it is, "D" a double as its binary mantissa and
// exponent ("m,e"), rebuilt exactly by the server (its reading of a decimal
// text is not always the nearest double).
QString unpackField(const QString &name) {
    return QStringLiteral(
               "    ZB_C = SUBSTRING(ZB_D FROM ZB_P FOR 1);\n"
               "    IF (ZB_C = 'N') THEN BEGIN %1 = NULL; ZB_P = ZB_P + 1; END\n"
               "    ELSE BEGIN ZB_N = CAST(SUBSTRING(ZB_D FROM ZB_P + 1 FOR 3) AS INTEGER); "
               "ZB_T = SUBSTRING(ZB_D FROM ZB_P + 4 FOR ZB_N); ZB_P = ZB_P + 4 + ZB_N;\n"
               "     IF (ZB_C = 'D') THEN BEGIN ZB_K = POSITION(',' IN ZB_T); "
               "%1 = CAST(LEFT(ZB_T, ZB_K - 1) AS BIGINT) * POWER(CAST(2 AS DOUBLE PRECISION), "
               "CAST(SUBSTRING(ZB_T FROM ZB_K + 1) AS INTEGER)); END\n"
               "     ELSE %1 = ZB_T;\n    END\n")
        .arg(name);
}

QByteArray exactDouble(double d) {
    if (!std::isfinite(d))
        throw DbError(QStringLiteral("Valor numérico inválido para um lote"));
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
    return QByteArray::number(mantissa) + ',' + QByteArray::number(exponent);
}

QString packReturned(const QString &name) {
    return QStringLiteral("IIF(%1 IS NULL, 'N', LPAD(OCTET_LENGTH(%1), 3, '0') || %1)").arg(name);
}

} // namespace

RowBatch::RowBatch(Database &db, const QString &statement, std::vector<Field> fields,
                   std::vector<Field> returned)
    : query_(db), single_(db), fields_(std::move(fields)), returned_(std::move(returned)),
      packedMode_(!DatabaseName::parse(db.name()).isLocal()),
      maxRows_(packedMode_ ? kDefaultMaxRows : 1) {
    query_.setSql(blockText(statement));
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

QString RowBatch::blockText(const QString &statement) const {
    QString sql = QStringLiteral("EXECUTE BLOCK (ZB_D0 VARCHAR(%1) CHARACTER SET NONE = :ZB_D0, "
                                 "ZB_D1 VARCHAR(%1) CHARACTER SET NONE = :ZB_D1)\n")
                      .arg(kPackedBytes);
    if (!returned_.empty())
        sql +=
            QStringLiteral("RETURNS (ZB_OUT VARCHAR(%1) CHARACTER SET NONE)\n").arg(kPackedBytes);
    sql += QStringLiteral("AS\nDECLARE ZB_D VARCHAR(%1) CHARACTER SET NONE;\n"
                          "DECLARE ZB_P INTEGER;\nDECLARE ZB_N INTEGER;\nDECLARE ZB_I INTEGER;\n"
                          "DECLARE ZB_K INTEGER;\nDECLARE ZB_C CHAR(1) CHARACTER SET NONE;\n"
                          "DECLARE ZB_T VARCHAR(999) CHARACTER SET NONE;\n")
               .arg(kPackedBytes);
    for (const std::vector<Field> *list : {&fields_, &returned_})
        for (const Field &f : *list)
            sql += QStringLiteral("DECLARE %1 %2;\n").arg(f.name, f.type);
    sql += QStringLiteral("BEGIN\n");
    if (!returned_.empty())
        sql += QStringLiteral("  ZB_OUT = '';\n");
    sql += QStringLiteral("  ZB_I = 0;\n  WHILE (ZB_I < 2) DO BEGIN\n"
                          "   ZB_D = IIF(ZB_I = 0, ZB_D0, ZB_D1);\n   ZB_P = 1;\n"
                          "   WHILE (ZB_P <= OCTET_LENGTH(ZB_D)) DO BEGIN\n");
    for (const Field &f : fields_)
        sql += unpackField(f.name);
    QStringList into;
    for (const Field &f : returned_)
        into << u':' + f.name;
    sql +=
        QStringLiteral("    ") + statement +
        (into.isEmpty() ? QString() : QStringLiteral(" INTO ") + into.join(QStringLiteral(", "))) +
        QStringLiteral(";\n");
    if (!returned_.empty()) {
        QStringList packed;
        for (const Field &f : returned_)
            packed << packReturned(f.name);
        sql += QStringLiteral("    ZB_OUT = ZB_OUT || IIF(ROW_COUNT = 0, '0', '1' || %1);\n")
                   .arg(packed.join(QStringLiteral(" || ")));
    }
    sql += QStringLiteral("   END\n   ZB_I = ZB_I + 1;\n  END\n");
    if (!returned_.empty())
        sql += QStringLiteral("  SUSPEND;\n");
    return sql + QStringLiteral("END");
}

void RowBatch::append(QByteArray &packed, const QVariant &value) {
    if (!value.isValid() || value.isNull()) {
        packed += 'N';
        return;
    }
    QByteArray bytes;
    char kind = 'T';
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        bytes = exactDouble(value.toDouble());
        kind = 'D';
        break;
    case QMetaType::QDate:
        bytes = value.toDate().toString(Qt::ISODate).toLatin1();
        break;
    case QMetaType::QByteArray:
        bytes = value.toByteArray();
        break;
    case QMetaType::QString:
        bytes = value.toString().toLatin1();
        break;
    default:
        bytes = value.toString().toLatin1();
        break;
    }
    if (bytes.size() > kMaxValueBytes)
        throw DbError(
            QStringLiteral("Texto longo demais para um lote: %1 bytes").arg(bytes.size()));
    packed += kind;
    packed += QByteArray::number(bytes.size()).rightJustified(3, '0');
    packed += bytes;
}

bool RowBatch::tryAdd(const QVariantList &values) {
    if (int(rows_.size()) >= std::min(maxRows_, packedMode_ ? packedLimit_ : maxRows_))
        return false;
    if (!packedMode_) {
        rows_.push_back(values);
        return true;
    }
    row_.clear();
    for (int i = 0; i < int(fields_.size()); ++i)
        append(row_, i < values.size() ? values[i] : QVariant());
    if (row_.size() > kPackedBytes)
        throw DbError(QStringLiteral("Linha longa demais para um lote"));
    // The rows fill the first parameter, then the second: their order is
    // the order they are run in.
    int slot = packed_[1].isEmpty() ? 0 : 1;
    if (packed_[slot].size() + row_.size() > kPackedBytes) {
        if (slot == 1)
            return false;
        slot = 1;
    }
    packed_[slot] += row_;
    rows_.push_back(values);
    return true;
}

void RowBatch::clear() {
    rows_.clear();
    packed_[0].clear();
    packed_[1].clear();
}

std::vector<RowBatch::RowResult> RowBatch::run() {
    if (rows_.empty())
        return {};
    if (!packedMode_)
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
