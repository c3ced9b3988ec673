// One consolidated sheet loaded (with its row locks) and saved (twenty line
// writes, the production totals and the commit), and the listing of stored consolidated sheets
// opened, on a database holding a generated full-size table kit and many
// stored sheets of twenty lines.
//
//   entry_bench [sheets] [--scale F] [--rounds N]
//     sheets   consolidated sheets stored (default 20,000, 20 lines each)
//     --scale  size of the generated table kit (default 1: a real kit's size)
//     --rounds sheets loaded and saved (default 300)
#include "bench_support.h"
#include "core/session.h"
#include "entry/sheet_store.h"
#include "entry/ui/consolidated_listing.h"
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

// Sheet i of the generated production: 200 establishments, competences of
// the accepted window, sheet numbers from 001 up.
ConsolidatedSheetKey sheetKey(int i) {
    static const QStringList competences{QStringLiteral("202311"), QStringLiteral("202312"),
                                         QStringLiteral("202401"), QStringLiteral("202402"),
                                         QStringLiteral("202403")};
    const int establishment = i % 200;
    const int competence = (i / 200) % int(competences.size());
    const int sheet = i / (200 * int(competences.size())) + 1;
    return {digits(1000000 + establishment * 7, 7), competences[competence], digits(sheet, 3)};
}

ConsolidatedItem line(const ConsolidatedSheetKey &key, int n, const QString &procedure,
                      int quantity) {
    ConsolidatedItem it;
    it.sheet = key.sheet;
    it.establishment = key.establishment;
    it.competence = key.competence;
    it.seq = digits(n, 2);
    it.procedure = procedure;
    it.cbo = QStringLiteral("225125");
    it.age = QString::number(20 + n);
    it.quantity = QString::number(quantity);
    it.procedureFlag = it.cboFlag = it.ageFlag = it.quantityFlag = it.generalFlag =
        QStringLiteral("0");
    return it;
}

// Stores the sheets with one prepared statement, committing in batches.
double storeSheets(Session &session, int sheets, const QStringList &procedures) {
    fb::Query q(session.db());
    q.setSql(QStringLiteral(
        "INSERT INTO S_PRD (PRD_NHIMED, PRD_CBO, PRD_DTATEN, PRD_PA, PRD_NHIPAC, PRD_SEXO,"
        " PRD_IBGE, PRD_CID, PRD_IDADE, PRD_QT_P, PRD_CATEN, PRD_NAUT, PRD_MVM, PRD_FLPA,"
        " PRD_FLCBO, PRD_FLCA, PRD_FLIDA, PRD_FLQT, PRD_FLER, PRD_FLMUN, PRD_FLCID, PRD_ORG,"
        " PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ) VALUES (:blank, :cbo, :blank, :pa, :blank, :blank,"
        " :blank, :blank, :age, :qty, :blank, :blank, :mvm, :zero, :zero, :zero, :zero, :zero,"
        " :zero, :zero, :zero, :org, :uid, :cmp, :flh, :seq)"));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < sheets; ++i) {
        const ConsolidatedSheetKey key = sheetKey(i);
        for (int n = 1; n <= 20; ++n) {
            q.bind(QStringLiteral("blank"), QStringLiteral(""));
            q.bind(QStringLiteral("zero"), QStringLiteral("0"));
            q.bind(QStringLiteral("cbo"), QStringLiteral("225125"));
            q.bind(QStringLiteral("pa"), procedures[n - 1]);
            q.bind(QStringLiteral("age"), digits(20 + n, 3));
            q.bind(QStringLiteral("qty"), n);
            q.bind(QStringLiteral("mvm"), kMovement);
            q.bind(QStringLiteral("org"), QStringLiteral("ZEM"));
            q.bind(QStringLiteral("uid"), key.establishment);
            q.bind(QStringLiteral("cmp"), key.competence);
            q.bind(QStringLiteral("flh"), key.sheet);
            q.bind(QStringLiteral("seq"), digits(n, 2));
            q.exec();
        }
        if (i % 1000 == 999)
            session.commit();
    }
    q.close();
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
    std::printf("%d consolidated sheets (%d lines) stored in %.1f s\n\n", sheets, sheets * 20,
                storeSecs);

    // Load and save of single sheets, as the entry screen does them: one
    // store for the screen's life, the locks taken by the load released by
    // the save's commit.
    std::printf("One sheet of 20 lines, %d sheets picked at random\n", rounds);
    SheetStore store(session);
    std::mt19937 rng(20240501);
    std::uniform_int_distribution<int> pick(0, sheets - 1);
    Figures load(true), save(true);
    for (int round = 0; round < rounds; ++round) {
        const ConsolidatedSheetKey key = sheetKey(pick(rng));
        const Stopwatch lt;
        const auto lines = store.loadConsolidated(key, kMovement);
        load.add(lt);
        if (lines.size() != 20) {
            std::fprintf(stderr, "sheet %s/%s/%s loaded %zu lines\n", qPrintable(key.establishment),
                         qPrintable(key.competence), qPrintable(key.sheet), lines.size());
            return 1;
        }
        const Stopwatch st;
        std::vector<ConsolidatedItem> items;
        for (int n = 1; n <= 20; ++n)
            items.push_back(line(key, n, procedures[n - 1], round + n));
        store.saveSheet(items, kMovement);
        session.commit();
        save.add(st);
    }
    load.print("load with lock (select ... for update with lock)", 50);
    save.print("save (20 lines in one whole-sheet save, totals kept, commit)", 50);

    // The listing: the screen constructed, which reads and fills the grid.
    if (!measureListing<TF_Cons_ZEM>(session, store, QStringLiteral("ZEM"), "TF_Cons_ZEM", sheets,
                                     true))
        return 1;
    return 0;
}
