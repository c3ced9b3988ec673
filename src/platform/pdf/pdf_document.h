#pragma once
#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pdf {

// A failure of the PDF writer, with the writer's own words in the text.
class PdfError : public std::runtime_error {
  public:
    explicit PdfError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A PDF document of A4 pages written with a fixed-width or another standard
// font (the face embedded), streamed to a sink as it goes: a page leaves for
// the sink when the next one is added, so the memory held does not grow
// with the length of the document.  Texts are placed by their distance from
// the left and the top edge of the page.  Every operation throws PdfError,
// or, when the sink threw, the sink's exception.
class Document {
  public:
    static constexpr double kA4Width = 596;
    static constexpr double kA4Height = 842;

    // The sink receives the bytes of the file in order; it must copy them
    // before it returns.
    using Sink = std::function<void(const QByteArray &)>;

    explicit Document(Sink sink);
    // A document never finished sends nothing more to its sink.
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Completes the current page, if any, and starts an A4 page.
    void addPage();
    // Selects a standard font by name ("FixedWidth" is the fixed-width one)
    // and size; it stays selected on the pages that follow.
    void selectFont(const QString &name, double size);
    double pageHeight() const { return kA4Height; }
    double pageWidth() const { return kA4Width; }
    // Width of the text in the current font, size and scale.
    double textWidth(const QString &text) const;
    // Horizontal scaling of the glyphs, in percent.
    void setHorizontalScale(double percent);
    // Places the text with the top of the font's ascent y points below the top edge.
    void text(double x, double y, const QString &text);
    // Completes the last page and writes the end of the file to the sink.
    void finish();

  private:
    void applyFont();
    void check() const;

    Sink sink_;
    std::exception_ptr sinkError_;
    bool dropOutput_ = false; // set when the document is dropped unfinished
    cairo_surface_t *surface_ = nullptr;
    cairo_t *cr_ = nullptr;
    bool pageOpen_ = false;
    double fontSize_ = 0;
    double scale_ = 1;
    double ascent_ = 0; // of the current font, in points
};

} // namespace pdf
