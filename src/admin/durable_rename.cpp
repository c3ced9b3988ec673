/*
 * Renames a file over another with std::rename, then fsyncs the target's folder so the new name
 * reaches the disk.
 */
#include "durable_rename.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zem {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

void durableRename(const QString &from, const QString &to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Error(Error::Kind::File, systemError(), from + QStringLiteral(" -> ") + to);
    // The folder sync is best effort: if the folder cannot be opened, the rename still stands and
    // no error is raised.
    const int dir =
        ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace zem
