#pragma once
#include <QString>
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
} // namespace backup_text

// True while S_PRD holds production: a backup is offered only then.
bool backupOffered(Session &session);

// Copies the session's database into gdkFile (ignore limbo transactions,
// non-transportable format).  The session stays connected.  Returns false
// with the server's text in *error when the service fails.
bool backupDatabase(Session &session, const QString &gdkFile, ServiceLineSink onLine,
                    QString *error);

// Replaces the session's database by the contents of gdkFile (replace, use
// all space, page size 4096, 3000 page buffers).  The file is first
// restored as a trial into a scratch database beside the session's, which
// is then dropped: a damaged or truncated backup is refused there and the
// database is left as it was.  Otherwise the session is disconnected (its
// pending work committed), the database replaced, and the session
// reconnected to the same name in every case, also when that restore
// failed.
bool restoreDatabase(Session &session, const QString &gdkFile, ServiceLineSink onLine,
                     QString *error);

// The screen writes the backup folder back to the settings after every
// backup and restore (with the value it read), so the key always exists
// afterwards.
void rememberBackupFolder(Settings &settings);

} // namespace zem
