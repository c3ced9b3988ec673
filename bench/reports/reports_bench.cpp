// The production reports over a month of generated production, beside the
// Firebird floor measured in the same run: one full scan of S_PRD writing
// a line per row.  Prints the text reports' time against the floor, the
// PDF against the text, and the peak memory of each: the PDF is written
// page by page, so its peak stays near the text report's at any length.
//
//   reports_bench [lines] [--scale F]
//     lines   production lines (default 1,000,000, half of each bulletin kind)
//     --scale size of the generated table kit (default 1: a real kit's size)
#include "../generated_month.h"
#include "../process_memory.h"
#include "core/clock.h"
#include "reports/production_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

using namespace zem;

namespace {

struct Run {
    double seconds = 0;
    double peakMiB = 0; // peak resident memory during the run
    ReportCounts counts;
    qint64 bytes = 0;
};

// The floor: every row of S_PRD read once and written as a line.
Run scanFloor(Session &s, const QString &path) {
    zem::bench::resetPeakRss();
    QElapsedTimer t;
    t.start();
    Run r;
    r.counts.linesRead = bench::writeEveryRow(s, path);
    r.seconds = t.elapsed() / 1000.0;
    r.peakMiB = bench::peakRssMiB();
    r.bytes = QFileInfo(path).size();
    return r;
}

Run report(Session &s, ReportKind kind, bool previa, Relatorio::Output output,
           const QString &path) {
    FixedClock clock(QDate::currentDate());
    ReportRequest request;
    request.options.kind = kind;
    request.options.previa = previa;
    request.output = output;
    request.fileName = path;
    request.competenceText = QStringLiteral("MAR/2024");
    zem::bench::resetPeakRss();
    QElapsedTimer t;
    t.start();
    Run r;
    r.counts = produceReport(s, clock, request);
    s.commit();
    r.seconds = t.elapsed() / 1000.0;
    r.peakMiB = bench::peakRssMiB();
    r.bytes = QFileInfo(path).size();
    return r;
}

void print(const char *what, const Run &r, double base = 0) {
    std::printf("  %-44s %7.1f s  %8lld lines read  %7d pages  %7.1f MiB file  peak RSS %6.0f MiB",
                what, r.seconds, static_cast<long long>(r.counts.linesRead), r.counts.pages,
                double(r.bytes) / (1 << 20), r.peakMiB);
    if (base > 0)
        std::printf("  ratio %.2f", r.seconds / base);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = app.arguments().mid(1);
    const double scale =
        bench::takeOption(args, QStringLiteral("--scale"), QStringLiteral("1")).toDouble();
    const qint64 lines = args.isEmpty() ? 1000000 : args.first().toLongLong();

    test::TempDatabase db;
    Session &session = db.session();
    if (bench::fillGeneratedMonth(db, bench::KitSize::full().scaled(scale), lines) < 0)
        return 1;
    std::printf("kit of scale %.2f; %lld production lines (half of each kind); baseline RSS %.0f "
                "MiB\n\n",
                scale, static_cast<long long>(lines), bench::rssMiB());

    QTemporaryDir tmp;
    auto file = [&](const char *name) { return QDir(tmp.path()).filePath(QLatin1String(name)); };
    scanFloor(session, file("warm.txt")); // the first scan fills the page cache
    const Run floor = scanFloor(session, file("floor.txt"));
    print("floor: full scan writing a line per row", floor);

    const Run zemTxt =
        report(session, ReportKind::Consolidated, false, Relatorio::Output::Text, file("c.txt"));
    print("consolidated, text", zemTxt, floor.seconds);
    const Run zeiTxt =
        report(session, ReportKind::Individualised, false, Relatorio::Output::Text, file("i.txt"));
    print("individualised, text", zeiTxt, floor.seconds);
    std::printf("  both text reports (every row read once) against the floor: ratio %.2f (aim "
                "within 2)\n",
                (zemTxt.seconds + zeiTxt.seconds) / floor.seconds);
    const Run zemPrevia =
        report(session, ReportKind::Consolidated, true, Relatorio::Output::Text, file("cp.txt"));
    print("consolidated with previa, text", zemPrevia, floor.seconds);

    QFile::remove(file("c.txt"));
    QFile::remove(file("i.txt"));
    const Run zemPdf =
        report(session, ReportKind::Consolidated, false, Relatorio::Output::Pdf, file("c.pdf"));
    print("consolidated, PDF", zemPdf, zemTxt.seconds);
    QFile::remove(file("c.pdf"));
    const Run zeiPdf =
        report(session, ReportKind::Individualised, false, Relatorio::Output::Pdf, file("i.pdf"));
    print("individualised, PDF", zeiPdf, zeiTxt.seconds);
    std::printf("  PDF time against text: consolidated %.2f, individualised %.2f (aim within 2)\n",
                zemPdf.seconds / zemTxt.seconds, zeiPdf.seconds / zeiTxt.seconds);
    std::printf("  PDF peak RSS above the text report's: consolidated %+.0f MiB, individualised "
                "%+.0f MiB (aim within 64)\n",
                zemPdf.peakMiB - zemTxt.peakMiB, zeiPdf.peakMiB - zeiTxt.peakMiB);
    return 0;
}
