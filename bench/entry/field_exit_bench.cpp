// Time of leaving a procedure, a CBO and an age field on the real
// consolidated sheet screen (offscreen), with a full-size generated table
// kit imported into a fresh database: the rule lookups on the session are
// included.  Prints the median and the 99th percentile per field kind.
//
//   field_exit_bench [exits per kind] [--scale F]
//
// Targets: under 5 ms median and 20 ms at the 99th percentile.
#include "bench_support.h"
#include "core/app_state.h"
#include "entry/ui/consolidated_sheet_screen.h"
#include "kit_generator.h"
#include "reference/kit_import.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"
#include "support/test_db.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QtTest>
#include <cstdio>
#include <vector>

using namespace zem;
using namespace zem::bench;

int main(int argc, char **argv) {
    BenchApplication app(argc, argv);
    Arguments &args = app.args;
    const double scale = args.option("--scale", 1.0);
    const int exits = args.count(300);

    const bench::KitSize size = bench::KitSize::full().scaled(scale);
    test::TempDatabase db;
    db.setCompetence(QString::fromLatin1(bench::kKitCompetence));
    const bench::ImportedKit kit =
        bench::importGeneratedKit(db.session(), size, KitImport::currentCompetence(db.session()));
    if (!kit.ok)
        return 1;
    std::printf("kit of %lld records generated and imported in %.1f s (database %s)\n",
                static_cast<long long>(size.records()), kit.seconds(),
                qPrintable(db.session().databaseName()));

    AppState state;
    refreshFromDatabase(db.session(), state);
    YesPrompter prompter;
    TFCad_ZEM screen(db.session(), prompter, state);
    const QString estb = Digito_Modulo11(u"123456", 6, u"765432");
    screen.presetHeader(estb, state.competenceMonth, state.competenceYear, QStringLiteral("1"));
    screen.show();
    screen.activateWindow();
    if (!QTest::qWaitForWindowActive(&screen)) {
        std::fprintf(stderr, "the screen did not become active\n");
        return 1;
    }
    settle();

    auto edit = [&](const char *column, int n) {
        return screen.findChild<QLineEdit *>(QString::fromLatin1(column) + Zeros_Esquerda(n, 2) +
                                             QStringLiteral("_Edit"));
    };
    // Leaves `from` for `to` and answers the time the exit took, queued
    // focus moves included.
    auto leave = [&](QLineEdit *from, QWidget *to) {
        from->setFocus();
        settle();
        QElapsedTimer e;
        e.start();
        to->setFocus();
        settle();
        return double(e.nsecsElapsed()) / 1e6;
    };

    // Procedures of the generated kit (301010000 + 7 i), with their check
    // digit; CBOs of code list "50" (item numbers 1, 17, 33, ...).
    std::vector<double> proc, cbo, age;
    for (int i = 0; i < exits; ++i) {
        const int n = 1 + i % 20;
        const QString pa = Digito_Procedimento(
            Zeros_Esquerda(301010000LL + 7LL * ((i * 97) % size.procedures), 9));
        QLineEdit *p = edit("PROC", n), *c = edit("CBO", n), *a = edit("IDADE", n),
                  *q = edit("QTD", n);
        p->setText(pa); // set while not focused: no automatic advance
        proc.push_back(leave(p, c));
        c->setText(Zeros_Esquerda(1 + 16 * (i % 200), 6));
        cbo.push_back(leave(c, a->isEnabled() ? static_cast<QWidget *>(a) : q));
        if (a->isEnabled()) {
            a->setText(QString::number(i % 90));
            age.push_back(leave(a, q));
        }
    }
    // Ages of lines whose procedure hides the age field were not left; make
    // up the count on lines that show it.
    for (int i = 0; int(age.size()) < exits && i < exits * 20; ++i) {
        const int n = 1 + i % 20;
        QLineEdit *a = edit("IDADE", n);
        if (!a->isEnabled())
            continue;
        a->setText(QString::number(i % 90));
        age.push_back(leave(a, edit("QTD", n)));
    }

    std::printf("%d exits per kind; %d questions and %d boxes answered on the way\n", exits,
                prompter.questions, prompter.boxes);
    std::printf("%-10s %10s %10s %10s   (target: median < 5 ms, p99 < 20 ms)\n", "field",
                "median ms", "p99 ms", "max ms");
    const std::pair<const char *, std::vector<double> *> kinds[] = {
        {"procedure", &proc}, {"CBO", &cbo}, {"age", &age}};
    bool met = true;
    for (const auto &[name, samples] : kinds) {
        if (samples->empty()) {
            std::printf("%-10s no samples\n", name);
            continue;
        }
        const Spread f = spreadOf(*samples);
        met = met && f.median < 5 && f.p99 < 20;
        std::printf("%-10s %10.3f %10.3f %10.3f\n", name, f.median, f.p99, f.max);
    }
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return 0;
}
