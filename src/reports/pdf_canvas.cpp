/*
 * Writes report pages into a PDF through a staged file. open creates the file, then a document
 * whose byte sink writes into it, and selects the 8-point fixed-width font and the first page.
 * close finishes the document before the file is finished and published under its name; abandon
 * discards it instead.
 */
#include "reports/pdf_canvas.h"
#include "platform/files/staged_file.h"
#include "platform/pdf/pdf_document.h"

#include <cmath>

namespace zem {

namespace {
constexpr double kFontSize = 8;
}

PdfCanvas::PdfCanvas(const QString &fileName) : fileName_(fileName) {}

PdfCanvas::~PdfCanvas() = default;

void PdfCanvas::open(const QString &) {
    file_ = std::make_unique<StagedFile>(fileName_);
    file_->open();
    doc_ =
        std::make_unique<pdf::Document>([this](const QByteArray &bytes) { file_->write(bytes); });
    doc_->selectFont(QStringLiteral("FixedWidth"), kFontSize);
    doc_->addPage();
}

int PdfCanvas::pageHeight() const {
    return int(doc_->pageHeight());
}

int PdfCanvas::pageWidth() const {
    return int(doc_->pageWidth());
}

int PdfCanvas::marginStep() const {
    // For example, a glyph width of 4.8 gives 5.28, floored to 5.
    return int(std::floor(doc_->textWidth("A") * 1.1));
}

double PdfCanvas::textWidth(int characters) const {
    // Multiplying by the current scale keeps widths true after setHorizontalScale.
    return doc_->textWidth("A") * characters * scale_;
}

void PdfCanvas::setHorizontalScale(double fraction) {
    scale_ = fraction;
    doc_->setHorizontalScale(fraction * 100);
}

void PdfCanvas::newPage() {
    doc_->addPage(); // the font and the scale stay as they were
}

void PdfCanvas::text(int x, int y, const QString &line) {
    // Characters outside Latin-1 become '?'.
    doc_->text(x, y, line.toLatin1());
}

void PdfCanvas::close() {
    doc_->finish();
    // The document is dropped before the file is finished, because its sink writes into file_.
    doc_.reset();
    file_->finish();
    file_->publish();
    file_.reset();
}

void PdfCanvas::abandon() {
    doc_.reset(); // sends nothing more to the file
    if (file_)
        file_->discard();
    file_.reset();
}

} // namespace zem
