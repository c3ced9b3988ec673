#pragma once
#include <QString>

namespace zem {

// Renames from over to in one step (an older file of that name is replaced
// whole or not at all), then forces the folder to the disk so that the new
// name survives a power cut.  False with the system's reason.
bool durableRename(const QString &from, const QString &to, QString *error);

// The system's text for the last failed call.
QString systemError();

} // namespace zem
