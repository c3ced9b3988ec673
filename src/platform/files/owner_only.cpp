/*
 * Copies a file into a new file that only its owner can read and write, and gives an existing file
 * that same mode. Every failure throws a file Error whose text names the path in native form and
 * gives the system's reason. The copy creates the target exclusively, moves the bytes in 64 KiB
 * reads, forces them to disk, and deletes the target if any step fails.
 */
#include "owner_only.h"
#include "platform/error.h"
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

[[noreturn]] void fail(const QString &text) {
    throw Error(Error::Kind::File, text);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString shown(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// Retries calls interrupted by signals and keeps going after partial writes. Any other failure, or
// a write of zero bytes, returns false with errno left as that call set it.
bool writeAll(int fd, const char *data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

void copyOwnerOnly(const QString &from, const QString &to) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(
            QStringLiteral("O arquivo %1 não pôde ser aberto: %2").arg(shown(from), systemError()));
    // Created with the owner-only mode, so that no other user can open it
    // at any moment; the mode is set again through the descriptor since
    // the creation's mode passes through the umask.
    const int out = ::open(QFile::encodeName(to).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
    // With O_EXCL and O_NOFOLLOW, anything already at the target, a link included, makes the open
    // fail instead of being written through.
    if (out < 0) {
        // The reason is read before close runs, since close may change errno.
        const QString reason = systemError();
        ::close(in);
        fail(QStringLiteral("O arquivo %1 não pôde ser criado: %2").arg(shown(to), reason));
    }
    bool ok = ::fchmod(out, kOwnerOnly) == 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        // A read error stops the loop with ok false, while a read of zero bytes ends it normally.
        ok = n > 0 && writeAll(out, buffer, n);
    }
    ok = ok && ::fsync(out) == 0;
    // The reason is taken before the closes, because a failed close would replace errno.
    const QString reason = ok ? QString() : systemError();
    // out is always closed, and a failing close also counts as a failed copy.
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        ::unlink(QFile::encodeName(to).constData());
        fail(QStringLiteral("O arquivo %1 não pôde ser copiado para %2: %3")
                 .arg(shown(from), shown(to), reason.isEmpty() ? systemError() : reason));
    }
}

void restrictToOwner(const QString &path) {
    if (::chmod(QFile::encodeName(path).constData(), kOwnerOnly) != 0)
        fail(QStringLiteral("O arquivo %1 não pôde ser protegido: %2")
                 .arg(shown(path), systemError()));
}

} // namespace zem
