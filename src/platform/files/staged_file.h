#pragma once
#include "platform/error.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <memory>

namespace zem {

// A failed file operation: says which file and what the system answered.
class FileError : public Error {
  public:
    FileError(const QString &path, const QString &reason);
    const QString &path() const { return path_; }
    const QString &reason() const { return reason_; }

  private:
    QString path_;
    QString reason_;
};

// A file written under a temporary name in its final folder and put in
// place only by publish(): until then a file of the final name, if any,
// stays as it was, and a half-written file never carries the final name.
// The files hold patient data: the temporary file is created readable and
// writable by its owner only, and every write and the mode go through the
// descriptor it was created with, never through its name again (in a
// folder others can write to, a name can be swapped for a link).
// Each step throws FileError.  A file neither published nor kept is
// removed when the object goes.
class StagedFile {
  public:
    explicit StagedFile(const QString &finalPath);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    const QString &finalPath() const { return finalPath_; }

    void open();
    // Writes buffered bytes; large writers call this with their own chunks.
    void write(const QByteArray &bytes);
    // Writes bytes at an offset already written (a header patched in place).
    void writeAt(qint64 offset, const QByteArray &bytes);
    // Replaces the first oldLength bytes written by head: in place when the
    // lengths agree, otherwise by copying the rest behind the new head.
    void replaceHead(qint64 oldLength, const QByteArray &head);
    // Flushes, forces the bytes to the disk, reads them back through the
    // descriptor for their SHA-256, and closes.
    void finish();
    // The SHA-256 of the finished file, in lower-case hexadecimal.
    const QByteArray &sha256() const { return sha256_; }
    // Renames the finished file to its final name, replacing an older one.
    void publish();
    // Removes the temporary file (nothing happens to the final name).
    void discard();

  private:
    [[noreturn]] void fail(const QString &reason);
    // A new private temporary file beside the final name, open for reading and writing.
    std::unique_ptr<QTemporaryFile> createTemporary();

    QString finalPath_;
    QString tempPath_;
    std::unique_ptr<QTemporaryFile> file_;
    QByteArray sha256_;
    bool published_ = false;
};

} // namespace zem
