#pragma once
#include "platform/error.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pdf {

// A failure of the PDF writer, with its reason in the text.
class PdfError : public zem::Error {
  public:
    explicit PdfError(const QString &text) : zem::Error(Kind::File, text) {}
};

// A PDF document of A4 pages in the fixed-width standard font (Courier, a
// font every PDF reader carries), streamed to a sink as it is written: a
// page leaves for the sink, compressed, as soon as the next one is added,
// and all that is kept of it is its place in the file.  So the memory held
// does not grow with the length of the document.
//
// Texts are single-byte (Latin-1) and are placed by their distance from the
// left and the top edge of the page.  An exception of the sink goes on
// through the operation that wrote.
class Document {
  public:
    static constexpr double kA4Width = 596;
    static constexpr double kA4Height = 842;

    // Receives the bytes of the file in order.
    using Sink = std::function<void(const QByteArray &)>;

    explicit Document(Sink sink);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Completes the current page, if any, and starts an A4 page.
    void addPage();
    // Selects a standard font by name and size, for this page and the next
    // ones.  The fixed-width font ("FixedWidth", or "Courier") is the one
    // there is; any other name throws PdfError.
    void selectFont(const QString &name, double size);
    double pageHeight() const { return kA4Height; }
    double pageWidth() const { return kA4Width; }
    // Width of the text in the current font and size, unscaled.
    double textWidth(const QByteArray &latin1) const;
    // Horizontal scaling of the glyphs in percent, for this page and the next ones.
    void setHorizontalScale(double percent);
    // Places the text with the top of the font's ascent y points below the top edge.
    void text(double x, double y, const QByteArray &latin1);
    // Completes the last page and writes the end of the file.
    void finish();

  private:
    int newObject();
    void beginObject(int number);
    void send(const QByteArray &bytes);
    void writeState();
    void endPage();
    void writePageTree();
    void writeTrailer();

    Sink sink_;
    class Compressor;
    std::unique_ptr<Compressor> compressor_;
    qint64 written_ = 0;
    std::vector<qint64> offsets_{0}; // of each object by number; 0 is the free head
    std::vector<int> pages_;         // object number of each page
    std::vector<int> nodes_;         // the page tree's nodes under its root
    QByteArray content_;             // of the page being written
    bool pageOpen_ = false;
    qint64 lineX_ = 0; // start of the last text on the page, in thousandths of a point
    qint64 lineY_ = 0;
    double fontSize_ = 0;
    double scale_ = 100;
};

} // namespace pdf
