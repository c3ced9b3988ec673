// The consistency run and the export over a month of generated production,
// each beside the Firebird floor for the same rows measured in the same run:
//   consistency: one full scan plus one set-based UPDATE of the eight flag
//                columns;
//   export:      one full scan of S_PRD writing a line per row.
//
//   export_bench [lines] [--scale F] [--faults SHARE] [--keep FOLDER]
//     lines    production lines (default 1,000,000, half of each bulletin kind)
//     --scale  size of the generated table kit (default 1: a real kit's size)
//     --faults share of the lines (0 to 1) carrying one fault each, spread
//              over some thirty-five kinds (default: about one line in eight,
//              of four kinds)
#include "../process_memory.h"
#include "../run_sql.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/production_totals.h"
#include "export/consistency_run.h"
#include "export/export_run.h"
#include "kit_generator.h"
#include "production_generator.h"
#include "reference/snapshot_reference_data.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <malloc.h>

using namespace zem;

namespace {

size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double mib(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

void resetPeakRss() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Heap in use sampled along a run, relative to its start: flat memory shows
// as a growth that does not rise with the lines done.
struct HeapSampler {
    size_t base = heapInUse();
    std::vector<std::pair<qint64, double>> samples; // (lines done, MiB above base)
    qint64 every;
    explicit HeapSampler(qint64 total) : every(std::max<qint64>(1, total / 5)) {}
    void operator()(qint64 done) {
        if (done > 0 && done % every == 0)
            samples.emplace_back(done, mib(double(heapInUse()) - double(base)));
    }
    void print() const {
        std::printf("    heap above the start of the run:");
        for (const auto &[done, m] : samples)
            std::printf("  %lldk: %+.1f MiB", static_cast<long long>(done / 1000), m);
        std::printf("\n");
    }
};

// A full scan after big updates, so the garbage they left is collected
// before the next measurement rather than during it.
void settle(Session &s) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM S_PRD WHERE PRD_QT_P >= 0"));
    q.first();
    q.close();
    s.commit();
}

// Processor time of the whole process (the embedded engine works in it):
// the machine is shared, so wall time alone says little about the work.
double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Span {
    double wall = 0, cpu = 0;
};

Span timed(const std::function<void()> &f) {
    QElapsedTimer t;
    const double cpu0 = cpuSeconds();
    t.start();
    f();
    return {t.elapsed() / 1000.0, cpuSeconds() - cpu0};
}

void rate(const char *what, qint64 lines, Span s, Span floor = {}) {
    std::printf("  %-44s %7.1f s %9.0f lines/s  (cpu %5.1f s)", what, s.wall, lines / s.wall,
                s.cpu);
    if (floor.wall > 0)
        std::printf("   ratio to floor %.2f (cpu %.2f)", s.wall / floor.wall, s.cpu / floor.cpu);
    std::printf("\n");
}

// The export floor: every row of S_PRD read once and written as a line.
Span exportFloor(Session &s, const QString &path, qint64 *rows) {
    return timed([&] { *rows = bench::writeEveryRow(s, path); });
}

// The scan floor: every row of S_PRD fetched once, as the run's walk
// fetches them, and nothing done with it.
void scanEveryRow(Session &s) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT RDB$DB_KEY, S_PRD.* FROM S_PRD"));
    q.open();
    while (q.next()) {
    }
    q.close();
    s.commit();
}

// The production totals counted afresh after the bench's own writes, which
// go past the writers that keep them: the run reads them before its walk.
void keepTotals(Session &s) {
    rebuildProductionTotals(s);
    s.commit();
}

// The faults the run found, by error key, most frequent first.
void printFaults(Session &s) {
    std::vector<std::pair<qint64, QString>> faults;
    for (const char *col : {"FLPA", "FLCBO", "FLCA", "FLIDA", "FLQT", "FLER", "FLMUN", "FLCID"}) {
        fb::Query q(s.db());
        q.setSql(
            QStringLiteral(
                "SELECT PRD_ORG, PRD_%1, COUNT(*) FROM S_PRD WHERE PRD_%1 <> '0' GROUP BY 1, 2")
                .arg(QLatin1String(col)));
        q.open();
        while (q.next())
            faults.emplace_back(q.toInt(2), q.text(0) + u' ' + QLatin1String(col) + q.text(1));
        q.close();
    }
    std::sort(faults.rbegin(), faults.rend());
    std::printf("    faults:");
    for (const auto &[n, key] : faults)
        std::printf("  %s %lld", qPrintable(key), static_cast<long long>(n));
    std::printf("\n");
}

struct ExportFigures {
    double consistency = 0, finish = 0, whole = 0;
    Span pass;
    qint64 lines = 0;
};

ExportFigures exportOnce(Session &s, const AppState &state, const ExportRequest &request,
                         qint64 rows) {
    FixedClock clock(QDate::currentDate());
    ExportFigures f;
    QElapsedTimer t;
    double backupAt = 0, lastLineAt = 0, cpuAtBackup = 0, cpuAtLastLine = 0;
    HeapSampler heap(rows);
    ExportHooks hooks;
    hooks.backup = [&] {
        backupAt = t.elapsed() / 1000.0;
        cpuAtBackup = cpuSeconds();
        heap = HeapSampler(rows);
        return Outcome::Done;
    };
    hooks.writeProgress = [&](qint64 done, qint64) {
        heap(done);
        lastLineAt = t.elapsed() / 1000.0;
        cpuAtLastLine = cpuSeconds();
    };
    t.start();
    const ExportResult r = ExportRun(s, state, clock).run(request, hooks);
    f.whole = t.elapsed() / 1000.0;
    if (r.outcome != Outcome::Done) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(r.message));
        std::exit(1);
    }
    f.consistency = backupAt;
    f.pass = {lastLineAt - backupAt, cpuAtLastLine - cpuAtBackup};
    f.finish = f.whole - lastLineAt;
    f.lines = r.linesWritten;
    heap.print();
    return f;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures appear as they are measured
    QStringList args = app.arguments().mid(1);
    double scale = 1.0;
    const int s = int(args.indexOf(QStringLiteral("--scale")));
    if (s >= 0 && s + 1 < args.size()) {
        scale = args[s + 1].toDouble();
        args.remove(s, 2);
    }
    double faultShare = -1;
    const int f = int(args.indexOf(QStringLiteral("--faults")));
    if (f >= 0 && f + 1 < args.size()) {
        faultShare = args[f + 1].toDouble();
        args.remove(f, 2);
    }
    const qint64 lines = args.isEmpty() ? 1000000 : args.first().toLongLong();

    QTemporaryDir tmp;
    const bench::KitSize size = bench::KitSize::full().scaled(scale);

    test::TempDatabase db;
    Session &session = db.session();
    const QString competence = QString::fromLatin1(bench::kKitCompetence);
    db.setCompetence(competence);
    bench::runAndCommit(
        session,
        "UPDATE S_CTR SET CTR_NOME = 'SECRETARIA MUNICIPAL DE SAUDE', CTR_SIGL = 'SMS', "
        "CTR_CGC = '11222333000181', CTR_NMSS = 'SECRETARIA ESTADUAL DE SAUDE', CTR_TIPO = 'M'");
    const bench::ImportedKit kit = bench::importGeneratedKit(session, size, competence);
    if (!kit.ok)
        return 1;
    const double kitSecs = kit.importSeconds;
    AppState state;
    refreshFromDatabase(session, state);
    std::printf("kit of scale %.2f (%lld records) loaded in %.1f s; %lld production lines\n\n",
                scale, static_cast<long long>(size.records()), kitSecs,
                static_cast<long long>(lines));

    if (faultShare >= 0)
        std::printf("fault share %.2f\n", faultShare);
    bench::ProductionGenerator generator(session, competence, 20240501, faultShare);
    const Span insert = timed([&] { bench::insertGenerated(session, generator, lines); });
    rate("bulk insert (one prepared statement)", lines, insert);
    settle(session);

    std::printf("\nConsistency (floor and run measured twice, alternately; the best of each)\n");
    const size_t beforeSnapshot = heapInUse();
    std::unique_ptr<SnapshotReferenceData> snapshot;
    const Span load = timed([&] { snapshot = SnapshotReferenceData::load(session); });
    std::printf("  reference snapshot: loaded in %.2f s, %.1f MiB of heap\n", load.wall,
                mib(double(heapInUse() - beforeSnapshot)));
    auto best = [](Span a, Span b) {
        return Span{std::min(a.wall, b.wall), std::min(a.cpu, b.cpu)};
    };
    Span fetchFloor{1e9, 1e9}, updateFloor{1e9, 1e9}, run{1e9, 1e9};
    ConsistencyResult cr;
    HeapSampler heap(lines);
    for (int round = 0; round < 2; ++round) {
        fetchFloor = best(fetchFloor, timed([&] { scanEveryRow(session); }));
        updateFloor = best(
            updateFloor, timed([&] {
                bench::runAndCommit(
                    session, "UPDATE S_PRD SET PRD_FLPA = '0', PRD_FLIDA = '0', PRD_FLQT = '0', "
                             "PRD_FLCBO = '0', PRD_FLER = '0', PRD_FLMUN = '0', PRD_FLCID = '0', "
                             "PRD_FLCA = '0'");
            }));
        settle(session);
        // Back to unjudged lines, as after a remittance import, so the run
        // rewrites every record.
        bench::runAndCommit(
            session, "UPDATE S_PRD SET PRD_FLPA = NULL, PRD_FLIDA = NULL, PRD_FLQT = NULL, "
                     "PRD_FLCBO = NULL, PRD_FLER = NULL, PRD_FLMUN = NULL, PRD_FLCID = NULL, "
                     "PRD_FLCA = NULL");
        settle(session);
        keepTotals(session);
        resetPeakRss();
        heap = HeapSampler(lines);
        run = best(run, timed([&] {
                       cr = runConsistency(session, competence, *snapshot,
                                           [&](qint64 done, qint64) { heap(done); });
                   }));
        settle(session);
    }
    const Span floor{fetchFloor.wall + updateFloor.wall, fetchFloor.cpu + updateFloor.cpu};
    rate("floor: full scan fetching every row", lines, fetchFloor);
    rate("floor: set-based UPDATE of the eight flags", lines, updateFloor);
    rate("floor: the scan and the UPDATE together", lines, floor);
    rate("consistency run (every record rewritten)", cr.records, run, floor);
    std::printf("    ratio to the UPDATE alone %.2f (cpu %.2f)\n", run.wall / updateFloor.wall,
                run.cpu / updateFloor.cpu);
    heap.print();
    std::printf("    records %lld, rewritten %lld, error-free %lld (%.1f%%); peak RSS %.0f MiB\n",
                static_cast<long long>(cr.records), static_cast<long long>(cr.rewritten),
                static_cast<long long>(cr.errorFree),
                100.0 * double(cr.errorFree) / double(cr.records), bench::peakRssMiB());
    printFaults(session);
    settle(session);
    const Span again2 = timed([&] { runConsistency(session, competence, *snapshot); });
    rate("consistency run again (flags unchanged)", lines, again2, floor);
    // Part of each run above: its end counts the totals again from every line.
    const Span rebuilt = timed([&] { rebuildProductionTotalsApart(session); });
    rate("  of it: the totals counted again at the end", lines, rebuilt, floor);

    std::printf("\nExport\n");
    const QString folder = QDir(tmp.path()).filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    qint64 scanned = 0;
    const QString floorFile = QDir(folder).filePath(QStringLiteral("floor.txt"));
    Span scanFloor = exportFloor(session, floorFile, &scanned);
    rate("floor: full scan writing a line per row", scanned, scanFloor);

    resetPeakRss();
    ExportFigures single =
        exportOnce(session, state, {folder, QStringLiteral("BENCH"), {}, {}, true}, lines);
    rate("single: the writing pass", single.lines, single.pass, scanFloor);
    std::printf(
        "    forced consistency %.1f s; files closed, S_PRD emptied and committed in %.1f s; "
        "whole run %.1f s; peak RSS %.0f MiB\n",
        single.consistency, single.finish, single.whole, bench::peakRssMiB());

    // The floor of the emptying: the same DELETE on its own, and its commit.
    bench::ProductionGenerator refill(session, competence, 20240501, faultShare);
    bench::insertGenerated(session, refill, lines);
    settle(session);
    rate("floor: DELETE FROM S_PRD and commit", lines,
         timed([&] { bench::runAndCommit(session, "DELETE FROM S_PRD"); }));
    settle(session);

    bench::ProductionGenerator again(session, competence, 20240501, faultShare);
    bench::insertGenerated(session, again, lines);
    settle(session);
    keepTotals(session);
    runConsistency(session, competence, *snapshot);
    settle(session);
    scanFloor = exportFloor(session, floorFile, &scanned);
    rate("floor: full scan writing a line per row", scanned, scanFloor);
    resetPeakRss();
    ExportFigures split = exportOnce(
        session, state, {folder, {}, QStringLiteral("PAB"), QStringLiteral("MAC"), true}, lines);
    rate("split: the writing pass (both files)", split.lines, split.pass, scanFloor);
    std::printf(
        "    forced consistency %.1f s; files closed, S_PRD emptied and committed in %.1f s; "
        "whole run %.1f s; peak RSS %.0f MiB\n",
        split.consistency, split.finish, split.whole, bench::peakRssMiB());
    return 0;
}
