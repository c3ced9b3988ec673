/*
 * Draws report lines on a QPrinter through a QPainter, in a fixed-width 8-point font. Line height,
 * margin step and character width come from that font's metrics on the printer itself, so every
 * size is in printer device pixels. open must come first, because it begins the painter that
 * drawing, page size and horizontal scale rely on. close ends the job, and abandon aborts a job
 * still active.
 */
#include "reports/ui/printer_canvas.h"
#include "platform/error.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPrinter>
#include <cmath>

namespace zem {

namespace {

// "Courier New" 8 when installed; otherwise the platform's fixed-width
// font at 8 points, so that the columns of the report stay aligned.
QFont reportFont() {
    if (QFontDatabase::hasFamily(QStringLiteral("Courier New")))
        return QFont(QStringLiteral("Courier New"), 8);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(8);
    return f;
}

} // namespace

PrinterCanvas::PrinterCanvas(QPrinter &printer) : printer_(printer), font_(reportFont()) {}

void PrinterCanvas::open(const QString &title) {
    printer_.setDocName(title);
    if (!painter_.begin(&printer_))
        throw Error(Error::Kind::File,
                    QString::fromUtf8("a impressora não pôde iniciar o trabalho de impressão"));
    painter_.setFont(font_);
}

int PrinterCanvas::pageHeight() const {
    return painter_.viewport().height();
}

int PrinterCanvas::pageWidth() const {
    return painter_.viewport().width();
}

int PrinterCanvas::lineAdvance() const {
    // Font height plus a tenth, floored: a height of 50 pixels gives 55.
    return int(std::floor(QFontMetrics(font_, &printer_).height() * 1.1));
}

int PrinterCanvas::marginStep() const {
    return int(std::floor(QFontMetrics(font_, &printer_).horizontalAdvance(u'A') * 1.1));
}

double PrinterCanvas::textWidth(int characters) const {
    return double(QFontMetrics(font_, &printer_).horizontalAdvance(u'A')) * characters;
}

void PrinterCanvas::setHorizontalScale(double fraction) {
    // The fraction becomes a stretch percentage, so 0.8 gives 80, never below 1.
    font_.setStretch(std::max(1, int(std::floor(fraction * 100))));
    painter_.setFont(font_);
}

void PrinterCanvas::newPage() {
    if (!printer_.newPage())
        throw Error(Error::Kind::File, QString::fromUtf8("a impressora recusou uma nova folha"));
}

void PrinterCanvas::text(int x, int y, const QString &line) {
    // drawText places text on its baseline, so adding the ascent makes y the top of the line.
    painter_.drawText(x, y + QFontMetrics(font_, &printer_).ascent(), line);
}

void PrinterCanvas::close() {
    if (!painter_.end())
        throw Error(Error::Kind::File,
                    QString::fromUtf8("a impressora não concluiu o trabalho de impressão"));
}

void PrinterCanvas::abandon() {
    // Only an active job is aborted, and it is aborted before the painter ends.
    if (painter_.isActive()) {
        printer_.abort();
        painter_.end();
    }
}

} // namespace zem
