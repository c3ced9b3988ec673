#include "distinct_keys.h"

namespace zem {

// The distinct keys of one origin's lines, in the order of the index whose
// leading columns are PRD_ORG and then the key columns.  Instead of sorting
// every line, the block walks the index from key to key: after a key, it
// looks for the first line with the same leading columns and a greater
// value in the last one, then in the one before, and so on.  Each look
// starts just above every spelling of the value it leaves, so the index
// skips the lines of the key just listed.  Values compare with trailing
// blanks ignored, as in DISTINCT; a NULL is smaller than any value.
QString distinctKeysBlock(const std::vector<KeyColumn> &keys, bool paged) {
    const int n = int(keys.size());
    auto column = [&](int i) { return QString::fromLatin1(keys[size_t(i)].name); };
    auto var = [](int i) { return QStringLiteral("K%1").arg(i); };
    QString order = QStringLiteral("PRD_ORG");
    QString returns;
    for (int i = 0; i < n; ++i) {
        order += QStringLiteral(", ") + column(i);
        returns += (i ? QStringLiteral(", ") : QString()) + var(i) +
                   QStringLiteral(" VARCHAR(%1)").arg(keys[size_t(i)].width);
    }
    // The first line at or after the given level with the leading columns
    // of the current key, into the variables from that level on.
    auto seek = [&](int level, const QString &condition) {
        QString select = QStringLiteral("SELECT FIRST 1 ");
        QString into;
        for (int i = level; i < n; ++i) {
            select += (i > level ? QStringLiteral(", ") : QString()) + column(i);
            into += (i > level ? QStringLiteral(", :") : QStringLiteral(":")) + var(i);
        }
        select += QStringLiteral(" FROM S_PRD WHERE PRD_ORG = :O");
        for (int i = 0; i < level; ++i)
            select += QStringLiteral(" AND ") + column(i) +
                      QStringLiteral(" IS NOT DISTINCT FROM :") + var(i);
        if (!condition.isEmpty())
            select += QStringLiteral(" AND ") + condition;
        return select + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" INTO ") + into +
               QStringLiteral(";\n");
    };
    QString params = QStringLiteral("O VARCHAR(3) = :parametro0");
    if (paged) {
        params += QStringLiteral(", WANTED INTEGER = :parametro1, RESUME INTEGER = :parametro2");
        for (int i = 0; i < n; ++i)
            params += QStringLiteral(", A%1 VARCHAR(%2) = :parametro%3")
                          .arg(i)
                          .arg(keys[size_t(i)].width)
                          .arg(i + 3);
    }
    QString sql = QStringLiteral("EXECUTE BLOCK (%1) RETURNS (%2) AS\n"
                                 "DECLARE S VARCHAR(17);\n"
                                 "DECLARE T VARCHAR(16);\n"
                                 "DECLARE FOUND INTEGER;\n"
                                 "DECLARE SKIPPING INTEGER = 0;\n"
                                 "BEGIN\n")
                      .arg(params, returns);
    if (paged) {
        // Resuming, the loop starts from the given key as if it had just
        // been listed, and the first step finds the key after it.
        sql += QStringLiteral("IF (RESUME = 1) THEN BEGIN\n");
        for (int i = 0; i < n; ++i)
            sql += QStringLiteral("%1 = A%2;\n").arg(var(i)).arg(i);
        sql += QStringLiteral("FOUND = 1;\nSKIPPING = 1;\nEND ELSE BEGIN\n");
    }
    sql += seek(0, QString());
    sql += QStringLiteral("FOUND = ROW_COUNT;\n");
    if (paged)
        sql += QStringLiteral("END\n");
    sql += QStringLiteral("WHILE (FOUND > 0) DO BEGIN\nIF (SKIPPING = 0) THEN BEGIN\nSUSPEND;\n");
    if (paged)
        sql += QStringLiteral("WANTED = WANTED - 1;\nIF (WANTED <= 0) THEN LEAVE;\n");
    sql += QStringLiteral("END\nSKIPPING = 0;\nFOUND = 0;\n");
    for (int level = n - 1; level >= 0; --level) {
        const QString c = column(level), v = var(level);
        sql += QStringLiteral("IF (FOUND = 0) THEN BEGIN\n");
        // Just above V in a column of width W: V without its trailing
        // blanks, blank-padded to W - 1 when shorter than W, then "!", the
        // character right after the blank.  No value of at most W
        // characters falls between V and that bound.  Worked out inline:
        // a function call per key costs a quarter of the listing.  S is
        // NULL only when V is.
        sql += QStringLiteral("T = TRIM(TRAILING FROM %1);\n").arg(v);
        sql += QStringLiteral("S = IIF(CHAR_LENGTH(T) < %1, RPAD(T, %2), T) || '!';\n")
                   .arg(keys[size_t(level)].width)
                   .arg(keys[size_t(level)].width - 1);
        sql +=
            QStringLiteral("IF (S IS NOT NULL) THEN\n") + seek(level, c + QStringLiteral(" >= :S"));
        sql += QStringLiteral("ELSE\n") + seek(level, c + QStringLiteral(" IS NOT NULL"));
        sql += QStringLiteral("FOUND = ROW_COUNT;\nEND\n");
    }
    return sql + QStringLiteral("END\nEND");
}

} // namespace zem
