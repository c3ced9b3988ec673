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

void PdfCanvas::selectFont() {
    doc_->selectFont(QStringLiteral("FixedWidth"), kFontSize);
    if (scale_ < 1)
        doc_->setHorizontalScale(scale_ * 100);
}

void PdfCanvas::open(const QString &) {
    doc_ = std::make_unique<pdf::Document>();
    doc_->addPage();
    selectFont();
}

int PdfCanvas::pageHeight() const {
    return int(doc_->pageHeight());
}

int PdfCanvas::pageWidth() const {
    return int(doc_->pageWidth());
}

int PdfCanvas::marginStep() const {
    return int(std::floor(doc_->textWidth("A") * 1.1));
}

double PdfCanvas::textWidth(int characters) const {
    return doc_->textWidth("A") * characters * scale_;
}

void PdfCanvas::setHorizontalScale(double fraction) {
    scale_ = fraction;
    doc_->setHorizontalScale(fraction * 100);
}

void PdfCanvas::newPage() {
    doc_->addPage();
    selectFont();
}

void PdfCanvas::text(int x, int y, const QString &line) {
    doc_->text(x, y, line.toLatin1());
}

void PdfCanvas::close() {
    StagedFile file(fileName_);
    file.open();
    doc_->save([&](const QByteArray &chunk) { file.write(chunk); });
    doc_.reset(); // the pages are no longer needed while the file settles
    file.finish();
    file.publish();
}

void PdfCanvas::abandon() {
    doc_.reset();
}

} // namespace zem
