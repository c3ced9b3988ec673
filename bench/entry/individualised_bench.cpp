// One individualised sheet loaded (with its row locks) and saved (twenty
// line writes and the commit), and the listing of stored individualised
// sheets opened, on a database holding a generated full-size table kit and
// many stored sheets of twenty lines.
//
//   individualised_bench [sheets] [--scale F] [--rounds N]
//     sheets   individualised sheets stored (default 20,000, 20 lines each)
//     --scale  size of the generated table kit (default 1: a real kit's size)
//     --rounds sheets loaded and saved (default 300)
#include "bench_support.h"
#include "core/session.h"
#include "entry/individualised_sheet.h"
#include "entry/sheet_store.h"
#include "entry/ui/individualised_listing.h"
#include "kit_generator.h"
#include "support/test_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <random>

using namespace zem;
using namespace zem::bench;

namespace {

const QString kMovement = QString::fromLatin1(bench::kKitCompetence);

// Sheet i of the generated production: 50 establishments, 20 professionals
// each, competences of the accepted window, sheet numbers from 001 up.
IndividualisedHeader sheetHeader(int i) {
    static const QStringList competences{QStringLiteral("202311"), QStringLiteral("202312"),
                                         QStringLiteral("202401"), QStringLiteral("202402"),
                                         QStringLiteral("202403")};
    const int establishment = i % 50;
    const int professional = (i / 50) % 20;
    const QString competence = competences[(i / 1000) % int(competences.size())];
    const int sheet = i / (1000 * int(competences.size())) + 1;
    IndividualisedHeader h;
    h.establishment = digits(1000000 + establishment * 7, 7);
    h.professionalNhi = QStringLiteral("7") + digits(professional, 14);
    h.cbo = QStringLiteral("225125");
    h.year = competence.left(4);
    h.month = competence.mid(4);
    h.sheet = digits(sheet, 3);
    return h;
}

// Twenty attendances as the line dialog leaves them in the grid.
IndividualisedLines sheetLines(const QStringList &procedures, int variant) {
    IndividualisedLines lines;
    for (int n = 1; n <= kSheetLines; ++n) {
        IndividualisedLine &l = lines[n - 1];
        l.patientNhi = QStringLiteral("8") + digits(variant * 20 + n, 14);
        l.name = QStringLiteral("PACIENTE NÚMERO %1").arg(n);
        l.birthDate = QStringLiteral("15/03/19%1").arg(50 + n);
        l.sex = n % 2 ? QStringLiteral("F") : QStringLiteral("M");
        l.municipality = QStringLiteral("355030");
        l.attendanceDate = QStringLiteral("02/01/2024");
        l.procedure = procedures[n - 1];
        l.quantity = QString::number(1 + variant % 5);
        l.cid = QStringLiteral("A09");
        l.caten = QStringLiteral("01");
        l.raceColour = QStringLiteral("03 Parda");
    }
    return lines;
}

// Stores the sheets with the store's whole-sheet save, committing in batches.
double storeSheets(Session &session, int sheets, const QStringList &procedures) {
    SheetStore store(session);
    const IndividualisedLines lines = sheetLines(procedures, 0);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < sheets; ++i) {
        const IndividualisedHeader h = sheetHeader(i);
        std::vector<IndividualisedItem> items;
        for (int n = 1; n <= kSheetLines; ++n)
            items.push_back(itemFor(h, lines, n));
        store.saveSheet(items, kMovement);
        if (i % 500 == 499)
            session.commit();
    }
    session.commit();
    return t.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char **argv) {
    BenchApplication app(argc, argv);
    Arguments &args = app.args;
    const double scale = args.option("--scale", 1.0);
    const int rounds = int(args.option("--rounds", 300));
    const int sheets = args.count(20000);

    const bench::KitSize size = bench::KitSize::full().scaled(scale);
    test::TempDatabase db;
    Session &session = db.session();
    db.setCompetence(kMovement);
    const bench::ImportedKit kit = bench::importGeneratedKit(session, size, kMovement);
    if (!kit.ok)
        return 1;
    std::printf("kit of scale %.2f (%lld records) loaded in %.1f s\n", scale,
                static_cast<long long>(size.records()), kit.importSeconds);

    const QStringList procedures = kitProcedures(session);
    const double storeSecs = storeSheets(session, sheets, procedures);
    std::printf("%d individualised sheets (%d lines) stored in %.1f s\n\n", sheets, sheets * 20,
                storeSecs);

    // Load and save of single sheets, as the entry screen does them: one
    // store for the screen's life, the locks taken by the load released by
    // the save's commit.
    std::printf("One sheet of 20 lines, %d sheets picked at random\n", rounds);
    SheetStore store(session);
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<int> pick(0, sheets - 1);
    Figures load, save;
    for (int round = 0; round < rounds; ++round) {
        const IndividualisedHeader h = sheetHeader(pick(rng));
        const Stopwatch lt;
        const IndividualisedLoad loaded = store.loadIndividualised(h.key(), kMovement);
        IndividualisedLines shown;
        for (const IndividualisedStoredLine &s : loaded.lines)
            shown[size_t(s.seq.toInt() - 1)] = lineFromStored(s);
        load.add(lt);
        if (loaded.lines.size() != 20 || loaded.moreThanLimit) {
            std::fprintf(stderr, "sheet %s/%s/%s/%s loaded %zu lines\n",
                         qPrintable(h.establishment), qPrintable(h.competence()),
                         qPrintable(h.professionalNhi), qPrintable(h.sheet), loaded.lines.size());
            return 1;
        }
        const IndividualisedLines typed = sheetLines(procedures, round + 1);
        const Stopwatch st;
        std::vector<IndividualisedItem> items;
        for (int n = 1; n <= kSheetLines; ++n)
            items.push_back(itemFor(h, typed, n));
        store.saveSheet(items, kMovement);
        session.commit();
        save.add(st);
    }
    load.print("load with lock, lines turned into grid rows", 50);
    save.print("save (20 x itemFor, one whole-sheet save, commit)", 50);

    // The listing: the screen constructed, which reads and fills the grid.
    if (!measureListing<TF_Cons_ZEi>(session, store, QStringLiteral("ZEI"), "TF_Cons_ZEi", sheets,
                                     true))
        return 1;
    return 0;
}
