// One consolidated sheet loaded (with its row locks) and saved (twenty line
// writes and the commit), and the listing of stored consolidated sheets
// opened, on a database holding a generated full-size table kit and many
// stored sheets of twenty lines.
//
//   entry_bench [sheets] [--scale F] [--rounds N]
//     sheets   consolidated sheets stored (default 20,000, 20 lines each)
//     --scale  size of the generated table kit (default 1: a real kit's size)
//     --rounds sheets loaded and saved (default 300)
#include "core/session.h"
#include "entry/sheet_store.h"
#include "entry/ui/consolidated_listing.h"
#include "kit_generator.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

using namespace zem;

namespace {

const QString kMovement = QString::fromLatin1(bench::kKitCompetence);

QString digits(qint64 v, int width) {
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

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

QStringList kitProcedures(Session &session) {
    fb::Query q(session.db());
    q.setSql(QStringLiteral("SELECT FIRST 20 PA_ID || PA_DV FROM S_PA ORDER BY PA_ID"));
    QStringList out;
    for (q.open(); q.next();)
        out << q.text(0).trimmed();
    q.close();
    while (out.size() < 20)
        out << QStringLiteral("0301010072");
    return out;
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

// Process CPU time in milliseconds (the embedded engine runs in the
// process): beside the wall clock it shows how much of a figure is waiting
// on a shared, busy machine.
double cpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

struct Figures {
    std::vector<double> ms, cpu;
    void add(double v, double c) {
        ms.push_back(v);
        cpu.push_back(c);
    }
    static double quantileOf(std::vector<double> s, double p) {
        std::sort(s.begin(), s.end());
        const size_t i = std::min(s.size() - 1, size_t(p * double(s.size() - 1) + 0.5));
        return s[i];
    }
    double quantile(double p) const { return quantileOf(ms, p); }
    void print(const char *what, double target) const {
        const double p99 = quantile(0.99);
        std::printf("  %-46s median %7.2f ms  p99 %7.2f ms  max %7.2f ms  (n=%zu)  target < %.0f "
                    "ms: %s  [cpu median %.2f ms]\n",
                    what, quantile(0.5), p99, quantile(1.0), ms.size(), target,
                    p99 < target ? "met" : "MISSED", quantileOf(cpu, 0.5));
    }
};

double elapsedMs(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = app.arguments().mid(1);
    auto option = [&](const char *name, double fallback) {
        const int at = int(args.indexOf(QString::fromLatin1(name)));
        if (at < 0 || at + 1 >= args.size())
            return fallback;
        const double v = args[at + 1].toDouble();
        args.remove(at, 2);
        return v;
    };
    const double scale = option("--scale", 1.0);
    const int rounds = int(option("--rounds", 300));
    const int sheets = args.isEmpty() ? 20000 : args.first().toInt();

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
    Figures load, save;
    for (int round = 0; round < rounds; ++round) {
        const ConsolidatedSheetKey key = sheetKey(pick(rng));
        QElapsedTimer lt;
        double c0 = cpuMs();
        lt.start();
        const auto lines = store.loadConsolidated(key, kMovement);
        load.add(elapsedMs(lt), cpuMs() - c0);
        if (lines.size() != 20) {
            std::fprintf(stderr, "sheet %s/%s/%s loaded %zu lines\n", qPrintable(key.establishment),
                         qPrintable(key.competence), qPrintable(key.sheet), lines.size());
            return 1;
        }
        QElapsedTimer st;
        c0 = cpuMs();
        st.start();
        for (int n = 1; n <= 20; ++n)
            store.Grava_Item_ZEM(line(key, n, procedures[n - 1], round + n), kMovement);
        session.commit();
        save.add(elapsedMs(st), cpuMs() - c0);
    }
    load.print("load with lock (select ... for update with lock)", 50);
    save.print("save (20 x Grava_Item_ZEM + commit)", 50);

    // The listing: the screen constructed, which reads and fills the grid.
    std::printf("\nListing of %d stored sheets (TF_Cons_ZEM constructed and filled, offscreen)\n",
                sheets);
    test::SilentPrompter prompter;
    Figures listing, query;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer qt;
        double c0 = cpuMs();
        qt.start();
        const auto listed = store.listSheets(QStringLiteral("ZEM"));
        query.add(elapsedMs(qt), cpuMs() - c0);
        session.commit();

        QElapsedTimer lt;
        c0 = cpuMs();
        lt.start();
        TF_Cons_ZEM screen(session, prompter, [](const ConsolidatedSheetKey &) {});
        listing.add(elapsedMs(lt), cpuMs() - c0);
        session.commit();
        if (screen.grid()->rowCount() != int(listed.size()) + 1) {
            std::fprintf(stderr, "the listing shows %d rows for %zu sheets\n",
                         screen.grid()->rowCount(), listed.size());
            return 1;
        }
    }
    query.print("the listing's query alone (SheetStore::listSheets)", 300);
    listing.print("listing opened", 300);
    return 0;
}
