// One individualised sheet loaded (with its row locks) and saved (twenty
// line writes and the commit), and the listing of stored individualised
// sheets opened, on a database holding a generated full-size table kit and
// many stored sheets of twenty lines.
//
//   individualised_bench [sheets] [--scale F] [--rounds N]
//     sheets   individualised sheets stored (default 20,000, 20 lines each)
//     --scale  size of the generated table kit (default 1: a real kit's size)
//     --rounds sheets loaded and saved (default 300)
#include "core/session.h"
#include "entry/individualised_sheet.h"
#include "entry/sheet_store.h"
#include "entry/ui/individualised_listing.h"
#include "kit_generator.h"
#include "support/scripted_prompter.h"
#include "support/test_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace zem;

namespace {

const QString kMovement = QString::fromLatin1(bench::kKitCompetence);

QString digits(qint64 v, int width) {
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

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

// Stores the sheets with the store's own line writes, committing in batches.
double storeSheets(Session &session, int sheets, const QStringList &procedures) {
    SheetStore store(session);
    const IndividualisedLines lines = sheetLines(procedures, 0);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < sheets; ++i) {
        const IndividualisedHeader h = sheetHeader(i);
        for (int n = 1; n <= kSheetLines; ++n)
            store.Grava_Item_ZEM(itemFor(h, lines, n), kMovement);
        if (i % 500 == 499)
            session.commit();
    }
    session.commit();
    return t.elapsed() / 1000.0;
}

struct Figures {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double quantile(double p) const {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        const size_t i = std::min(s.size() - 1, size_t(p * double(s.size() - 1) + 0.5));
        return s[i];
    }
    void print(const char *what, double target) const {
        const double p99 = quantile(0.99);
        std::printf("  %-46s median %7.2f ms  p99 %7.2f ms  max %7.2f ms  (n=%zu)  target < %.0f "
                    "ms: %s\n",
                    what, quantile(0.5), p99, quantile(1.0), ms.size(), target,
                    p99 < target ? "met" : "MISSED");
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
        QElapsedTimer lt;
        lt.start();
        const IndividualisedLoad loaded = store.loadIndividualised(h.key(), kMovement);
        IndividualisedLines shown;
        for (const IndividualisedStoredLine &s : loaded.lines)
            shown[size_t(s.seq.toInt() - 1)] = lineFromStored(s);
        load.add(elapsedMs(lt));
        if (loaded.lines.size() != 20 || loaded.moreThanLimit) {
            std::fprintf(stderr, "sheet %s/%s/%s/%s loaded %zu lines\n",
                         qPrintable(h.establishment), qPrintable(h.competence()),
                         qPrintable(h.professionalNhi), qPrintable(h.sheet), loaded.lines.size());
            return 1;
        }
        const IndividualisedLines typed = sheetLines(procedures, round + 1);
        QElapsedTimer st;
        st.start();
        for (int n = 1; n <= kSheetLines; ++n)
            store.Grava_Item_ZEM(itemFor(h, typed, n), kMovement);
        session.commit();
        save.add(elapsedMs(st));
    }
    load.print("load with lock, lines turned into grid rows", 50);
    save.print("save (20 x itemFor + Grava_Item_ZEM, commit)", 50);

    // The listing: the screen constructed, which reads and fills the grid.
    std::printf("\nListing of %d stored sheets (TF_Cons_ZEi constructed and filled, offscreen)\n",
                sheets);
    test::SilentPrompter prompter;
    Figures listing, query;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer qt;
        qt.start();
        const auto listed = store.listSheets(QStringLiteral("ZEI"));
        query.add(elapsedMs(qt));
        session.commit();

        QElapsedTimer lt;
        lt.start();
        TF_Cons_ZEi screen(session, prompter, [](const IndividualisedSheetKey &) {});
        listing.add(elapsedMs(lt));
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
