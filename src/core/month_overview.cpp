#include "month_overview.h"
#include "backup_stamp.h"
#include "production_totals.h"
#include "session.h"
#include <QMap>
#include <QStringList>
#include <algorithm>

namespace zem {

namespace {

// Fills the production figures from the totals by origin and
// establishment.
void fillProduction(const ProductionTotals &totals, MonthOverview &o) {
    QMap<QString, MonthOverview::Establishment> byCode;
    for (const auto &[key, c] : totals) {
        const QString &origin = key.first;
        MonthOverview::Kind *kind = origin == QLatin1String("ZEM")   ? &o.consolidated
                                    : origin == QLatin1String("ZEI") ? &o.individualised
                                                                     : nullptr;
        if (kind) {
            kind->lines += c.lines;
            kind->sheets += c.sheets;
            kind->errorLines += c.errorLines;
            kind->unjudged += c.lines - c.errorLines - c.clearLines;
        }
        for (int f = 0; f < MonthOverview::kFlags; ++f)
            o.flagLines[size_t(f)] += c.flagLines[size_t(f)];
        MonthOverview::Establishment &e = byCode[key.second];
        e.code = key.second;
        e.lines += c.lines;
        e.errorLines += c.errorLines;
    }

    std::vector<MonthOverview::Establishment> all(byCode.begin(), byCode.end());
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
        return a.lines > b.lines; // the map gave them by code already
    });
    if (all.size() > size_t(kOverviewEstablishments))
        all.resize(kOverviewEstablishments);
    o.establishments = std::move(all);
}

MonthOverview overviewOf(Session &session, const ProductionTotals &totals) {
    MonthOverview o;
    fillProduction(totals, o);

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
    // A month without lines shows nothing, whatever totals a writer that
    // emptied S_PRD past them left behind.
    if (!session.exists(QStringLiteral("SELECT FIRST 1 1 FROM S_PRD")))
        return overviewOf(session, {});
    if (!productionTotalsKept(session))
        return overviewOf(session, countProduction(session));
    compactProductionTotals(session);
    return overviewOf(session, readProductionTotals(session));
}

MonthOverview countMonthOverview(Session &session) {
    return overviewOf(session, countProduction(session));
}

} // namespace zem
