#pragma once
#include "platform/error.h"
#include <QString>

namespace zem {

// Renames from over to in one step (an older file of that name is replaced
// whole or not at all), then forces the folder to the disk so that the new
// name survives a power cut.  Throws a file Error with the system's reason.
void durableRename(const QString &from, const QString &to);

// The system's text for the last failed call.
QString systemError();

} // namespace zem
