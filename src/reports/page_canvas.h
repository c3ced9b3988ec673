#pragma once
#include <QString>

namespace zem {

// A page-positioned output of the report framework (the printer or a PDF
// document): text placed at positions in the output's own units, pixels or
// points, counted from the left and the top edge of the page.
class PageCanvas {
  public:
    virtual ~PageCanvas() = default;

    // Starts the document or print job (titled) with its first page.
    virtual void open(const QString &title) = 0;
    virtual int pageHeight() const = 0;
    virtual int pageWidth() const = 0;
    // Vertical advance of one line and the width of "A" times 1.1, rounded
    // down: the step of the left margin.
    virtual int lineAdvance() const = 0;
    virtual int marginStep() const = 0;
    // Room kept free under the footer, beyond the footer lines themselves.
    virtual int bottomReserve() const = 0;
    // Width of a text of n characters of the fixed-width font.
    virtual double textWidth(int characters) const = 0;
    // Narrows the glyphs to the fraction given (1 keeps them as they are),
    // from the current page on.
    virtual void setHorizontalScale(double fraction) = 0;
    virtual void newPage() = 0;
    virtual void text(int x, int y, const QString &line) = 0;
    // Completes the output (saves the file, ends the job); throws on failure.
    virtual void close() = 0;
    // Drops whatever was produced (the job is aborted, no file is left).
    virtual void abandon() = 0;
};

} // namespace zem
