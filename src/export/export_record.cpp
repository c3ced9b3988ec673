/*
 * Records finished exports in S_EXPORTACAO and S_EXPORTACAO_ARQ, and deals with exports that
 * stopped partway through. While an export writes files to a folder, PublicationNote keeps a
 * hidden note there listing each file's SHA-256 and name, guarded by a lock file. clear removes
 * the note again. At startup, settleUnfinishedExports looks for notes whose lock nobody holds. It
 * asks the database, on a separate connection, whether that export id was committed. If it was
 * not, each noted file whose content still matches and that no recorded export names is renamed to
 * *.INCOMPLETO. The function then returns a warning for the user.
 */
#include "export/export_record.h"

#include "core/session.h"
#include "platform/files/staged_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

namespace zem {

namespace {

// Note names start with a dot, so the folder listing passes QDir::Hidden to find them on systems
// that hide dot files.
const QString kNotePrefix = QStringLiteral(".ZEMREG-EXPORTACAO-");
const QString kLockSuffix = QStringLiteral(".lock");
const QString kIncompleteSuffix = QStringLiteral(".INCOMPLETO");

QString notePath(const QString &folder, qint64 id) {
    return QDir(folder).filePath(kNotePrefix + QString::number(id));
}

// A file name read from a note names a file of the note's own folder, and
// nothing else.
bool plainFileName(const QString &name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

struct NotedFile {
    QString name;
    QByteArray sha256;
};

// The note's lines: "<sha256> <name>", one per file.
std::vector<NotedFile> readNote(const QString &path) {
    std::vector<NotedFile> files;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return files;
    // The pattern needs 64 lowercase hex digits, one space, then the name. The empty piece after
    // the final '\n', and any malformed line, is skipped. A note that cannot be opened yields no
    // files, so settling only removes it.
    static const QRegularExpression line(QStringLiteral("^([0-9a-f]{64}) (.+)$"));
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (m.hasMatch() && plainFileName(m.captured(2)))
            files.push_back({m.captured(2), m.captured(1).toLatin1()});
    }
    return files;
}

QByteArray sha256Of(const QString &path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Returns empty when the file cannot be opened or read. Noted hashes always have 64 digits, so
    // an empty hash never matches and the file is left alone. toHex gives lowercase, as the note's
    // pattern expects.
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return hash.result().toHex();
}

// True when a recorded export names a file of this name and content.
bool recordedFile(Session &session, const NotedFile &file) {
    // Any committed row with the same name and hash counts, so a file identical to one a recorded
    // export produced is never renamed.
    return session.exists(QStringLiteral("SELECT FIRST 1 1 FROM S_EXPORTACAO_ARQ "
                                         "WHERE EXA_ARQ = :arq AND EXA_SHA256 = :sha"),
                          {file.name, QString::fromLatin1(file.sha256)});
}

} // namespace

qint64 newExportId(Session &session) {
    // The id comes from a sequence, so a number is used up even when the export that took it rolls
    // back.
    return session
        .scalar(QStringLiteral("SELECT NEXT VALUE FOR S_EXPORTACAO_GEN FROM RDB$DATABASE"))
        .toLongLong();
}

void writeExportRecord(Session &session, const ExportRecord &r) {
    // The texts are cut to 15, 64 and 1024 characters before binding. EXP_DATA is the server's
    // timestamp, not the workstation's.
    session.run(QStringLiteral("INSERT INTO S_EXPORTACAO (EXP_ID, EXP_CMP, EXP_DATA, EXP_USUARIO, "
                               "EXP_ESTACAO, EXP_PASTA, EXP_LINHAS, EXP_BOLETINS) VALUES (:id, "
                               ":cmp, CURRENT_TIMESTAMP, :usuario, :estacao, :pasta, :linhas, "
                               ":boletins)"),
                {r.id, r.competence, r.user.left(15), r.workstation.left(64), r.folder.left(1024),
                 r.lines, r.bulletins});
    // Files are numbered from 1 in the order of r.files; kind and group are each stored as a
    // one-character code.
    int seq = 0;
    for (const ExportedFile &f : r.files)
        session.run(QStringLiteral("INSERT INTO S_EXPORTACAO_ARQ (EXA_EXP, EXA_SEQ, EXA_ARQ, "
                                   "EXA_TIPO, EXA_GRUPO, EXA_LINHAS, EXA_REGISTROS, EXA_BOLETINS, "
                                   "EXA_CONTROLE, EXA_SHA256) VALUES (:exp, :seq, :arq, :tipo, "
                                   ":grupo, :linhas, :registros, :boletins, :controle, :sha)"),
                    {r.id, ++seq, f.name, QString(QChar::fromLatin1(char(f.kind))),
                     QString(QChar::fromLatin1(char(f.group))), f.lines, f.records, f.bulletins,
                     f.controlField, QString::fromLatin1(f.sha256)});
}

// Uses its own connection, opened with the session's database name and credentials. It therefore
// sees only committed rows and never touches the session's transaction.
RecordCheck checkExportRecorded(Session &session, qint64 id) {
    fb::Database own;
    own.setName(session.databaseName());
    own.setCredentials(session.db().credentials());
    RecordCheck answer = RecordCheck::Unknown;
    try {
        own.connect();
        {
            fb::Query q(own);
            q.setSql(QStringLiteral("SELECT 1 FROM S_EXPORTACAO WHERE EXP_ID = :id"));
            q.bind(0, id);
            const bool found = q.first();
            q.close();
            if (found) {
                answer = RecordCheck::Recorded;
            } else {
                // Not committed, or not yet: the export's transaction may
                // still be alive on the server (a commit it is finishing).
                // Writing the same key finds out without waiting: it is
                // refused while that transaction holds the row, and goes
                // through (to be undone below) only when no transaction
                // can commit the row any more.
                q.setSql(QStringLiteral("INSERT INTO S_EXPORTACAO (EXP_ID) VALUES (:id)"));
                q.bind(0, id);
                try {
                    q.exec();
                    answer = RecordCheck::NotRecorded;
                } catch (const fb::DbError &) {
                    answer = RecordCheck::Unknown;
                }
                q.close();
            }
        }
        own.disconnect(false); // undoes the probe
    } catch (const fb::DbError &) {
        // Any database failure, including failure to connect, gives Unknown, so the caller keeps
        // the note and tries again later.
        own.forceClose();
        return RecordCheck::Unknown;
    }
    return answer;
}

// With stale time 0, a held lock never expires by age; only a lock whose process is gone is taken
// over.
struct PublicationNote::Lock {
    explicit Lock(const QString &path) : file(path) { file.setStaleLockTime(0); }
    QLockFile file;
};

// Nothing is created on disk until write.
PublicationNote::PublicationNote(const QString &folder, qint64 exportId)
    : path_(notePath(folder, exportId)) {}

// Releasing the lock leaves the note in place when clear was not called. A failed run's note thus
// survives, unlocked, for settleUnfinishedExports to find.
PublicationNote::~PublicationNote() {
    delete lock_;
}

void PublicationNote::write(const std::vector<ExportedFile> &files) {
    // The lock is taken before the note exists and without waiting. A settle pass therefore skips
    // this note while the run lives; a held lock means failure with FileError.
    lock_ = new Lock(path_ + kLockSuffix);
    if (!lock_->file.tryLock(0))
        throw FileError(path_ + kLockSuffix, QStringLiteral("não foi possível criar o arquivo"));
    QByteArray text;
    // Each line matches the pattern readNote accepts: lowercase hash, space, name, newline.
    for (const ExportedFile &f : files)
        text += f.sha256 + ' ' + f.name.toUtf8() + '\n';
    StagedFile note(path_);
    note.open();
    note.write(text);
    note.finish();
    note.publish();
}

void PublicationNote::clear() {
    // The note goes before the lock is released, so no settle pass can lock a note whose run is
    // still clearing it.
    QFile::remove(path_);
    delete lock_;
    lock_ = nullptr;
}

QString settleUnfinishedExports(Session &session, const QString &folder) {
    const QDir dir(folder);
    // An empty or missing folder gives no warning.
    if (folder.isEmpty() || !dir.exists())
        return {};
    // Stricter than the listing's wildcard: only digits may follow the prefix.
    // ".ZEMREG-EXPORTACAO-12.lock" is listed but skipped here, and ".ZEMREG-EXPORTACAO-12" yields
    // id 12.
    static const QRegularExpression noteName(QStringLiteral("^\\.ZEMREG-EXPORTACAO-([0-9]+)$"));
    QStringList renamed, stuck;
    const QStringList notes =
        dir.entryList({kNotePrefix + u'*'}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : notes) {
        const QRegularExpressionMatch m = noteName.match(name);
        if (!m.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        // A run still alive holds the lock (here or on another workstation
        // sharing the folder); a lock left by a dead process of this
        // workstation is taken over.
        QLockFile lock(path + kLockSuffix);
        lock.setStaleLockTime(0);
        // The lock is released when this iteration ends and the QLockFile is destroyed.
        if (!lock.tryLock(0))
            continue;
        const RecordCheck check = checkExportRecorded(session, m.captured(1).toLongLong());
        // An undecided export keeps its note and files for the next check.
        if (check == RecordCheck::Unknown)
            continue;
        bool settled = true;
        if (check == RecordCheck::NotRecorded) {
            for (const NotedFile &f : readNote(path)) {
                const QString file = dir.filePath(f.name);
                // A file changed since (replaced by a later export, say) is
                // not the one the note speaks of.
                if (!QFileInfo(file).isFile() || sha256Of(file) != f.sha256 ||
                    recordedFile(session, f))
                    continue;
                // QFile::rename does not overwrite, so an older aside file is removed first. For
                // example, a noted file REPORT.PRN becomes REPORT.PRN.INCOMPLETO.
                const QString aside = file + kIncompleteSuffix;
                QFile::remove(aside);
                if (QFile::rename(file, aside)) {
                    renamed << f.name;
                } else {
                    stuck << f.name;
                    settled = false; // tried again at the next check
                }
            }
        }
        // A recorded export, or one whose files were all renamed or skipped, loses its note. A
        // stuck file keeps the note so the rename is retried.
        if (settled)
            QFile::remove(path);
    }
    if (renamed.isEmpty() && stuck.isEmpty())
        return {};
    // Paragraphs of the message are separated by "\r\r".
    QString text = QStringLiteral("ATENÇÃO : Uma exportação anterior NÃO foi concluída (a produção "
                                  "continua no banco de dados) e deixou arquivos na pasta ") +
                   QDir::toNativeSeparators(folder) + u'.';
    if (!renamed.isEmpty())
        text += QStringLiteral("\r\rRenomeados para *") + kIncompleteSuffix + QStringLiteral(": ") +
                renamed.join(QStringLiteral(", ")) + u'.';
    if (!stuck.isEmpty())
        text += QStringLiteral("\r\rNão puderam ser renomeados: ") +
                stuck.join(QStringLiteral(", ")) +
                QStringLiteral(". Apague-os, eles NÃO são de uma exportação concluída.");
    return text + QStringLiteral("\r\rRepita a exportação.");
}

// Settles the EXPORTA subfolder first, then the data folder itself. It commits only a transaction
// that this settling opened, through the session's own queries, and leaves one the caller already
// had untouched.
QString settleAtStartup(Session &session, const QString &dataFolder) {
    const bool pending = session.inTransaction();
    QStringList warnings;
    for (const QString &folder :
         {QDir(dataFolder).filePath(QStringLiteral("EXPORTA")), dataFolder}) {
        const QString warning = settleUnfinishedExports(session, folder);
        if (!warning.isEmpty())
            warnings << warning;
    }
    if (!pending && session.inTransaction())
        session.commit();
    return warnings.join(QStringLiteral("\r\r"));
}

} // namespace zem
