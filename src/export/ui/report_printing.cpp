/*
 * Draws the lines top to bottom with one QPainter, measuring them at the printer's resolution, and
 * starts a new page when the next line's descent would pass the bottom of the viewport.
 */
#include "report_printing.h"
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace zem {

bool printReportLines(QPrinter &printer, const QStringList &lines, const QFont &font) {
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(font);
    // The metrics are taken for the printer device, so line heights share the viewport's units.
    const QFontMetrics metrics(painter.font(), &printer);
    const int pageHeight = painter.viewport().height();
    const int step = metrics.lineSpacing();
    int baseline = metrics.ascent();
    bool ok = true;
    for (const QString &line : lines) {
        if (baseline + metrics.descent() > pageHeight) {
            if (!printer.newPage()) {
                ok = false;
                break;
            }
            baseline = metrics.ascent();
        }
        painter.drawText(0, baseline, line);
        baseline += step;
    }
    return painter.end() && ok;
}

} // namespace zem
