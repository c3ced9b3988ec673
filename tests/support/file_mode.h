#pragma once
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace zem::test {

// The permission bits of a file or folder (as in 0600), or -1 when it is missing.
inline int modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace zem::test
