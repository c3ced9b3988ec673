#pragma once
#include <QString>

namespace zem {

// The file a backup service writes.  The service writes under a temporary
// name in the chosen file's folder; only the complete file is renamed to
// the chosen name, so a failed or interrupted backup leaves an older file
// of that name as it was.  Backups hold patient data: the file is made
// readable and writable by its owner only, wherever this process can.
//
// Who writes the file decides what can be done:
// - the embedded engine (a plain database path) writes it from this
//   process: the temporary file is created here, for its owner only,
//   before the service opens it, and its mode is set again, its bytes
//   forced to the disk and its identity checked through that descriptor
//   before the rename;
// - a server on this machine (see fb::DatabaseName::serverOnThisMachine)
//   writes it as its own user.  When the folder is writable from here, the
//   temporary name is only reserved; afterwards the file is opened without
//   following links (which also checks that the server's file is the one
//   this process sees), given the owner-only mode when its owner allows,
//   forced to the disk and renamed.  A file the server leaves closed to
//   this process is renamed as it is.  A folder this process may not write
//   in takes the backup under the chosen name directly;
// - a server on another machine writes on its own disk, which nothing here
//   can rename in or protect, whatever folder of the same name this machine
//   has: it takes the backup under the chosen name directly.
enum class BackupWriter { ThisProcess, ServerOnThisMachine, ServerElsewhere };

class BackupFile {
  public:
    BackupFile(const QString &chosenPath, BackupWriter writer);
    ~BackupFile(); // removes a temporary file that was not published
    BackupFile(const BackupFile &) = delete;
    BackupFile &operator=(const BackupFile &) = delete;

    // Creates (or reserves) the temporary file.  Each step throws a file
    // Error with the reason.
    void prepare();
    // The name the service is to write.
    const QString &serviceName() const { return serviceName_; }
    // Puts the complete file under the chosen name.  A complete file that
    // cannot be renamed is kept under its temporary name, which the reason
    // gives.
    void publish();

  private:
    // Owner-only mode and the bytes on the disk, through a descriptor.
    void secure();
    void discard();

    QString chosen_;
    QString serviceName_;
    BackupWriter writer_;
    bool ownWriter_;
    bool staged_ = false; // written under a temporary name
    bool keep_ = false;   // published, or complete and kept
    int fd_ = -1;         // the temporary file as created here
};

} // namespace zem
