// The batch jobs over one generated month, then the listing of 20,000
// stored sheets and the load and save of one sheet, run three ways: on the
// embedded engine, through the private loopback server, and through that server
// behind a relay that delays every packet by 0.25 ms each way (a 0.5 ms
// round trip, as on an office network).  For each job and way it prints the
// time, the ratio to embedded, the calls the database layer made
// (executions, opens, fetches), the round trips the relay saw, the lines
// per round trip and the CPU time of this process and of the server.
//
//   server_bench [lines] [--scale F] [--modes embedded,server,relay]
//     lines   remittance lines (default 1,000,000, half of each kind)
//     --scale size of the generated table kit (default 1: a real kit's size)
// The server modes need the private server: scripts/fbserver start DIR,
// then source DIR/env.
#include "../command_line.h"
#include "../run_sql.h"
#include "../stored_sheets.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "entry/sheet_store.h"
#include "export/consistency_run.h"
#include "export/export_run.h"
#include "import/duplicate_review.h"
#include "import/remittance_import.h"
#include "kit_generator.h"
#include "platform/fb/call_counts.h"
#include "process_cpu.h"
#include "remittance_generator.h"
#include "reports/production_report.h"
#include "support/loopback_relay.h"
#include "support/test_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace zem;

namespace {

enum class Mode { Embedded, Server, Relay };
const char *modeName(Mode m) {
    return m == Mode::Embedded ? "embedded" : m == Mode::Server ? "server" : "relay";
}

struct Figures {
    double seconds = 0;
    qint64 lines = 0;
    fb::CallCounts calls;
    long long wireTrips = -1; // through the relay only
};

// The figures of every job, by job name then mode, in the order run.
std::vector<QString> jobOrder;
std::map<QString, std::map<Mode, Figures>> figures;

const test::LoopbackRelay *relay = nullptr;

void measure(Mode mode, const QString &job, const std::function<qint64()> &work) {
    if (std::find(jobOrder.begin(), jobOrder.end(), job) == jobOrder.end())
        jobOrder.push_back(job);
    fb::resetCallCounts();
    const long long tripsBefore = relay ? relay->roundTrips() : 0;
    const double ownBefore = bench::ownCpuSeconds(),
                 serverBefore = bench::processCpuSeconds(bench::privateServerPid());
    QElapsedTimer t;
    t.start();
    Figures f;
    f.lines = work();
    f.seconds = double(t.elapsed()) / 1000.0;
    const double ownCpu = bench::ownCpuSeconds() - ownBefore;
    const double serverCpu = bench::processCpuSeconds(bench::privateServerPid()) - serverBefore;
    f.calls = fb::callCounts();
    if (relay)
        f.wireTrips = relay->roundTrips() - tripsBefore;
    figures[job][mode] = f;
    std::printf("  %-9s %-34s %8.2f s %9lld lines  calls %lld (exec %lld, open %lld, fetch %lld)",
                modeName(mode), qPrintable(job), f.seconds, static_cast<long long>(f.lines),
                static_cast<long long>(f.calls.total()), static_cast<long long>(f.calls.executions),
                static_cast<long long>(f.calls.opens), static_cast<long long>(f.calls.fetches));
    if (f.wireTrips >= 0)
        std::printf("  wire round trips %lld", f.wireTrips);
    std::printf("  cpu %.2f s here", ownCpu);
    if (mode != Mode::Embedded)
        std::printf(", %.2f s server", serverCpu);
    std::printf("\n");
}

qint64 count(Session &s, const char *table) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
    q.first();
    const qint64 n = q.toInt(0);
    q.close();
    s.commit();
    return n;
}

qint64 textReport(Session &s, ReportKind kind, const QString &path) {
    FixedClock clock(QDate::currentDate());
    ReportRequest request;
    request.options.kind = kind;
    request.output = Relatorio::Output::Text;
    request.fileName = path;
    request.competenceText = QStringLiteral("MAR/2024");
    const ReportCounts counts = produceReport(s, clock, request);
    s.commit();
    return counts.linesRead;
}

// The sheets stored for the listing's and the sheet's jobs, and the rows
// the listing screen reads to a page.
constexpr int kStoredSheets = 20000;
constexpr int kListingPage = 100;
constexpr int kListingOpenings = 50;
constexpr int kSheetsSaved = 50;

// The listing of individualised sheets opened as its screen opens it: the
// first page of keys.  The rows read.
qint64 openListing(Session &s) {
    SheetStore store(s);
    const SheetPage page = store.listSheetPage(QStringLiteral("ZEI"), {}, kListingPage);
    s.commit();
    return qint64(page.sheets.size());
}

// The whole listing read page by page, as when it is scrolled to its end.
qint64 readWholeListing(Session &s) {
    SheetStore store(s);
    qint64 rows = 0;
    QVariantList after;
    for (bool more = true; more;) {
        const SheetPage page = store.listSheetPage(QStringLiteral("ZEI"), after, kListingPage);
        rows += qint64(page.sheets.size());
        after = page.last;
        more = page.more;
    }
    s.commit();
    return rows;
}

// A stored line handed back to the save as the screen hands it.
IndividualisedItem itemOf(const IndividualisedSheetKey &key, const IndividualisedStoredLine &l) {
    return {.establishment = key.establishment,
            .professionalNhi = key.professionalNhi,
            .cbo = key.cbo,
            .attendanceDate = l.attendanceDate,
            .competence = key.competence,
            .sheet = key.sheet,
            .seq = l.seq,
            .patientNhi = l.patientNhi,
            .birthDate = l.birthDate,
            .sex = l.sex,
            .municipality = l.municipality,
            .procedure = l.procedure,
            .quantity = QString::number(l.quantity),
            .cid = l.cid,
            .caten = l.caten,
            .authorisation = l.authorisation,
            .procedureFlag = l.procedureFlag,
            .cboFlag = QStringLiteral("0"),
            .catenFlag = l.catenFlag,
            .ageFlag = QStringLiteral("0"),
            .quantityFlag = l.quantityFlag,
            .generalFlag = l.generalFlag,
            .municipalityFlag = l.municipalityFlag,
            .cidFlag = l.cidFlag,
            .name = l.name,
            .age = {},
            .raceColour = l.raceColour,
            .ethnicity = l.ethnicity};
}

// One sheet loaded under its lock, saved unchanged and committed, as the
// entry screen does it with the store it keeps while open.  The lines
// written.
qint64 loadAndSave(Session &s, SheetStore &store, int sheet) {
    const IndividualisedSheetKey key = bench::storedSheetKey(sheet);
    const IndividualisedLoad load = store.loadIndividualised(key, bench::kStoredSheetsMovement);
    std::vector<IndividualisedItem> items;
    for (const IndividualisedStoredLine &l : load.lines)
        items.push_back(itemOf(key, l));
    store.saveSheet(items, bench::kStoredSheetsMovement);
    s.commit();
    return qint64(items.size());
}

// Every job on a fresh database reached the way the mode says.
void runJobs(Mode mode, const QString &remittance, const bench::KitSize &kitSize,
             const QString &out) {
    test::TempDatabase db;
    const QString competence = QString::fromLatin1(bench::kKitCompetence);
    db.setCompetence(competence);
    bench::runAndCommit(
        db.session(),
        "UPDATE S_CTR SET CTR_NOME = 'SECRETARIA MUNICIPAL DE SAUDE', CTR_SIGL = 'SMS', "
        "CTR_CGC = '11222333000181', CTR_NMSS = 'SECRETARIA ESTADUAL DE SAUDE', CTR_TIPO = 'M'");
    std::unique_ptr<Session> remote;
    Session *session = &db.session();
    if (mode != Mode::Embedded) {
        db.session().Desconecta_Banco();
        remote = std::make_unique<Session>(test::TempDatabase::dbUser(),
                                           test::TempDatabase::dbPassword());
        const QString host = mode == Mode::Server
                                 ? QStringLiteral("localhost:")
                                 : QStringLiteral("127.0.0.1/%1:").arg(relay->port());
        remote->Define_Banco(host + db.folder());
        if (!remote->Conecta_Banco()) {
            std::fprintf(stderr, "cannot reach the database through %s\n", modeName(mode));
            std::exit(1);
        }
        session = remote.get();
    }
    Session &s = *session;

    measure(mode, QStringLiteral("kit import"), [&] {
        if (!bench::importGeneratedKit(s, kitSize, competence).ok)
            std::exit(1);
        return kitSize.records();
    });
    ImportResult imported;
    measure(mode, QStringLiteral("remittance import, 0.1% duplicates"), [&] {
        imported = importRemittance(s, remittance, competence);
        return imported.lines;
    });
    if (imported.heldBack.size() != 2)
        std::printf("    UNEXPECTED: %zu kinds held back\n", imported.heldBack.size());
    const qint64 staged = count(s, "S_PRD_TEMP");
    measure(mode, QStringLiteral("review's save"), [&] {
        saveNonDuplicates(s);
        return staged;
    });
    measure(mode, QStringLiteral("consistency"), [&] {
        const ConsistencyResult r = runConsistency(s, competence);
        s.commit();
        return r.records;
    });
    measure(mode, QStringLiteral("consolidated text report"), [&] {
        return textReport(s, ReportKind::Consolidated, QDir(out).filePath(QStringLiteral("c.txt")));
    });
    measure(mode, QStringLiteral("individualised text report"), [&] {
        return textReport(s, ReportKind::Individualised,
                          QDir(out).filePath(QStringLiteral("i.txt")));
    });
    AppState state;
    refreshFromDatabase(s, state);
    const qint64 production = count(s, "S_PRD");
    measure(mode, QStringLiteral("export"), [&] {
        FixedClock clock(QDate::currentDate());
        ExportHooks hooks;
        hooks.backup = [] { return Outcome::Done; };
        const ExportResult r =
            ExportRun(s, state, clock).run({out, QStringLiteral("BENCH"), {}, {}, true}, hooks);
        if (r.outcome != Outcome::Done) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(r.message));
            std::exit(1);
        }
        return production; // every line is read, whether written or not
    });

    bench::storeIndividualisedSheets(s, kStoredSheets);
    measure(mode, QStringLiteral("listing of 20,000 sheets, opened x50"), [&] {
        qint64 rows = 0;
        for (int i = 0; i < kListingOpenings; ++i)
            rows += openListing(s);
        return rows;
    });
    measure(mode, QStringLiteral("listing of 20,000 sheets, read whole"),
            [&] { return readWholeListing(s); });
    measure(mode, QStringLiteral("one sheet loaded and saved, x50"), [&] {
        qint64 lines = 0;
        SheetStore store(s);
        for (int i = 0; i < kSheetsSaved; ++i)
            lines += loadAndSave(s, store, i * (kStoredSheets / kSheetsSaved));
        return lines;
    });
}

void printSummary(const std::vector<Mode> &modes) {
    std::printf("\n%-36s", "job");
    for (Mode m : modes)
        std::printf(" %10s %7s %9s", modeName(m), "ratio", "lines/rt");
    std::printf("\n");
    for (const QString &job : jobOrder) {
        std::printf("%-36s", qPrintable(job));
        const auto &byMode = figures[job];
        const auto embedded = byMode.find(Mode::Embedded);
        for (Mode m : modes) {
            const auto it = byMode.find(m);
            if (it == byMode.end()) {
                std::printf(" %10s %7s %9s", "-", "-", "-");
                continue;
            }
            const Figures &f = it->second;
            const double ratio =
                embedded != byMode.end() ? f.seconds / embedded->second.seconds : 0;
            const long long trips = f.wireTrips >= 0 ? f.wireTrips : (long long)f.calls.total();
            std::printf(" %9.2fs %6.2fx %9.0f", f.seconds, ratio,
                        trips > 0 ? double(f.lines) / double(trips) : 0.0);
        }
        std::printf("\n");
    }
    std::printf("(lines/rt: lines per wire round trip through the relay, per database call "
                "otherwise; aims: >= 100 lines per round trip for the batch jobs, server <= 1.3x, "
                "relay <= 2x)\n");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = app.arguments().mid(1);
    const double scale =
        bench::takeOption(args, QStringLiteral("--scale"), QStringLiteral("1")).toDouble();
    const QStringList modeNames =
        bench::takeOption(args, QStringLiteral("--modes"), QStringLiteral("embedded,server,relay"))
            .split(u',');
    const qint64 lines = args.isEmpty() ? 1000000 : args.first().toLongLong();

    std::vector<Mode> modes;
    for (const QString &m : modeNames)
        modes.push_back(m == QLatin1String("server")  ? Mode::Server
                        : m == QLatin1String("relay") ? Mode::Relay
                                                      : Mode::Embedded);
    const int serverPort = qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER_PORT");
    for (Mode m : modes) {
        if (m != Mode::Embedded && serverPort == 0) {
            std::fprintf(stderr, "no private server: scripts/fbserver start DIR; source DIR/env\n");
            return 2;
        }
    }

    QTemporaryDir tmp;
    const QString remittance = QDir(tmp.path()).filePath(QStringLiteral("DUPLIC.MAI"));
    bench::writeRemittance(remittance, QString::fromLatin1(bench::kKitCompetence), lines, 997);
    const bench::KitSize kitSize = bench::KitSize::full().scaled(scale);
    std::printf("server benchmark: %lld remittance lines, kit of scale %.2f (%lld records)\n",
                static_cast<long long>(lines), scale, static_cast<long long>(kitSize.records()));

    for (Mode m : modes) {
        std::unique_ptr<test::LoopbackRelay> own;
        if (m == Mode::Relay) {
            own = std::make_unique<test::LoopbackRelay>(serverPort, 250);
            relay = own.get();
        }
        const QString out = QDir(tmp.path()).filePath(QLatin1String(modeName(m)));
        QDir().mkpath(out);
        runJobs(m, remittance, kitSize, out);
        relay = nullptr;
    }
    printSummary(modes);
    return 0;
}
