#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

// The readers under fuzzing take files: each input is written to one file
// of a folder private to the process, in memory where the machine has one.
inline QString fuzzInputFile(const uint8_t *data, size_t size, const char *name) {
    // Removed when the process ends normally; a crash leaves the input.
    struct Folder {
        QString path;
        ~Folder() { QDir(path).removeRecursively(); }
    };
    static const Folder folder{[] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        const QString f = base + QStringLiteral("/zemreg-fuzz-") + QString::number(getpid());
        QDir().mkpath(f);
        return f;
    }()};
    const QString path = folder.path + u'/' + QString::fromLatin1(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}
