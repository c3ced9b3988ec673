// The PDF writers side by side on the same reports: both production
// reports over a month of generated production, written through each
// candidate writer as the page canvas of the report framework, beside the
// text report.  Prints the time and the peak memory of each run and their
// ratios to the text report's.  The writers: ours (the reports' own), Qt's
// QPdfWriter, and cairo's PDF surface and libharu when their development
// packages (libcairo2-dev, libhpdf-dev) are installed.
//
//   pdf_writers_bench [lines] [--only NAME]
//     lines   production lines (default 200,000, half of each bulletin kind)
//     --only  runs one writer: ours, cairo, qt or libharu
#include "../generated_month.h"
#include "../process_memory.h"
#include "core/clock.h"
#include "reports/page_canvas.h"
#include "reports/pdf_canvas.h"
#include "reports/production_report.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

#ifdef ZEM_BENCH_CAIRO
#include <cairo-pdf.h>
#include <cairo.h>
#endif
#ifdef ZEM_BENCH_LIBHARU
#include <hpdf.h>
#endif

using namespace zem;

namespace {

constexpr double kWidth = 596;
constexpr double kHeight = 842;
constexpr double kFontSize = 8;

// The page every candidate writes: A4 in points, a line every 10 points,
// as the reports' own canvas lays it out.
class A4Canvas : public PageCanvas {
  public:
    int pageHeight() const override { return int(kHeight); }
    int pageWidth() const override { return int(kWidth); }
    int lineAdvance() const override { return 10; }
    int marginStep() const override { return int(std::floor(textWidth(1) * 1.1)); }
    int bottomReserve() const override { return 10; }
};

// Qt's own PDF writer: QPdfWriter painted with QPainter, the font found by
// the font database (Courier, a metric-compatible face embedded).
class QtPdfCanvas : public A4Canvas {
  public:
    explicit QtPdfCanvas(const QString &path) : path_(path) {}

    void open(const QString &title) override {
        writer_ = std::make_unique<QPdfWriter>(path_);
        writer_->setTitle(title);
        writer_->setResolution(72); // one unit is one point
        writer_->setPageSize(QPageSize(QSizeF(kWidth, kHeight), QPageSize::Point));
        writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
        font_ = QFont(QStringLiteral("Courier"));
        font_.setStyleHint(QFont::TypeWriter);
        font_.setPointSizeF(kFontSize);
        painter_ = std::make_unique<QPainter>(writer_.get());
        painter_->setFont(font_);
        ascent_ = QFontMetricsF(font_, writer_.get()).ascent();
    }
    double textWidth(int characters) const override {
        return QFontMetricsF(font_, writer_.get())
            .horizontalAdvance(QString(characters, QLatin1Char('A')));
    }
    void setHorizontalScale(double fraction) override {
        font_.setStretch(qRound(fraction * 100));
        painter_->setFont(font_);
    }
    void newPage() override { writer_->newPage(); }
    void text(int x, int y, const QString &line) override {
        painter_->drawText(QPointF(x, y + ascent_), line);
    }
    void close() override {
        painter_->end();
        painter_.reset();
        writer_.reset();
    }
    void abandon() override {
        painter_.reset();
        writer_.reset();
        QFile::remove(path_);
    }

  private:
    QString path_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    QFont font_;
    double ascent_ = 0;
};

#ifdef ZEM_BENCH_CAIRO
// cairo's PDF surface: each page written out when it is shown, the font
// found by fontconfig (Courier, a metric-compatible face) and embedded.
class CairoCanvas : public A4Canvas {
  public:
    explicit CairoCanvas(const QString &path) : path_(path) {}
    ~CairoCanvas() override { abandon(); }

    void open(const QString &) override {
        surface_ = cairo_pdf_surface_create(QFile::encodeName(path_).constData(), kWidth, kHeight);
        cr_ = cairo_create(surface_);
        cairo_select_font_face(cr_, "Courier", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        setHorizontalScale(1);
        cairo_font_extents_t extents;
        cairo_font_extents(cr_, &extents);
        ascent_ = extents.ascent;
    }
    double textWidth(int characters) const override {
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, QByteArray(characters, 'A').constData(), &extents);
        return extents.x_advance;
    }
    void setHorizontalScale(double fraction) override {
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, kFontSize * fraction, kFontSize);
        cairo_set_font_matrix(cr_, &m);
    }
    void newPage() override { cairo_show_page(cr_); }
    void text(int x, int y, const QString &line) override {
        cairo_move_to(cr_, x, y + ascent_);
        cairo_show_text(cr_, line.toUtf8().constData());
    }
    void close() override {
        cairo_show_page(cr_);
        cairo_surface_finish(surface_);
        abandon();
    }
    void abandon() override {
        if (cr_)
            cairo_destroy(cr_);
        if (surface_)
            cairo_surface_destroy(surface_);
        cr_ = nullptr;
        surface_ = nullptr;
    }

  private:
    QString path_;
    cairo_surface_t *surface_ = nullptr;
    cairo_t *cr_ = nullptr;
    double ascent_ = 0;
};
#endif

#ifdef ZEM_BENCH_LIBHARU
// libharu as the reports used it: the base-14 Courier, every page held in
// the document until it is saved through the library's memory stream.
class HaruCanvas : public A4Canvas {
  public:
    explicit HaruCanvas(const QString &path) : path_(path) {}
    ~HaruCanvas() override { HPDF_Free(doc_); }

    void open(const QString &) override {
        doc_ = HPDF_New(nullptr, nullptr);
        HPDF_SetCompressionMode(doc_, HPDF_COMP_ALL);
        HPDF_SetPagesConfiguration(doc_, 1000);
        font_ = HPDF_GetFont(doc_, "Courier", "WinAnsiEncoding");
        newPage();
    }
    double textWidth(int characters) const override {
        return HPDF_Page_TextWidth(page_, "A") * characters;
    }
    void setHorizontalScale(double fraction) override {
        scale_ = fraction;
        HPDF_Page_SetHorizontalScalling(page_, HPDF_REAL(fraction * 100));
    }
    void newPage() override {
        if (page_)
            HPDF_Page_EndText(page_);
        page_ = HPDF_AddPage(doc_);
        HPDF_Page_SetWidth(page_, HPDF_REAL(kWidth));
        HPDF_Page_SetHeight(page_, HPDF_REAL(kHeight));
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, font_, HPDF_REAL(kFontSize));
        if (scale_ < 1)
            HPDF_Page_SetHorizontalScalling(page_, HPDF_REAL(scale_ * 100));
    }
    void text(int x, int y, const QString &line) override {
        const double baseline = kHeight - y - HPDF_Font_GetAscent(font_) * kFontSize / 1000.0;
        HPDF_Page_TextOut(page_, HPDF_REAL(x), HPDF_REAL(baseline), line.toLatin1().constData());
    }
    void close() override {
        HPDF_Page_EndText(page_);
        HPDF_SaveToStream(doc_);
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            HPDF_UINT32 size = HPDF_UINT32(chunk.size());
            const HPDF_STATUS st =
                HPDF_ReadFromStream(doc_, reinterpret_cast<HPDF_BYTE *>(chunk.data()), &size);
            file.write(chunk.constData(), size);
            if (st != HPDF_OK)
                break;
        }
        HPDF_Free(doc_);
        doc_ = nullptr;
    }
    void abandon() override { QFile::remove(path_); }

  private:
    QString path_;
    HPDF_Doc doc_ = nullptr;
    HPDF_Page page_ = nullptr;
    HPDF_Font font_ = nullptr;
    double scale_ = 1;
};
#endif

struct Writer {
    const char *name;
    std::function<std::unique_ptr<PageCanvas>(const QString &path)> make;
};

struct Run {
    double seconds = 0;
    double peakMiB = 0;
    double fileMiB = 0;
    int pages = 0;
};

// One report: to a text file when canvas is null, otherwise through it.
Run report(Session &s, ReportKind kind, PageCanvas *canvas, const QString &path) {
    FixedClock clock(QDate::currentDate());
    ReportRequest request;
    request.options.kind = kind;
    request.competenceText = QStringLiteral("MAR/2024");
    request.output = canvas ? Relatorio::Output::Printer : Relatorio::Output::Text;
    request.printer = canvas;
    request.fileName = path;
    zem::bench::resetPeakRss();
    QElapsedTimer t;
    t.start();
    Run r;
    r.pages = produceReport(s, clock, request).pages;
    s.commit();
    r.seconds = t.elapsed() / 1000.0;
    r.peakMiB = bench::peakRssMiB();
    r.fileMiB = double(QFileInfo(path).size()) / (1 << 20);
    QFile::remove(path);
    return r;
}

void print(const QString &what, const Run &r, const Run *text = nullptr) {
    std::printf("  %-32s %7.1f s  %7d pages  %7.1f MiB file  peak RSS %6.0f MiB", qPrintable(what),
                r.seconds, r.pages, r.fileMiB, r.peakMiB);
    if (text)
        std::printf("  time/text %.2f  RSS-text %+5.0f MiB", r.seconds / text->seconds,
                    r.peakMiB - text->peakMiB);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // Qt's writer needs the font database
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = app.arguments().mid(1);
    const QString only = bench::takeOption(args, QStringLiteral("--only"));
    const qint64 lines = args.isEmpty() ? 200000 : args.first().toLongLong();

    test::TempDatabase db;
    Session &session = db.session();
    if (bench::fillGeneratedMonth(db, bench::KitSize::full(), lines) < 0)
        return 1;
    std::printf("%lld production lines (half of each kind); baseline RSS %.0f MiB\n\n",
                static_cast<long long>(lines), bench::rssMiB());

    const Writer writers[] = {
        {"ours", [](const QString &p) { return std::make_unique<PdfCanvas>(p); }},
        {"qt", [](const QString &p) { return std::make_unique<QtPdfCanvas>(p); }},
#ifdef ZEM_BENCH_CAIRO
        {"cairo", [](const QString &p) { return std::make_unique<CairoCanvas>(p); }},
#endif
#ifdef ZEM_BENCH_LIBHARU
        {"libharu", [](const QString &p) { return std::make_unique<HaruCanvas>(p); }},
#endif
    };
    QTemporaryDir tmp;
    const QString txt = QDir(tmp.path()).filePath(QStringLiteral("r.txt"));
    const QString pdf = QDir(tmp.path()).filePath(QStringLiteral("r.pdf"));
    report(session, ReportKind::Consolidated, nullptr, txt); // warms the page cache
    for (const ReportKind kind : {ReportKind::Consolidated, ReportKind::Individualised}) {
        const QString name = kind == ReportKind::Consolidated ? QStringLiteral("consolidated")
                                                              : QStringLiteral("individualised");
        const Run text = report(session, kind, nullptr, txt);
        print(name + QStringLiteral(", text"), text);
        for (const Writer &w : writers) {
            if (!only.isEmpty() && only != QLatin1String(w.name))
                continue;
            auto canvas = w.make(pdf);
            print(name + QStringLiteral(", PDF by ") + QLatin1String(w.name),
                  report(session, kind, canvas.get(), pdf), &text);
        }
    }
    return 0;
}
