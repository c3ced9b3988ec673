#pragma once
#include "platform/batch_result.h"
#include "platform/error.h"
#include "restored_copy.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace zem {

class Session;
class Settings;

// Backup and restore of the session's database through the Firebird
// services (gbak run by the server, or by the embedded engine for a plain
// path).  Both run verbose: every progress line the service prints is handed
// to onLine as it arrives.
using ServiceLineSink = std::function<void(const QString &)>;

// Texts of the backup and restore screen, shared with the batch tool.
namespace backup_text {
QString warning();     // shown before every backup
QString cancelled();   // the save dialog was cancelled
QString backupDone();  // "Backup/restore Concluído com Sucesso"
QString restoreDone(); // "Restauração Concluída com Sucesso"
QString saveCaption(); // title of the save dialog
QString saveFilter();  // filter of the save dialog
QString openCaption(); // title of the open dialog
QString openFilter();  // filter of the open dialog
// Asked before the database is replaced: names the backup's competence
// and installation, so that another month's or another installation's
// backup is caught in time.
QString restoreQuestion(const BackupIdentity &backup);
// A backup whose restored copy is not a database of this program.
QString notOurDatabase(const QStringList &missing);
// A completed backup or restore whose folder could not be written to the
// settings file.
QString folderNotRemembered(const QString &iniPath);
} // namespace backup_text

// True while S_PRD holds production: a backup is offered only then.
bool backupOffered(Session &session);

// Copies the session's database into gdkFile (ignore limbo transactions,
// non-transportable format).  The service writes a temporary file beside
// gdkFile, which takes its name only once complete: an older file of that
// name stays as it was until then (see BackupFile for the file's mode).
// The session stays connected.  Done with "Backup/restore Concluído com
// Sucesso", or Failed with the server's text when the service fails, the
// file's when the file cannot be put in place.
BatchResult backupDatabase(Session &session, const QString &gdkFile, ServiceLineSink onLine);

// Done: the database is the backup's.  Cancelled: the question was
// answered No, nothing changed.  Failed: the message says why; the
// database is the one it was.  The message is the screen's closing box:
// "Restauração Concluída com Sucesso", the cancellation, or the failure.
using RestoreResult = BatchResult;

struct RestoreOptions {
    ServiceLineSink onLine;
    // The question asked once the backup has proved complete and a
    // database of this program, before anything is replaced; false leaves
    // the database as it was.  Without it the restore goes on.
    std::function<bool(const BackupIdentity &)> confirm;
    // Called as the pass that replaces the database begins.  A throw from
    // it counts as a failure of that pass (tests make it fail here).
    std::function<void()> replacing;
};

// Replaces the session's database by the contents of gdkFile (replace, use
// all space, page size 4096, 3000 page buffers).  The file is first
// restored into a copy beside the database; a damaged or truncated backup,
// or a backup of a database that is not of this program, is refused there.
// The session is then disconnected (its pending work committed) and the
// database replaced so that a kill at any moment leaves one complete
// database, the old or the new:
// - a plain path: the copy is put in the database's place by a rename;
// - through a server, which can only restore by name: the database is
//   shut down to single-user maintenance for the whole replacement (no
//   workstation can attach and write meanwhile) and brought back to
//   normal use at the end; a safety backup of it is taken first, under a
//   name of its own that no run reuses, and restored again when the
//   replacing restore fails after reaching the database.  The message of
//   a failure says which: the database was not changed, it was put back
//   from the safety backup, or it could not be and stays in maintenance,
//   with the safety backup's path.
// Other attachments to the database make it refuse, as the server does.
// The session is reconnected to the same name in every case.
RestoreResult restoreDatabase(Session &session, const QString &gdkFile,
                              const RestoreOptions &options);

// The screen writes the backup folder back to the settings after every
// backup and restore (with the value it read), so the key always exists
// afterwards.  False when the settings file cannot be written.
bool rememberBackupFolder(Settings &settings);

} // namespace zem
