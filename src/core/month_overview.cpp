#include "month_overview.h"
#include "backup_stamp.h"
#include "distinct_keys.h"
#include "session.h"
#include <QMap>
#include <QStringList>
#include <algorithm>

namespace zem {

namespace {

// The flags the export requires to be "0" (every one but the age flag).
QStringList exportedFlags() {
    QStringList out;
    for (const char *column : MonthOverview::kFlagColumns)
        if (qstrcmp(column, "PRD_FLIDA") != 0)
            out << QString::fromLatin1(column);
    return out;
}

// One pass over S_PRD grouped by origin and establishment: the lines, the
// lines the export would refuse for an error, the lines it would take, and
// the lines with an error in each flag column.  A null flag satisfies
// neither "<> '0'" nor "= '0'", so never-judged lines fall between.
QString groupedStatement() {
    QStringList anyError, allClear;
    for (const QString &flag : exportedFlags()) {
        anyError << flag + QStringLiteral(" <> '0'");
        allClear << flag + QStringLiteral(" = '0'");
    }
    QString sql =
        QStringLiteral("SELECT PRD_ORG, PRD_UID, COUNT(*),\n"
                       "  SUM(CASE WHEN %1 THEN 1 ELSE 0 END),\n"
                       "  SUM(CASE WHEN %2 THEN 1 ELSE 0 END)")
            .arg(anyError.join(QStringLiteral(" OR ")), allClear.join(QStringLiteral(" AND ")));
    for (const char *column : MonthOverview::kFlagColumns)
        sql += QStringLiteral(",\n  SUM(CASE WHEN %1 <> '0' THEN 1 ELSE 0 END)")
                   .arg(QLatin1String(column));
    return sql + QStringLiteral("\nFROM S_PRD GROUP BY PRD_ORG, PRD_UID");
}

// A sheet is a consolidated (establishment, competence, number), or an
// individualised one of a professional and occupation as well: the keys
// the sheet listings show.  Counted by walking the key indexes S_PRD01 and
// S_PRD02 from key to key, which reads one line per sheet instead of
// sorting every line.
qint64 countSheets(Session &session, const QString &origin) {
    static const QString consolidated =
        distinctKeysBlock({{"PRD_UID", 7}, {"PRD_CMP", 6}, {"PRD_FLH", 3}});
    static const QString individualised = distinctKeysBlock(
        {{"PRD_UID", 7}, {"PRD_CMP", 6}, {"PRD_NHIMED", 15}, {"PRD_CBO", 6}, {"PRD_FLH", 3}});
    fb::Query &q = session.query();
    q.close();
    q.setSql(origin == QLatin1String("ZEM") ? consolidated : individualised);
    qint64 sheets = 0;
    try {
        q.bind(0, origin);
        for (q.open(); q.next();)
            ++sheets;
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return sheets;
}

void readProduction(Session &session, MonthOverview &o) {
    QMap<QString, MonthOverview::Establishment> byCode;
    fb::Query &q = session.query();
    q.close();
    q.setSql(groupedStatement());
    try {
        for (q.open(); q.next();) {
            const QString origin = q.text(0).trimmed();
            const qint64 lines = q.toInt(2), errors = q.toInt(3), clear = q.toInt(4);
            MonthOverview::Kind *kind = origin == QLatin1String("ZEM")   ? &o.consolidated
                                        : origin == QLatin1String("ZEI") ? &o.individualised
                                                                         : nullptr;
            if (kind) {
                kind->lines += lines;
                kind->errorLines += errors;
                kind->unjudged += lines - errors - clear;
            }
            for (int f = 0; f < MonthOverview::kFlags; ++f)
                o.flagLines[f] += q.toInt(5 + f);
            const QString code = q.isNull(1) ? QString() : q.text(1).trimmed();
            MonthOverview::Establishment &e = byCode[code];
            e.code = code;
            e.lines += lines;
            e.errorLines += errors;
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();

    std::vector<MonthOverview::Establishment> all(byCode.begin(), byCode.end());
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
        return a.lines > b.lines; // the map gave them by code already
    });
    if (all.size() > size_t(kOverviewEstablishments))
        all.resize(kOverviewEstablishments);
    o.establishments = std::move(all);
}

} // namespace

MonthOverview::Kind MonthOverview::total() const {
    Kind t;
    for (const Kind *k : {&consolidated, &individualised}) {
        t.lines += k->lines;
        t.sheets += k->sheets;
        t.errorLines += k->errorLines;
        t.unjudged += k->unjudged;
    }
    return t;
}

MonthOverview readMonthOverview(Session &session) {
    MonthOverview o;
    readProduction(session, o);
    if (o.consolidated.lines > 0)
        o.consolidated.sheets = countSheets(session, QStringLiteral("ZEM"));
    if (o.individualised.lines > 0)
        o.individualised.sheets = countSheets(session, QStringLiteral("ZEI"));

    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral(
        "SELECT COUNT(*), SUM(CASE WHEN LINHA_DUP = 'S' THEN 1 ELSE 0 END) FROM S_PRD_TEMP"));
    if (q.first()) {
        o.stagedLines = q.toInt(0);
        o.stagedDuplicates = q.isNull(1) ? 0 : q.toInt(1);
    }
    q.close();

    const QVariant kit =
        session.scalar(QStringLiteral("SELECT CDN_DSCR FROM S_CDN WHERE CDN_TB = '55'"));
    o.kitVersion = kit.isNull() ? QString() : kit.toString().trimmed();
    o.lastBackup = lastBackup(session);
    return o;
}

} // namespace zem
