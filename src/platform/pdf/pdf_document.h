#pragma once
#include "platform/error.h"
#include <QByteArray>
#include <QString>
#include <functional>

namespace pdf {

// A failure of the PDF writer, with its error code in the text.
class PdfError : public zem::Error {
  public:
    explicit PdfError(const QString &text) : zem::Error(Kind::File, text) {}
};

// A PDF document of A4 pages written with one of the standard fonts, kept in
// memory until it is saved.  Texts are single-byte (Latin-1) and are placed
// by their distance from the left and the top edge of the page.  Every
// operation throws PdfError.
class Document {
  public:
    static constexpr double kA4Width = 596;
    static constexpr double kA4Height = 842;

    Document();
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Adds an A4 page and makes it the current one.
    void addPage();
    // Selects a standard font by name ("FixedWidth" is the fixed-width one)
    // and size on the current page.
    void selectFont(const QString &name, double size);
    double pageHeight() const;
    double pageWidth() const;
    // Width of the text in the current font and size.
    double textWidth(const QByteArray &latin1) const;
    // Horizontal scaling of the glyphs on the current page, in percent.
    void setHorizontalScale(double percent);
    // Places the text with the top of its capitals y points below the top edge.
    void text(double x, double y, const QByteArray &latin1);
    // Writes the whole document through sink, in chunks.
    void save(const std::function<void(const QByteArray &)> &sink);

  private:
    void check(const char *what) const;
    void endText();

  public:
    struct Handles; // the library's handles and the error its callback saw

  private:
    Handles *h_;
};

} // namespace pdf
