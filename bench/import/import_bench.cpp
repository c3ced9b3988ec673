// Remittance import and duplicate review save of a generated file, each
// against the floor of the engine for the same rows: one prepared INSERT
// per line into S_PRD in one transaction.  Prints lines per second, the
// ratio to the floor and the peak resident memory after each step.
//
//   import_bench [lines] [--faults SHARE]
//     lines    default 1,000,000
//     --faults share of the lines (0 to 1) carrying one fault each (default 0)
#include "../process_memory.h"
#include "import/duplicate_review.h"
#include "import/remittance_file.h"
#include "import/remittance_import.h"
#include "remittance_generator.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"
#include "transmission/transmission_layout.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <ctime>

using namespace zem;
namespace tr = zem::transmission;

namespace {

const QString kCompetence = QStringLiteral("202405");

QString memory() {
    return QStringLiteral("peak RSS %1 MiB, RSS %2 MiB")
        .arg(bench::peakRssMiB(), 0, 'f', 1)
        .arg(bench::rssMiB(), 0, 'f', 1);
}

// CPU seconds of this process, the embedded engine's work included: a
// figure that holds on a busy machine where the wall clock does not.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The wall and CPU clocks of one measured step.
struct Clocks {
    QElapsedTimer wall;
    double cpuStart = cpuSeconds();
    Clocks() { wall.start(); }
    double seconds() const { return double(wall.elapsed()) / 1000.0; }
    double cpu() const { return cpuSeconds() - cpuStart; }
};

void report(const char *what, qint64 lines, const Clocks &clocks, double floorSeconds) {
    const double seconds = clocks.seconds(), cpu = clocks.cpu();
    std::printf("%-34s %9lld lines %8.1f s (cpu %6.1f s) %9.0f lines/s", what,
                static_cast<long long>(lines), seconds, cpu, lines / seconds);
    if (floorSeconds > 0)
        std::printf("   %.2fx floor", seconds / floorSeconds);
    std::printf("   %s\n", qPrintable(memory()));
    std::fflush(stdout);
}

qint64 count(Session &s, const QString &table) {
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    q.first();
    const qint64 n = q.toInt(0);
    q.close();
    s.commit();
    return n;
}

// The floor: the same lines read and cut the same way, inserted into S_PRD
// with one prepared statement in one transaction.
void bulkInsert(Session &s, const QString &path, qint64 *lines) {
    fb::Query insert(s.db());
    insert.setSql(
        QStringLiteral(
            "INSERT INTO S_PRD (%1) VALUES (:uid, :cmp, :nhimed, :cbo, :dtaten, :flh, :seq, "
            ":pa, :nhipac, :sexo, :ibge, :cid, :idade, :qt, :caten, :naut, :org, :nmpac, "
            ":dtnasc, :raca, :mvm, :etnia)")
            .arg(movedColumns()));
    static constexpr tr::LineField kOrder[] = {
        tr::LUid,           tr::LCompetence,     tr::LNhiProfessional,
        tr::LCbo,           tr::LAttendanceDate, tr::LSheet,
        tr::LSequence,      tr::LProcedure,      tr::LNhiPatient,
        tr::LSex,           tr::LMunicipality,   tr::LCid,
        tr::LAge,           tr::LQuantity,       tr::LCharacter,
        tr::LAuthorisation, tr::LBulletinKind,   tr::LPatientName,
        tr::LBirthDate,     tr::LRace,           tr::LCompetence,
        tr::LEthnicity,
    };
    RemittanceFile file(path);
    if (!file.open())
        throw std::runtime_error("cannot open the remittance");
    QByteArray record;
    file.next(&record); // header
    s.startTransaction();
    *lines = 0;
    while (file.next(&record)) {
        const tr::LineValues v = tr::readLine(record);
        int pos = 0;
        for (tr::LineField f : kOrder) {
            if (f == tr::LQuantity) {
                qint64 q = 0;
                tr::quantityValue(v[f], &q);
                insert.bind(pos++, q);
            } else if (f == tr::LBulletinKind) {
                insert.bind(pos++, tr::originOfKindLetter(v[f]));
            } else {
                insert.bind(pos++, v[f]);
            }
        }
        insert.exec();
        ++*lines;
    }
    s.commit();
}

// Imports the file into the database and reports it against the floor;
// gives the step's wall seconds through `seconds` when asked.
ImportResult timedImport(const char *what, test::TempDatabase &db, const QString &path,
                         double floor, double *seconds = nullptr) {
    const Clocks clocks;
    const ImportResult r = importRemittance(db.session(), path, kCompetence);
    report(what, r.lines, clocks, floor);
    if (seconds)
        *seconds = clocks.seconds();
    return r;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    double faultShare = 0;
    const int f = int(args.indexOf(QStringLiteral("--faults")));
    if (f >= 0 && f + 1 < args.size()) {
        faultShare = args[f + 1].toDouble();
        args.remove(f, 2);
    }
    const qint64 lines = args.isEmpty() ? 1000000 : args.first().toLongLong();
    std::printf("remittance import benchmark, %lld lines (half consolidated, half "
                "individualised), fault share %.2f\n",
                static_cast<long long>(lines), faultShare);
    std::printf("start: %s\n", qPrintable(memory()));

    QTemporaryDir dir;
    const QString clean = dir.path() + QStringLiteral("/LIMPA.MAI");
    const QString withDuplicates = dir.path() + QStringLiteral("/DUPLIC.MAI");
    bench::writeRemittance(clean, kCompetence, lines, 0, {}, faultShare);
    bench::writeRemittance(withDuplicates, kCompetence, lines, 997, {}, faultShare);
    std::printf("files written: %s\n", qPrintable(memory()));

    double floor = 0;
    {
        test::TempDatabase db;
        db.setCompetence(kCompetence);
        qint64 n = 0;
        const Clocks clocks;
        bulkInsert(db.session(), clean, &n);
        floor = clocks.seconds();
        report("floor: bulk insert into S_PRD", n, clocks, 0);
    }
    {
        test::TempDatabase db;
        db.setCompetence(kCompetence);
        const ImportResult r =
            timedImport("import, no duplicates (direct write)", db, clean, floor);
        if (count(db.session(), QStringLiteral("S_PRD")) != lines || !r.heldBack.empty() ||
            r.direct.size() != 2)
            std::printf("  UNEXPECTED: not every line went straight to S_PRD\n");
    }
    {
        // Production already holds another sheet of one of the file's units
        // and competences in each kind: the stored keys of those units are
        // gathered and the file read once more to look for them.
        test::TempDatabase db;
        db.setCompetence(kCompetence);
        for (const char *org : {"ZEM", "ZEI"}) {
            fb::Query q(db.session().db());
            q.setSql(
                QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ) "
                               "VALUES (:org, '1000000', '202401', '999', '01')"));
            q.bind(0, QString::fromLatin1(org));
            q.exec();
        }
        db.session().commit();
        const ImportResult r =
            timedImport("import, no duplicates, units in S_PRD", db, clean, floor);
        if (count(db.session(), QStringLiteral("S_PRD")) != lines + 2 || !r.heldBack.empty() ||
            r.direct.size() != 2)
            std::printf("  UNEXPECTED: not every line went straight to S_PRD\n");
    }
    {
        test::TempDatabase db;
        db.setCompetence(kCompetence);
        double import = 0;
        const ImportResult r =
            timedImport("import, duplicates held back", db, withDuplicates, floor, &import);
        if (r.heldBack.size() != 2)
            std::printf("  UNEXPECTED: %zu kinds held back\n", r.heldBack.size());
        const qint64 staged = count(db.session(), QStringLiteral("S_PRD_TEMP"));
        const Clocks clocks;
        saveNonDuplicates(db.session());
        report("review save (non-duplicates)", staged, clocks, floor);
        std::printf("  %lld staged, %lld saved\n", static_cast<long long>(staged),
                    static_cast<long long>(count(db.session(), QStringLiteral("S_PRD"))));
        std::printf("import with duplicates plus review save: %.1f s, %.2fx floor (aim 2.5x)\n",
                    import + clocks.seconds(), (import + clocks.seconds()) / floor);
    }
    return 0;
}
