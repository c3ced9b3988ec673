#pragma once
#include <QDateTime>

namespace zem {

class Session;

// The moment of the last completed backup, kept in the control table
// (S_CTR.CTR_DTBKP, text AAAAMMDDHHMMSS) so every workstation sharing the
// database sees it.  A backup file holds the moment of the backup before
// it, so a restore brings back an earlier moment, never a later one.

// Records the moment on an attachment of its own, committed at once: the
// session's pending work (a consistency run waiting for the export's
// commit, for instance) is neither committed nor undone by it.  Returns
// false, leaving the database as it was, when the moment cannot be
// written (the column not yet added, the control row locked elsewhere).
bool recordLastBackup(Session &session, const QDateTime &when);

// The recorded moment; invalid when none was recorded.
QDateTime lastBackup(Session &session);

// The column's text form, and back (an invalid moment for a text that is
// not one).
QString backupStampText(const QDateTime &when);
QDateTime backupStampFromText(const QString &text);

} // namespace zem
