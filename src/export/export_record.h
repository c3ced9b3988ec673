#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace zem {

class Session;

// One file an export wrote, as the record of the export keeps it.
struct ExportedFile {
    enum class Kind : char { Transmission = 'T', Report = 'R' };
    enum class Group : char { All = 'U', Pab = 'P', MacFaec = 'M' };
    QString name; // without its folder
    Kind kind = Kind::Transmission;
    Group group = Group::All;
    // The transmission file's counters (those of its file for a report).
    qint64 lines = 0, records = 0, bulletins = 0;
    int controlField = 0;
    QByteArray sha256; // lower-case hexadecimal
};

// S_EXPORTACAO and its S_EXPORTACAO_ARQ rows: what an export sent, when
// (the server's time, taken by the insert), by whom and from where.
struct ExportRecord {
    qint64 id = 0;
    QString competence; // CTR_MVM of the files' headers
    QString user;       // the program's user
    QString workstation;
    QString folder;
    qint64 lines = 0, bulletins = 0; // over the transmission files
    std::vector<ExportedFile> files;
};

// The number of the next export, from its sequence (taken outside of any
// transaction's undo: a run that fails leaves a gap).
qint64 newExportId(Session &session);

// Writes the record in the session's transaction, which the export commits
// with the emptying of S_PRD: the row exists exactly when the export did.
void writeExportRecord(Session &session, const ExportRecord &record);

// Whether an export's emptying of S_PRD was committed, as a fresh
// attachment finds it: its row is there (Recorded); it is not, and no
// transaction still holds it (NotRecorded); or the database cannot tell
// now (Unknown: it cannot be reached, or the export's transaction is still
// alive on the server).
enum class RecordCheck { Recorded, NotRecorded, Unknown };
RecordCheck checkExportRecorded(Session &session, qint64 id);

// The note an export leaves beside its files from the moment they take
// their final names until the commit's outcome is known.  It names the
// export and each file with its SHA-256, and is held by a lock file while
// the run that wrote it is alive, so that a check that finds it knows
// whether the run ended.  A note the run could not clear (it was killed, or
// the commit's outcome could not be learnt) is settled by
// settleUnfinishedExports().
class PublicationNote {
  public:
    PublicationNote(const QString &folder, qint64 exportId);
    ~PublicationNote(); // releases the lock; the note stays unless cleared
    PublicationNote(const PublicationNote &) = delete;
    PublicationNote &operator=(const PublicationNote &) = delete;

    // Takes the lock and writes the note (throws FileError).
    void write(const std::vector<ExportedFile> &files);
    // The outcome is known: the note goes.
    void clear();

  private:
    struct Lock;
    QString path_;
    Lock *lock_ = nullptr;
};

// The files of the folder that an export which did not complete left under
// their final names, renamed "<name>.INCOMPLETO".  Only files named by a
// publication note are candidates, and only when the run that wrote the
// note has ended (its lock is free, or stale on this workstation), the
// export's row is missing, the file still holds what the note says, and no
// recorded export names a file of that name and content.  Notes whose
// export completed are removed; notes the database cannot settle now stay
// for the next check.  Gives the warning to show, empty when nothing was
// renamed.
QString settleUnfinishedExports(Session &session, const QString &folder);

// The settling done as the program and the batch tool start, for the
// folders an export writes to unless told otherwise: the default export
// folder (EXPORTA in the data folder) and the data folder itself (where
// the export falls back when EXPORTA cannot be made).  Gives the warnings,
// empty when nothing was renamed.  Ends the read work it started.
QString settleAtStartup(Session &session, const QString &dataFolder);

} // namespace zem
