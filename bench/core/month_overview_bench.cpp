// The month at a glance over a month of generated production: the time of
// reading every figure the main window shows, beside the floor of one bare
// full scan of S_PRD measured in the same run.
//
//   bench_month_overview [lines] [--scale F] [--keep FOLDER]
//     lines   production lines (default 1,000,000, half of each bulletin kind)
//     --scale size of the generated table kit (default 0.2; the overview
//             does not read the kit, the generator only draws codes from it)
//     --keep  copy the database into FOLDER at the end, to try statements on it
#include "../generated_month.h"
#include "core/month_overview.h"
#include "core/production_totals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zem;

namespace {

void exec(Session &s, const char *sql) {
    s.run(QString::fromLatin1(sql));
    s.commit();
}

// The wall times of n runs, sorted.
std::vector<double> timings(int n, const std::function<void()> &f) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

void print(const char *what, const std::vector<double> &ms) {
    std::printf("  %-46s best %7.1f ms  median %7.1f ms  worst %7.1f ms\n", what, ms.front(),
                ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = app.arguments().mid(1);
    const double scale =
        bench::takeOption(args, QStringLiteral("--scale"), QStringLiteral("0.2")).toDouble();
    const QString keep = bench::takeOption(args, QStringLiteral("--keep"));
    const qint64 lines = args.isEmpty() ? 1000000 : args.first().toLongLong();

    test::TempDatabase db;
    Session &session = db.session();
    const double insertSecs =
        bench::fillGeneratedMonth(db, bench::KitSize::full().scaled(scale), lines);
    if (insertSecs < 0)
        return 1;
    // Flags as after a consistency run: every line judged, about one in
    // eight with an error, one in twenty with an age error alone.
    exec(session, "UPDATE S_PRD SET PRD_FLPA = '0', PRD_FLCBO = '0', PRD_FLCA = '0', "
                  "PRD_FLIDA = '0', PRD_FLQT = '0', PRD_FLER = '0', PRD_FLMUN = '0', "
                  "PRD_FLCID = '0'");
    exec(session, "UPDATE S_PRD SET PRD_FLPA = '1' WHERE PRD_SEQ IN ('03', '11')");
    exec(session, "UPDATE S_PRD SET PRD_FLQT = '1' WHERE PRD_SEQ = '07'");
    exec(session, "UPDATE S_PRD SET PRD_FLIDA = '2' WHERE PRD_SEQ = '15'");
    // A remittance waiting for review: 20,000 staged lines, a tenth duplicates.
    exec(session, "INSERT INTO S_PRD_TEMP (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, "
                  "LINHA_TXT, LINHA_DUP) SELECT FIRST 20000 PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, "
                  "PRD_SEQ, 1, IIF(PRD_SEQ IN ('01', '02'), 'S', 'N') FROM S_PRD");
    // One full scan so that the garbage of the updates is collected now,
    // not during the measurements.
    session.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD WHERE PRD_QT_P >= 0"));
    session.commit();

    std::printf("%lld production lines inserted in %.1f s\n\n", static_cast<long long>(lines),
                insertSecs);
    // The generator writes past the writers that keep the totals: count
    // them once, as the first start of this release does on a database
    // that did not keep them.
    QElapsedTimer rebuild;
    rebuild.start();
    rebuildProductionTotals(session);
    session.commit();
    std::printf("  totals counted from every line (once per database): %.1f s\n\n",
                double(rebuild.elapsed()) / 1000.0);

    MonthOverview o;
    const auto floor = timings(5, [&] {
        session.scalar(QStringLiteral("SELECT COUNT(*) FROM S_PRD"));
        session.commit();
    });
    const auto overview = timings(5, [&] {
        o = readMonthOverview(session);
        session.commit();
    });
    MonthOverview counted;
    const auto counting = timings(1, [&] {
        counted = countMonthOverview(session);
        session.commit();
    });
    print("floor: SELECT COUNT(*) FROM S_PRD", floor);
    print("readMonthOverview (kept totals)", overview);
    print("countMonthOverview (every line counted)", counting);

    // A month of typing: each sheet save leaves one change row.
    const int saves = 5000;
    for (int i = 0; i < saves; ++i) {
        ProductionTotals change;
        ProductionCounts &c = change[{QStringLiteral("ZEM"), o.establishments.empty()
                                                                 ? QStringLiteral("0000000")
                                                                 : o.establishments.front().code}];
        c.lines = i % 2 ? 1 : -1;
        c.flagLines[0] = i % 2 ? 1 : -1;
        c.errorLines = c.flagLines[0];
        recordProductionChange(session, change);
    }
    session.commit();
    const auto unfolded = timings(5, [&] {
        o = readMonthOverview(session);
        session.commit();
    });
    const auto folding = timings(1, [&] { compactProductionTotals(session); });
    const auto afterFolding = timings(5, [&] {
        o = readMonthOverview(session);
        session.commit();
    });
    print("readMonthOverview over 5,000 change rows", unfolded);
    print("compactProductionTotals of them (the consistency run's fold)", folding);
    print("readMonthOverview after the folding", afterFolding);

    const MonthOverview::Kind kept = o.total(), all = counted.total();
    const bool agree = kept.lines == all.lines && kept.sheets == all.sheets &&
                       kept.errorLines == all.errorLines && kept.unjudged == all.unjudged &&
                       o.flagLines == counted.flagLines;
    std::printf("\n  kept totals and the count of every line %s\n", agree ? "agree" : "DISAGREE");
    if (!agree)
        return 1;
    const MonthOverview::Kind t = o.total();
    std::printf("\n  lines %lld (ZEM %lld in %lld sheets, ZEI %lld in %lld sheets)\n",
                static_cast<long long>(t.lines), static_cast<long long>(o.consolidated.lines),
                static_cast<long long>(o.consolidated.sheets),
                static_cast<long long>(o.individualised.lines),
                static_cast<long long>(o.individualised.sheets));
    std::printf("  ready %lld, with error %lld, unjudged %lld; staged %lld (%lld duplicates)\n",
                static_cast<long long>(t.ready()), static_cast<long long>(t.errorLines),
                static_cast<long long>(t.unjudged), static_cast<long long>(o.stagedLines),
                static_cast<long long>(o.stagedDuplicates));
    std::printf("  largest establishment %s: %lld lines\n",
                o.establishments.empty() ? "-" : qPrintable(o.establishments.front().code),
                o.establishments.empty() ? 0LL
                                         : static_cast<long long>(o.establishments.front().lines));
    if (!keep.isEmpty()) {
        session.Desconecta_Banco();
        QDir().mkpath(keep);
        QFile::copy(db.file(), Session::databaseFileName(keep));
    }
    return 0;
}
