#pragma once
#include <QString>

namespace zem {

// The backup and restore screen shows the progress of the server's
// services in the program's own words: a verbose line of the service
// (gbak's English) becomes one line of the log in Portuguese, or nothing
// when it only tells of the inner steps (domains, columns, privileges...).
// A line that reports an error is kept with the server's own text.
QString serviceLogLine(const QString &serviceLine);

} // namespace zem
