// The write of a whole sheet typed in an entry screen, in one execution of
// an EXECUTE BLOCK: through a server a sheet's save then costs one round
// trip instead of a statement per line and the counts around them.
#include "production_writer.h"
#include "schema.h"
#include "session.h"
#include <stdexcept>

namespace zem {

namespace {

// Each column written through `pattern` (%1 the column), joined by `glue`.
QString columnList(const std::vector<const char *> &columns, const QString &pattern,
                   const QString &glue) {
    QStringList parts;
    for (const char *c : columns)
        parts << pattern.arg(QLatin1String(c));
    return parts.join(glue);
}

// Bytes of the packed lines of one execution.  A line is its operation
// ('D' removes it, 'W' writes it), then its number and, when written, each
// value: a value is its length in bytes (kLengthDigits digits) and its
// bytes, as the value would be bound alone (Latin-1; a whole number as
// its decimal text).
constexpr int kSheetBytes = 32000;
constexpr int kLengthDigits = 3;
constexpr int kLongestValue = 999;

QByteArray valueBytes(const QVariant &value) {
    if (fb::isIntegerValue(value))
        return QByteArray::number(value.toLongLong());
    if (value.typeId() != QMetaType::QString)
        throw std::invalid_argument("a sheet's values are texts or whole numbers");
    return value.toString().toLatin1();
}

void pack(QByteArray &out, const QByteArray &bytes) {
    if (bytes.size() > kLongestValue)
        throw fb::DbError(
            QStringLiteral("Valor longo demais para a folha: %1 bytes").arg(bytes.size()));
    out += QByteArray::number(bytes.size()).rightJustified(kLengthDigits, '0');
    out += bytes;
}

QByteArray packedLine(const SheetLineWrite &line, size_t columns) {
    QByteArray out(1, line.remove ? 'D' : 'W');
    pack(out, line.seq.toLatin1());
    if (line.remove)
        return out;
    if (size_t(line.values.size()) != columns)
        throw std::invalid_argument("a written line carries a value for each column");
    for (const QVariant &v : line.values)
        pack(out, valueBytes(v));
    return out;
}

// The line's rows: its key, and the movement when `withMovement`.
QString lineCondition(bool individualised, bool withMovement) {
    QString where = sheetBlockCondition(individualised) + QStringLiteral(" AND PRD_SEQ = :SEQ");
    if (withMovement)
        where += QStringLiteral(" AND PRD_MVM = :MVM");
    return where;
}

// Reads the next packed value into `variable`.
QString unpackInto(const QString &variable) {
    return QStringLiteral("      N = CAST(SUBSTRING(ZD FROM P FOR %1) AS INTEGER);\n"
                          "      %2 = SUBSTRING(ZD FROM P + %1 FOR N);\n"
                          "      P = P + %1 + N;\n")
        .arg(kLengthDigits)
        .arg(variable);
}

// The count of the sheet's rows into the variables named prefix0..
QString countInto(bool individualised, const QString &prefix) {
    const QStringList counts = productionCountExpressions();
    QStringList into;
    for (int i = 0; i < counts.size(); ++i)
        into << QStringLiteral(":%1%2").arg(prefix).arg(i);
    return QStringLiteral("    SELECT %1 FROM S_PRD WHERE %2 INTO %3;\n")
        .arg(counts.join(QStringLiteral(", ")), sheetBlockCondition(individualised),
             into.join(QStringLiteral(", ")));
}

// The change of the counts recorded as a row of the totals when any count
// changed, under the group's origin and establishment without trailing
// blanks (as the counts key them).
QString recordChange() {
    const QStringList columns = productionCountColumns();
    QStringList changed, differences;
    for (int i = 0; i < columns.size(); ++i) {
        const QString d = QStringLiteral("COALESCE(:A%1, 0) - COALESCE(:B%1, 0)").arg(i);
        changed << d + QStringLiteral(" <> 0");
        differences << d;
    }
    return QStringLiteral(
               "    IF (%1) THEN\n"
               "      INSERT INTO S_PRD_TOT (TOT_ORG, TOT_UID, %2)\n"
               "      VALUES (TRIM(TRAILING FROM :ORG), TRIM(TRAILING FROM :UID), %3);\n")
        .arg(changed.join(QStringLiteral(" OR ")), columns.join(QStringLiteral(", ")),
             differences.join(QStringLiteral(", ")));
}

// The block: the inputs are the packed lines and the sheet's key; it
// answers HELD = 0, having written nothing, when the register row is
// another attachment's.
QString sheetBlock(bool individualised, const std::vector<const char *> &columns,
                   bool countTotals) {
    QString sql = QStringLiteral("EXECUTE BLOCK (ZD VARCHAR(%1) CHARACTER SET NONE = :ZD, %2)\n"
                                 "RETURNS (HELD INTEGER)\nAS\n"
                                 "DECLARE P INTEGER = 1;\nDECLARE N INTEGER;\n"
                                 "DECLARE OP CHAR(1) CHARACTER SET NONE;\n"
                                 "DECLARE SEQ %3;\n")
                      .arg(kSheetBytes)
                      .arg(sheetBlockInputs(), QLatin1String(productionColumnType("PRD_SEQ")));
    for (const char *c : columns)
        sql += QStringLiteral("DECLARE %1 %2;\n")
                   .arg(QLatin1String(c), QLatin1String(productionColumnType(c)));
    const int counts = int(productionCountColumns().size());
    if (countTotals)
        for (int i = 0; i < counts; ++i)
            sql += QStringLiteral("DECLARE B%1 BIGINT;\nDECLARE A%1 BIGINT;\n").arg(i);

    std::vector<const char *> key{"PRD_ORG", "PRD_UID", "PRD_CMP", "PRD_FLH", "PRD_SEQ"};
    QStringList keyValues{QStringLiteral(":ORG"), QStringLiteral(":UID"), QStringLiteral(":CMP"),
                          QStringLiteral(":FLH"), QStringLiteral(":SEQ")};
    if (individualised) {
        key.insert(key.end(), {"PRD_NHIMED", "PRD_CBO"});
        keyValues << QStringLiteral(":NHIMED") << QStringLiteral(":CBO");
    }

    sql += QStringLiteral("BEGIN\n  HELD = 0;\n  BEGIN\n    %1;\n    HELD = 1;\n"
                          "    WHEN GDSCODE lock_conflict, GDSCODE update_conflict, GDSCODE "
                          "deadlock, GDSCODE unique_key_violation, GDSCODE no_dup DO\n"
                          "      HELD = 0;\n  END\n  IF (HELD = 1) THEN BEGIN\n")
               .arg(sheetHoldStatement());
    if (countTotals)
        sql += countInto(individualised, QStringLiteral("B"));
    sql += QStringLiteral("    WHILE (P <= OCTET_LENGTH(ZD)) DO BEGIN\n"
                          "      OP = SUBSTRING(ZD FROM P FOR 1);\n      P = P + 1;\n") +
           unpackInto(QStringLiteral("SEQ")) +
           QStringLiteral("      IF (OP = 'D') THEN\n        DELETE FROM S_PRD WHERE %1;\n"
                          "      ELSE BEGIN\n")
               .arg(lineCondition(individualised, individualised));
    for (const char *c : columns)
        sql += unpackInto(QLatin1String(c));
    sql += QStringLiteral("      IF (EXISTS(SELECT 1 FROM S_PRD WHERE %1)) THEN\n"
                          "        UPDATE S_PRD SET %2 WHERE %3;\n"
                          "      ELSE\n"
                          "        INSERT INTO S_PRD (%4, %5) VALUES (%6, %7);\n"
                          "      END\n    END\n")
               .arg(lineCondition(individualised, individualised),
                    columnList(columns, QStringLiteral("%1 = :%1"), QStringLiteral(", ")),
                    lineCondition(individualised, false),
                    columnList(columns, QStringLiteral("%1"), QStringLiteral(", ")),
                    columnList(key, QStringLiteral("%1"), QStringLiteral(", ")),
                    columnList(columns, QStringLiteral(":%1"), QStringLiteral(", ")),
                    keyValues.join(QStringLiteral(", ")));
    if (countTotals)
        sql += countInto(individualised, QStringLiteral("A")) + recordChange();
    return sql + QStringLiteral("  END\n  SUSPEND;\nEND");
}

} // namespace

QString sheetBlockInputs() {
    return QStringLiteral("ORG VARCHAR(3) = :ORG, UID VARCHAR(7) = :UID, CMP VARCHAR(6) = :CMP, "
                          "FLH VARCHAR(3) = :FLH, NHIMED VARCHAR(15) = :NHIMED, "
                          "CBO VARCHAR(6) = :CBO, MVM VARCHAR(6) = :MVM");
}

QString sheetBlockCondition(bool individualised) {
    QString where =
        QStringLiteral("PRD_ORG = :ORG AND PRD_UID = :UID AND PRD_CMP = :CMP AND PRD_FLH = :FLH");
    if (individualised)
        where += QStringLiteral(" AND PRD_NHIMED = :NHIMED AND PRD_CBO = :CBO");
    return where;
}

fb::Query &ProductionWriter::prepared(const char *name, const QString &sql) {
    std::unique_ptr<fb::Query> &slot = prepared_[name];
    if (!slot) {
        slot = std::make_unique<fb::Query>(session_.db());
        slot->setSql(sql);
    }
    return *slot;
}

bool ProductionWriter::totalsKept() {
    if (totalsKept_ < 0)
        totalsKept_ = productionTotalsKept(session_) ? 1 : 0;
    return totalsKept_ == 1;
}

bool ProductionWriter::writeSheet(const char *name, const SheetScope &scope,
                                  const QString &movement, const std::vector<const char *> &columns,
                                  const std::vector<SheetLineWrite> &lines) {
    // Every line is packed before anything is sent: a value that cannot
    // travel fails the save whole.
    std::vector<QByteArray> executions(1);
    for (const SheetLineWrite &line : lines) {
        const QByteArray packed = packedLine(line, columns.size());
        if (executions.back().size() + packed.size() > kSheetBytes)
            executions.emplace_back();
        executions.back() += packed;
    }
    const bool counted = totalsKept();
    const std::string key = std::string(name) + (counted ? "+totals" : "");
    fb::Query &q = prepared(key.c_str(), sheetBlock(scope.individualised, columns, counted));
    for (const QByteArray &packed : executions) {
        try {
            q.bind(QStringLiteral("ZD"), packed);
            q.bind(QStringLiteral("ORG"), scope.origin);
            q.bind(QStringLiteral("UID"), scope.establishment);
            q.bind(QStringLiteral("CMP"), scope.competence);
            q.bind(QStringLiteral("FLH"), scope.sheet);
            q.bind(QStringLiteral("NHIMED"), scope.professionalNhi);
            q.bind(QStringLiteral("CBO"), scope.cbo);
            q.bind(QStringLiteral("MVM"), movement);
            const bool held = q.first() && q.toInt(0) == 1;
            q.close();
            if (!held)
                return false;
        } catch (...) {
            q.close();
            throw;
        }
    }
    return true;
}

} // namespace zem
