#pragma once
#include <QFont>
#include <QStringList>

class QPrinter;

namespace zem {

// Sends the lines, in order, one text line each, to the printer in the
// given font, starting a new page when a page is full.  The print job is
// ended in every case; false when the printer could not be started or a
// page could not be added.
bool printReportLines(QPrinter &printer, const QStringList &lines, const QFont &font);

} // namespace zem
