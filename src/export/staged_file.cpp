/*
 * Writes a file under a unique temporary name in the final file's folder, and gives it the final
 * name only in publish(), so a half-written file never carries that name. The calls go in this
 * order: open(); write() or writeAt() as needed; replaceHead() if needed; finish() to flush and
 * sync; publish(). Every failure removes the temporary file and throws FileError naming the final
 * path. The destructor removes the temporary file of an object that was never published.
 */
#include "export/staged_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

QString FileError::text() const {
    return QStringLiteral("Erro de entrada/saída no arquivo %1: %2")
        .arg(QDir::toNativeSeparators(path_), reason_);
}

namespace {

// Temporary files are created private; the finished file gets the
// permissions any new file of the user would have.
void giveUsualPermissions(const QString &path) {
    // The umask can only be read by setting it, so it is set to 0 and restored at once. With a
    // mask of 022, the file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

} // namespace

StagedFile::StagedFile(const QString &finalPath) : finalPath_(finalPath) {}

StagedFile::~StagedFile() {
    if (!published_)
        discard();
}

void StagedFile::fail(const QString &reason) {
    const QString r = reason;
    discard();
    throw FileError(finalPath_, r);
}

void StagedFile::open() {
    // A unique name beside the final one, so the rename stays on one file system.
    QTemporaryFile probe(finalPath_ + QStringLiteral(".XXXXXX.tmp"));
    probe.setAutoRemove(false);
    if (!probe.open())
        fail(probe.errorString());
    tempPath_ = probe.fileName();
    // The QTemporaryFile only reserves a unique name, kept on disk because auto-remove is off. The
    // file is then reopened through file_ with truncation.
    probe.close();
    giveUsualPermissions(tempPath_);
    file_.setFileName(tempPath_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(file_.errorString());
}

void StagedFile::write(const QByteArray &bytes) {
    if (file_.write(bytes) != bytes.size())
        fail(file_.errorString());
}

void StagedFile::writeAt(qint64 offset, const QByteArray &bytes) {
    const qint64 end = file_.pos();
    // The write position is restored, so later write() calls go on appending after an earlier part
    // has been patched.
    if (!file_.seek(offset) || file_.write(bytes) != bytes.size() || !file_.seek(end))
        fail(file_.errorString());
}

void StagedFile::replaceHead(qint64 oldLength, const QByteArray &head) {
    // A head of the old length is patched in place. Otherwise the body after the old head is
    // copied, in 1 MiB chunks, behind the new head into a second temporary file.
    if (head.size() == oldLength) {
        writeAt(0, head);
        return;
    }
    if (!file_.flush())
        fail(file_.errorString());
    QTemporaryFile probe(finalPath_ + QStringLiteral(".XXXXXX.tmp"));
    probe.setAutoRemove(false);
    if (!probe.open())
        fail(probe.errorString());
    const QString newPath = probe.fileName();
    probe.close();
    giveUsualPermissions(newPath);
    QFile rebuilt(newPath);
    QFile old(tempPath_);
    bool ok = rebuilt.open(QIODevice::WriteOnly) && old.open(QIODevice::ReadOnly) &&
              old.seek(oldLength) && rebuilt.write(head) == head.size();
    while (ok && !old.atEnd()) {
        const QByteArray chunk = old.read(1 << 20);
        // An empty read before atEnd counts as a failure and ends the loop.
        ok = !chunk.isEmpty() && rebuilt.write(chunk) == chunk.size();
    }
    ok = ok && rebuilt.flush();
    const QString reason =
        !ok ? (rebuilt.error() != QFileDevice::NoError ? rebuilt.errorString() : old.errorString())
            : QString();
    rebuilt.close();
    old.close();
    if (!ok) {
        QFile::remove(newPath);
        fail(reason);
    }
    // The rebuilt file takes the place of the first one.
    file_.close();
    // From here on, file_ appends to the rebuilt file, so later writes land after the copied body.
    QFile::remove(tempPath_);
    tempPath_ = newPath;
    file_.setFileName(tempPath_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(file_.errorString());
}

void StagedFile::finish() {
    if (!file_.flush())
        fail(file_.errorString());
    // A full disk or a failing device may only show here.
    if (::fsync(file_.handle()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    file_.close();
    if (file_.error() != QFileDevice::NoError)
        fail(file_.errorString());
}

void StagedFile::publish() {
    // rename() replaces an existing file in one step.
    if (std::rename(QFile::encodeName(tempPath_).constData(),
                    QFile::encodeName(finalPath_).constData()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    // From here on, neither discard() nor the destructor removes anything, since the temporary
    // name is gone.
    published_ = true;
    // The new name itself reaches the disk only with its folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(finalPath_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY);
    // Syncing the folder is best effort: if it cannot be opened, the rename still stands.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void StagedFile::discard() {
    if (file_.isOpen())
        file_.close();
    if (!tempPath_.isEmpty() && !published_)
        QFile::remove(tempPath_);
    tempPath_.clear();
}

} // namespace zem
