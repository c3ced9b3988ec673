#pragma once
#include <QString>

namespace zem {

// Database files hold patient data: every one the program makes on this
// machine is readable and writable by its owner only (0600), whatever the
// mode of what it was made from.

// Copies from into a new file at to, created for its owner only (it must
// not exist yet); the bytes are on the disk when it returns.  Throws a
// file Error with the reason; a partial copy is removed.
void copyOwnerOnly(const QString &from, const QString &to);

// Gives an existing file, made by another party (the database engine),
// the owner-only mode.  Throws a file Error with the reason.
void restrictToOwner(const QString &path);

} // namespace zem
