#include "platform/files/staged_file.h"

#include <QCryptographicHash>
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

FileError::FileError(const QString &path, const QString &reason)
    : Error(Kind::File, QStringLiteral("Erro de entrada/saída no arquivo %1: %2")
                            .arg(QDir::toNativeSeparators(path), reason)),
      path_(path), reason_(reason) {}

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

std::unique_ptr<QTemporaryFile> StagedFile::createTemporary() {
    // A unique name beside the final one, so the rename stays on one file system.
    auto file = std::make_unique<QTemporaryFile>(finalPath_ + QStringLiteral(".XXXXXX.tmp"));
    file->setAutoRemove(false);
    if (!file->open())
        fail(file->errorString());
    // Owner only, whatever the creating library's default.
    if (::fchmod(file->handle(), S_IRUSR | S_IWUSR) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file->remove();
        fail(reason);
    }
    return file;
}

void StagedFile::open() {
    file_ = createTemporary();
    tempPath_ = file_->fileName();
}

void StagedFile::write(const QByteArray &bytes) {
    if (file_->write(bytes) != bytes.size())
        fail(file_->errorString());
}

void StagedFile::writeAt(qint64 offset, const QByteArray &bytes) {
    const qint64 end = file_->pos();
    if (!file_->seek(offset) || file_->write(bytes) != bytes.size() || !file_->seek(end))
        fail(file_->errorString());
}

void StagedFile::replaceHead(qint64 oldLength, const QByteArray &head) {
    if (head.size() == oldLength) {
        writeAt(0, head);
        return;
    }
    // The rest is copied behind the new head into a second temporary file,
    // read back through the first one's own descriptor.
    std::unique_ptr<QTemporaryFile> rebuilt = createTemporary();
    QTemporaryFile &old = *file_;
    bool ok = old.flush() && old.seek(oldLength) && rebuilt->write(head) == head.size();
    while (ok && !old.atEnd()) {
        const QByteArray chunk = old.read(1 << 20);
        ok = !chunk.isEmpty() && rebuilt->write(chunk) == chunk.size();
    }
    ok = ok && rebuilt->flush();
    if (!ok) {
        const QString reason =
            rebuilt->error() != QFileDevice::NoError ? rebuilt->errorString() : old.errorString();
        rebuilt->remove();
        fail(reason);
    }
    // The rebuilt file takes the place of the first one.
    old.remove();
    file_ = std::move(rebuilt);
    tempPath_ = file_->fileName();
}

void StagedFile::finish() {
    if (!file_->flush())
        fail(file_->errorString());
    // A full disk or a failing device may only show here.
    if (::fsync(file_->handle()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file_->seek(0) || !hash.addData(file_.get()))
        fail(file_->errorString());
    sha256_ = hash.result().toHex();
    file_->close();
    if (file_->error() != QFileDevice::NoError)
        fail(file_->errorString());
}

void StagedFile::publish() {
    // rename() replaces an existing file in one step.
    if (std::rename(QFile::encodeName(tempPath_).constData(),
                    QFile::encodeName(finalPath_).constData()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    published_ = true;
    // The new name itself reaches the disk only with its folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(finalPath_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void StagedFile::discard() {
    if (file_ && file_->isOpen())
        file_->close();
    if (!tempPath_.isEmpty() && !published_)
        QFile::remove(tempPath_);
    tempPath_.clear();
}

} // namespace zem
