#pragma once
// Helpers of the entry benchmarks: the command line, timing and the figures
// printed, the kit's procedures, a prompter that counts, and the timed
// opening of a listing of stored sheets.
#include "../command_line.h"
#include "core/prompter.h"
#include "core/session.h"
#include "entry/sheet_store.h"
#include "support/scripted_prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace zem::bench {

// The application of a widget benchmark: offscreen unless the caller chose
// a platform, its figures printed line by line as they come, and its
// command line.
class BenchApplication : public QApplication {
  public:
    BenchApplication(int &argc, char **argv)
        : QApplication(offscreenByDefault(argc), argv), args(arguments()) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    }
    Arguments args;

  private:
    // Before the application is made, which reads the platform.
    static int &offscreenByDefault(int &argc) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
};

inline QString digits(qint64 v, int width) {
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// The first twenty procedures of the kit (with their check digit), made up
// to twenty with one known code.
inline QStringList kitProcedures(Session &session) {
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

// Process CPU time in milliseconds (the embedded engine runs in the
// process): beside the wall clock it shows how much of a figure is waiting
// on a shared, busy machine.
inline double cpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

// Wall clock and process CPU time from its construction.
class Stopwatch {
  public:
    Stopwatch() : cpu0_(cpuMs()) { wall_.start(); }
    double ms() const { return double(wall_.nsecsElapsed()) / 1e6; }
    double cpu() const { return cpuMs() - cpu0_; }

  private:
    double cpu0_;
    QElapsedTimer wall_;
};

// Times of one step, printed as median, 99th percentile and maximum against
// a target for the 99th percentile; with `withCpu` the CPU median as well.
class Figures {
  public:
    explicit Figures(bool withCpu = false) : withCpu_(withCpu) {}
    void add(const Stopwatch &w) {
        const double wall = w.ms();
        ms_.push_back(wall);
        cpu_.push_back(w.cpu());
    }
    void print(const char *what, double target) const {
        const double p99 = quantileOf(ms_, 0.99);
        std::printf("  %-46s median %7.2f ms  p99 %7.2f ms  max %7.2f ms  (n=%zu)  target < %.0f "
                    "ms: %s",
                    what, quantileOf(ms_, 0.5), p99, quantileOf(ms_, 1.0), ms_.size(), target,
                    p99 < target ? "met" : "MISSED");
        if (withCpu_)
            std::printf("  [cpu median %.2f ms]", quantileOf(cpu_, 0.5));
        std::printf("\n");
    }

  private:
    static double quantileOf(std::vector<double> s, double p) {
        std::sort(s.begin(), s.end());
        const size_t i = std::min(s.size() - 1, size_t(p * double(s.size() - 1) + 0.5));
        return s[i];
    }
    bool withCpu_;
    std::vector<double> ms_, cpu_;
};

// Opens the listing screen of the stored sheets of `origin` fifteen times,
// timing its query alone and the screen's construction, and prints both.
// False (and why on stderr) when the grid does not show every sheet and the
// blank row.
template <class Listing>
bool measureListing(Session &session, SheetStore &store, const QString &origin,
                    const char *screenName, int sheets, bool withCpu) {
    std::printf("\nListing of %d stored sheets (%s constructed and filled, offscreen)\n", sheets,
                screenName);
    test::SilentPrompter prompter;
    Figures listing(withCpu), query(withCpu);
    for (int round = 0; round < 15; ++round) {
        const Stopwatch q;
        const auto listed = store.listSheets(origin);
        query.add(q);
        session.commit();

        const Stopwatch l;
        Listing screen(session, prompter, [](const auto &) {});
        listing.add(l);
        session.commit();
        if (screen.grid()->rowCount() != int(listed.size()) + 1) {
            std::fprintf(stderr, "the listing shows %d rows for %zu sheets\n",
                         screen.grid()->rowCount(), listed.size());
            return false;
        }
    }
    query.print("the listing's query alone (SheetStore::listSheets)", 300);
    listing.print("listing opened", 300);
    return true;
}

// Median, 99th percentile (the sample at 99 % of the count) and maximum.
struct Spread {
    double median, p99, max;
};

inline Spread spreadOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    return {at(0.5), at(0.99), ms.back()};
}

// Answers Yes to every question so that the focus always goes on; counts
// the boxes and questions, and each text shown.
class YesPrompter : public Prompter {
  public:
    void message(BoxKind, const QString &text) override {
        ++boxes;
        ++texts[text];
    }
    bool confirm(const QString &text) override {
        ++questions;
        ++texts[text];
        return true;
    }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(const QString &, const QString &) override { return {}; }
    int boxes = 0, questions = 0;
    std::map<QString, int> texts;
};

// Lets queued events (focus moves, posted checks) run.
inline void settle() {
    QCoreApplication::processEvents();
}

} // namespace zem::bench
