// The listing of stored individualised sheets opened many times, on the
// embedded engine and, when a test server runs (scripts/fbserver start DIR;
// source DIR/env), through it on loopback; then read to its end once by
// scrolling, to show that every sheet is still reached.
//
//   listing_bench [sheets] [--opens N]
//     sheets   individualised sheets stored (default 20,000, 20 lines each)
//     --opens  openings of the listing timed in each mode (default 50)
//     --show 1 only shows the listing of the stored sheets, for a look
#include "../stored_sheets.h"
#include "bench_support.h"
#include "core/session.h"
#include "entry/ui/individualised_listing.h"
#include "support/test_db.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableWidget>
#include <cstdio>
#include <memory>

using namespace zem;
using namespace zem::bench;

namespace {

// Opens the listing `opens` times and prints the figures; false when a
// listing does not begin with the first sheet.
bool timeOpenings(Session &session, const char *mode, int opens) {
    test::SilentPrompter prompter;
    Figures figures(true);
    for (int round = 0; round < opens; ++round) {
        const Stopwatch w;
        TF_Cons_ZEi screen(session, prompter, [](const auto &) {});
        figures.add(w);
        session.commit();
        const QTableWidgetItem *first = screen.grid()->item(0, 0);
        if (!first || first->text() != QStringLiteral("1000000")) {
            std::fprintf(stderr, "%s: the listing does not begin with the first sheet\n", mode);
            return false;
        }
    }
    figures.print(mode, 150);
    return true;
}

// Shows the listing and scrolls it to its end until the blank row comes;
// false when it then does not hold every sheet.
bool readToTheEnd(Session &session, const char *mode, int sheets) {
    test::SilentPrompter prompter;
    const Stopwatch w;
    TF_Cons_ZEi screen(session, prompter, [](const auto &) {});
    screen.show();
    QTableWidget *grid = screen.grid();
    for (int rows = -1; rows != grid->rowCount();) {
        rows = grid->rowCount();
        grid->scrollToBottom();
        settle();
    }
    const double ms = w.ms();
    session.commit();
    std::printf("  %-46s %7.1f ms for %d rows\n", mode, ms, grid->rowCount());
    if (grid->rowCount() != sheets + 1) {
        std::fprintf(stderr, "%s: %d rows for %d sheets\n", mode, grid->rowCount(), sheets);
        return false;
    }
    return true;
}

std::unique_ptr<Session> throughTheServer(const test::TempDatabase &db) {
    auto s =
        std::make_unique<Session>(test::TempDatabase::dbUser(), test::TempDatabase::dbPassword());
    s->Define_Banco(QStringLiteral("localhost:") + db.folder());
    if (!s->Conecta_Banco())
        return nullptr;
    return s;
}

} // namespace

int main(int argc, char **argv) {
    BenchApplication app(argc, argv);
    Arguments &args = app.args;
    const int opens = int(args.option("--opens", 50));
    const bool show = args.option("--show", 0) != 0;
    const int sheets = args.count(20000);

    test::TempDatabase db;
    const Stopwatch stored;
    storeIndividualisedSheets(db.session(), sheets);
    std::printf("%d individualised sheets (%d lines) stored in %.1f s\n", sheets, sheets * 20,
                stored.ms() / 1000);
    if (show) {
        test::SilentPrompter prompter;
        TF_Cons_ZEi screen(db.session(), prompter, [](const auto &) {});
        screen.exec();
        return 0;
    }

    std::printf("\nListing of %d stored sheets opened %d times (TF_Cons_ZEi, offscreen; aim: "
                "median <= 100 ms, p99 <= 150 ms)\n",
                sheets, opens);
    if (!timeOpenings(db.session(), "embedded", opens))
        return 1;
    const bool server = qEnvironmentVariableIntValue("ZEMREG_TEST_SERVER") == 1;
    std::unique_ptr<Session> remote;
    if (server) {
        db.session().Desconecta_Banco();
        remote = throughTheServer(db);
        if (!remote) {
            std::fprintf(stderr, "cannot reach the test server\n");
            return 1;
        }
        if (!timeOpenings(*remote, "through the loopback server", opens))
            return 1;
    } else {
        std::printf("  (no test server: scripts/fbserver start DIR; source DIR/env)\n");
    }

    std::printf("\nThe listing scrolled to its end\n");
    if (remote && !readToTheEnd(*remote, "through the loopback server", sheets))
        return 1;
    if (remote) {
        remote.reset();
        db.session().Conecta_Banco();
    }
    if (!readToTheEnd(db.session(), "embedded", sheets))
        return 1;
    return 0;
}
