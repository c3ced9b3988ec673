#include "backup_file.h"
#include "durable_rename.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

// Beside the chosen file, so that the rename stays on one file system; the
// suffix keeps it out of the dialogs' "*.GDK" filter while incomplete.
QString temporaryName(const QString &chosen) {
    return chosen + QStringLiteral(".%1.parcial")
                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool exists(const QString &path) {
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0;
}

bool isPlainFile(const QString &path) {
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when the name still leads to the file held open, itself a plain file.
bool sameFile(int fd, const QString &path) {
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::lstat(encoded(path).constData(), &named) == 0 &&
           S_ISREG(held.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

[[noreturn]] void fail(const QString &text) {
    throw Error(Error::Kind::File, text);
}

} // namespace

BackupFile::BackupFile(const QString &chosenPath, BackupWriter writer)
    : chosen_(chosenPath), serviceName_(chosenPath), writer_(writer),
      ownWriter_(writer == BackupWriter::ThisProcess) {}

BackupFile::~BackupFile() {
    if (!keep_)
        discard();
    if (fd_ >= 0)
        ::close(fd_);
}

void BackupFile::prepare() {
    // A temporary name on another machine's disk could be neither renamed
    // nor removed from here: the server writes the chosen name.
    if (writer_ == BackupWriter::ServerElsewhere)
        return;
    const QString folder = QFileInfo(chosen_).absolutePath();
    // A folder this process cannot rename in leaves the server no other
    // way than the chosen name.
    if (!ownWriter_ && ::access(encoded(folder).constData(), W_OK | X_OK) != 0)
        return;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = temporaryName(chosen_);
        if (ownWriter_) {
            fd_ = ::open(encoded(name).constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
            if (fd_ < 0 && errno == EEXIST)
                continue;
            if (fd_ < 0)
                fail(QStringLiteral("Não foi possível gravar o backup na pasta %1: %2")
                         .arg(QDir::toNativeSeparators(folder), systemError()));
        } else if (exists(name)) {
            continue;
        }
        serviceName_ = name;
        staged_ = true;
        return;
    }
    fail(QStringLiteral("Não foi possível criar um arquivo temporário na pasta %1.")
             .arg(QDir::toNativeSeparators(folder)));
}

void BackupFile::publish() {
    if (!staged_) {
        keep_ = true;
        return;
    }
    secure();
    // Complete from here on: kept even when the rename fails.
    keep_ = true;
    try {
        durableRename(serviceName_, chosen_);
    } catch (const Error &e) {
        fail(QStringLiteral("O backup foi gravado em %1, mas não pôde receber o nome %2: %3")
                 .arg(QDir::toNativeSeparators(serviceName_), QDir::toNativeSeparators(chosen_),
                      e.text()));
    }
}

void BackupFile::secure() {
    const QString shown = QDir::toNativeSeparators(serviceName_);
    if (fd_ < 0) {
        fd_ = ::open(encoded(serviceName_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // A server running as another user may leave its file closed to
        // this process: it is renamed as the server made it, once it is
        // known to be a plain file.
        if (fd_ < 0 && errno == EACCES && isPlainFile(serviceName_))
            return;
        // A server taken for this machine's that wrote on a disk of its own
        // (another machine answering on this name): the backup is there,
        // complete, under the temporary name.
        if (fd_ < 0 && errno == ENOENT)
            fail(QStringLiteral("O servidor gravou o backup no disco dele, com o nome %1, e não "
                                "nesta máquina: renomeie-o lá para %2.")
                     .arg(shown, QDir::toNativeSeparators(chosen_)));
    }
    if (fd_ < 0)
        fail(QStringLiteral("O arquivo de backup %1 não pôde ser aberto: %2")
                 .arg(shown, systemError()));
    // A link or another file put under the temporary name meanwhile is
    // never given the chosen name.
    if (!sameFile(fd_, serviceName_))
        fail(QStringLiteral("O arquivo de backup %1 foi trocado durante a gravação.").arg(shown));
    // A file the server owns keeps the mode the server gave it when the
    // system does not let this process change it.
    if (::fchmod(fd_, kOwnerOnly) != 0 && ownWriter_)
        fail(QStringLiteral("O arquivo de backup %1 não pôde ser protegido: %2")
                 .arg(shown, systemError()));
    if (::fsync(fd_) != 0)
        fail(QStringLiteral("O arquivo de backup %1 não pôde ser gravado no disco: %2")
                 .arg(shown, systemError()));
    ::close(fd_);
    fd_ = -1;
}

void BackupFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (staged_)
        ::unlink(encoded(serviceName_).constData());
}

} // namespace zem
