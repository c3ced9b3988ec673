#include "backup_restore.h"
#include "backup_file.h"
#include "core/app_state.h"
#include "core/backup_stamp.h"
#include "core/production_totals.h"
#include "core/session.h"
#include "core/settings.h"
#include "platform/fb/database_name.h"
#include "platform/fb/services.h"
#include "platform/files/owner_only.h"
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace zem {

namespace backup_text {
QString warning() {
    return QStringLiteral(
        "Atenção : Esta mensagem NÃO É UM ERRO!, é apenas para avisa-lo que o Firebird PODE "
        "apresentar\n\rproblemas em unidades de rede e/ou unidade de diskettes\n\rpor isto "
        "utilize uma pasta em C: e em caso de uma rede multi-usuario, utilize a maquina SERVIDOR");
}
QString cancelled() {
    return QStringLiteral("Backup/restore cancelado!");
}
QString backupDone() {
    return QStringLiteral("Backup/restore Concluído com Sucesso");
}
QString restoreDone() {
    return QStringLiteral("Restauração Concluída com Sucesso");
}
QString saveCaption() {
    return QStringLiteral("Digite um nome de arquivo para backup");
}
QString saveFilter() {
    return QStringLiteral("Backup de Banco de Dados FireBird (*.GDK)|*.GDK");
}
QString openCaption() {
    return QStringLiteral("Selecine o arquivo de Backup a ser restaurado");
}
QString openFilter() {
    return QStringLiteral("Arquivo de backup (*.GDK)|*.GDK");
}
QString restoreQuestion(const BackupIdentity &backup) {
    const QString competence = backup.competence.isEmpty() ? QStringLiteral("não informada")
                                                           : competenceDisplay(backup.competence);
    const QString installation = backup.installation.isEmpty() ? QStringLiteral("sem nome")
                                                               : u'"' + backup.installation + u'"';
    return QStringLiteral("O backup escolhido é da competência %1, instalação %2.\r"
                          "O banco de dados atual será substituído por ele. Deseja continuar?")
        .arg(competence, installation);
}
QString notOurDatabase(const QStringList &missing) {
    QString list = missing.join(QStringLiteral(", "));
    if (missing.size() > 1)
        list = missing.mid(0, missing.size() - 1).join(QStringLiteral(", ")) +
               QStringLiteral(" e ") + missing.last();
    return QStringLiteral("O arquivo escolhido não é um backup de um banco de dados do ZEMREG: "
                          "%1 %2.\rO banco de dados atual não foi alterado.")
        .arg(missing.size() > 1 ? QStringLiteral("faltam") : QStringLiteral("falta"), list);
}
QString folderNotRemembered(const QString &iniPath) {
    return QStringLiteral("A pasta de backup não pôde ser gravada no arquivo de configuração %1.")
        .arg(QDir::toNativeSeparators(iniPath));
}
} // namespace backup_text

namespace {

// The restore every run asks for: the database replaced, its pages filled,
// 4096 bytes each, and 3000 page buffers.
fb::RestoreRequest restoreRequest(const QString &gdkFile) {
    fb::RestoreRequest r;
    r.file = gdkFile;
    r.replace = true;
    r.useAllSpace = true;
    r.pageSize = 4096;
    r.buffers = 3000;
    return r;
}

bool isLocal(const QString &databaseName) {
    return fb::DatabaseName::parse(databaseName).isLocal();
}

// Backs databaseName up into file, which takes its name only once
// complete.  Throws fb::DbError with the service's failure, a file Error
// with the file's.
void backupInto(const QString &databaseName, const fb::Credentials &credentials,
                const QString &file, const ServiceLineSink &onLine) {
    const auto name = fb::DatabaseName::parse(databaseName);
    BackupFile target(file, name.isLocal()               ? BackupWriter::ThisProcess
                            : name.serverOnThisMachine() ? BackupWriter::ServerOnThisMachine
                                                         : BackupWriter::ServerElsewhere);
    target.prepare();
    fb::BackupRequest r;
    r.file = target.serviceName();
    r.ignoreLimbo = true;
    r.nonTransportable = true;
    fb::runBackup(databaseName, credentials, r, onLine);
    target.publish();
}

// Runs a restore into databaseName.  A backup file that ends early makes
// the restore stop half-way without any error from the service (it asks
// for the next volume and gives up), so a restore counts as complete only
// when its verbose output reached the closing line.  Throws fb::DbError
// with the service's failure, a format Error for a backup cut short.
void restoreInto(const QString &databaseName, const fb::Credentials &credentials,
                 const QString &gdkFile, const ServiceLineSink &onLine) {
    static const QString kClosingLine = QStringLiteral("gbak:finishing, closing, and going home");
    bool closed = false;
    fb::runRestore(databaseName, credentials, restoreRequest(gdkFile), [&](const QString &line) {
        closed = closed || line.contains(kClosingLine);
        if (onLine)
            onLine(line);
    });
    if (!closed)
        throw Error(Error::Kind::Format,
                    QStringLiteral(
                        "Arquivo de backup incompleto ou danificado: a restauração não terminou."),
                    gdkFile);
}

// Attachments to the database other than the one asking, the engine's
// own workers left out.
qint64 otherAttachments(fb::Database &db) {
    fb::Query q(db);
    q.setSql(
        QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                       "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
    const qint64 n = q.first() ? q.toInt(0) : 0;
    q.close();
    db.commit();
    return n;
}

void detachQuietly(fb::Database &db) {
    try {
        db.disconnect(false);
    } catch (const fb::DbError &) {
        db.forceClose();
    }
}

// When the database was made (by its creation or by the restore that made
// it), to the ten-thousandth of a second.
QString creationMoment(fb::Database &db) {
    fb::Query q(db);
    q.setSql(QStringLiteral("SELECT CAST(MON$CREATION_DATE AS VARCHAR(30)) FROM MON$DATABASE"));
    const QString moment = q.first() ? q.text(0) : QString();
    q.close();
    db.commit();
    return moment;
}

// The database held through its server in single-user maintenance (see
// fb::ServiceManager::shutDownForMaintenance), and brought back to normal
// use when the run ends, whatever its outcome, unless told to leave it.
class Maintenance {
    // How long the return to normal use is tried over a dropped link.
    static constexpr int kOnlineRetryMs = 60000;

  public:
    Maintenance(const QString &databaseName, const fb::Credentials &credentials)
        : name_(fb::DatabaseName::parse(databaseName)), credentials_(credentials) {}
    Maintenance(const Maintenance &) = delete;
    Maintenance &operator=(const Maintenance &) = delete;

    ~Maintenance() {
        if (!held_)
            return;
        // A dropped link keeps every workstation out until the database is
        // back in use: the return is tried again while the link may come
        // back, as a dropped link mostly does within seconds.
        QDeadlineTimer deadline(kOnlineRetryMs);
        for (;;) {
            try {
                fb::ServiceManager svc;
                svc.attach(name_.server, credentials_);
                try {
                    svc.bringOnline(name_.path);
                } catch (const fb::DbError &e) {
                    if (!e.isConnectionLost())
                        return; // a database made by a restore is in normal use already
                    throw;
                }
                return;
            } catch (const fb::DbError &) {
                if (deadline.hasExpired())
                    return;
                QThread::msleep(500);
            }
        }
    }

    // False, with the message, when the server refuses: another
    // workstation is attached, and nothing was changed.
    bool begin(QString *failure) {
        try {
            fb::ServiceManager svc;
            svc.attach(name_.server, credentials_);
            svc.shutDownForMaintenance(name_.path);
            held_ = true;
            return true;
        } catch (const fb::DbError &e) {
            *failure = fb::isShutdownRefusal(e) ? inUse()
                                                : e.text() + QStringLiteral("\rO banco de dados "
                                                                            "não foi alterado.");
            return false;
        }
    }

    void leaveOffline() { held_ = false; }

    static QString inUse() {
        return QStringLiteral("O banco de dados está em uso por outras conexões: feche o ZEMREG "
                              "nas outras estações antes da restauração.");
    }

  private:
    const fb::DatabaseName name_;
    const fb::Credentials credentials_;
    bool held_ = false;
};

// The copy a restore makes beside the database, under a name of its own
// run: a run whose link was cut leaves the server's restore service
// writing its copy to the end, and a second run must not meet it.
QString restoredCopyName(const QString &database) {
    return database + QStringLiteral(".restauracao-") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

// One restore: the backup restored into a copy beside the database and
// looked into, the question, then the replacing pass.
class RestoreRun {
  public:
    RestoreRun(Session &session, const QString &gdkFile, const RestoreOptions &options)
        : session_(session), gdk_(gdkFile), options_(options), name_(session.databaseName()),
          credentials_(session.db().credentials()), copy_(restoredCopyName(name_)),
          wasConnected_(session.isConnected()) {}

    RestoreResult run() {
        RestoreResult result;
        const Outcome outcome = replace();
        // The totals are counted again from the restored lines: a backup
        // carries them as they stood, drift included.  A database that
        // does not keep them yet gets them counted by its upgrade.
        if (outcome == Outcome::Done)
            rebuildProductionTotalsApart(session_);
        if (wasConnected_ && !session_.Conecta_Banco() && outcome != Outcome::Failed)
            result.end(
                Outcome::Failed, BoxKind::Error,
                QStringLiteral("Não foi possível reconectar o banco de dados após a restauração."));
        else if (outcome == Outcome::Done)
            result.end(Outcome::Done, BoxKind::Information, backup_text::restoreDone());
        else if (outcome == Outcome::Cancelled)
            result.end(Outcome::Cancelled, BoxKind::Information, backup_text::cancelled());
        else
            result.end(Outcome::Failed, BoxKind::Error, failure_);
        return result;
    }

  private:
    // Done, Cancelled (the question answered No) or Failed (failure_ says why).
    Outcome replace() {
        BackupIdentity identity;
        if (!restoreCopy(&identity)) {
            dropDatabase(copy_, credentials_);
            return Outcome::Failed;
        }
        if (options_.confirm && !options_.confirm(identity)) {
            dropDatabase(copy_, credentials_);
            return Outcome::Cancelled;
        }
        const bool local = isLocal(name_);
        if (!local)
            dropDatabase(copy_, credentials_); // the server restores from the file again
        bool ok = detachSession();
        if (ok)
            ok = local ? replaceByRename() : replaceThroughServer();
        if (guard_.isConnected())
            detachQuietly(guard_);
        if (!ok && local)
            dropDatabase(copy_, credentials_);
        return ok ? Outcome::Done : Outcome::Failed;
    }

    // A damaged or truncated backup, or one of another program's database,
    // is found out here, before anything is replaced.
    bool restoreCopy(BackupIdentity *identity) {
        try {
            restoreInto(copy_, credentials_, gdk_, options_.onLine);
            const RestoredCopy copy = inspectRestoredCopy(copy_, credentials_);
            if (!copy.missing.isEmpty()) {
                failure_ = backup_text::notOurDatabase(copy.missing);
                return false;
            }
            *identity = copy.identity;
            return true;
        } catch (const Error &e) {
            failure_ = e.text();
            return false;
        }
    }

    // The session lets go of the database while another attachment of ours
    // holds it: with the embedded engine that keeps every other program
    // out until the rename is done.
    bool detachSession() {
        guard_.setName(name_);
        guard_.setCredentials(credentials_);
        try {
            guard_.connect();
        } catch (const fb::DbError &e) {
            failure_ = e.text();
            return false;
        }
        if (wasConnected_ && !session_.Desconecta_Banco()) {
            // Closing refused (pending work could not be committed):
            // replacing the database under that work would lose it.
            failure_ = QStringLiteral(
                "Não foi possível desconectar o banco de dados antes da restauração.");
            return false;
        }
        try {
            if (otherAttachments(guard_) == 0)
                return true;
            failure_ = Maintenance::inUse();
        } catch (const fb::DbError &e) {
            failure_ = e.text();
        }
        return false;
    }

    bool replacingBegins() {
        if (!options_.replacing)
            return true;
        try {
            options_.replacing();
            return true;
        } catch (const std::exception &e) {
            failure_ = QString::fromUtf8(e.what());
            return false;
        }
    }

    bool replaceByRename() {
        if (!replacingBegins())
            return failedToReplace();
        try {
            restrictToOwner(copy_); // the engine made it with the umask's mode
            putInPlace(copy_, name_);
            return true;
        } catch (const Error &e) {
            failure_ = e.text();
        }
        return failedToReplace();
    }

    bool failedToReplace() {
        failure_ = QStringLiteral("O banco de dados não pôde ser substituído: %1\rO banco de "
                                  "dados anterior foi mantido.")
                       .arg(failure_);
        return false;
    }

    // The server restores by name only: the database is replaced in place.
    // For the whole replacement it is held in single-user maintenance, which
    // admits one attachment at a time, of its owner only: the services take
    // it in turn, and no workstation writes between the safety backup and
    // the replacing pass.  Should that pass fail, the database is looked at
    // before anything is put back: one it never reached stays as it is.
    bool replaceThroughServer() {
        QString created;
        try {
            created = creationMoment(guard_);
        } catch (const fb::DbError &e) {
            failure_ = e.text() + QStringLiteral("\rO banco de dados não foi alterado.");
            return false;
        }
        detachQuietly(guard_);
        Maintenance maintenance(name_, credentials_);
        if (!maintenance.begin(&failure_))
            return false;
        const QString safety = safetyBackupName();
        if (!takeSafetyBackup(safety))
            return false;
        bool ok = replacingBegins();
        if (ok) {
            try {
                restoreInto(name_, credentials_, gdk_, options_.onLine);
            } catch (const Error &e) {
                failure_ = e.text();
                ok = false;
            }
        }
        if (!ok) {
            if (stillTheOldDatabase(created)) {
                QFile::remove(safety);
                return failedToReplace();
            }
            QString putBackFailure;
            if (!putBack(safety, &putBackFailure)) {
                // What is left there is no complete database: it stays out
                // of use, and the message says where the safety backup is.
                maintenance.leaveOffline();
                failure_ += QStringLiteral("\rO banco de dados anterior não pôde ser reposto (%1) "
                                           "e ficou fora de uso (em manutenção); a sua cópia de "
                                           "segurança está em %2.")
                                .arg(putBackFailure, QDir::toNativeSeparators(safety));
                return false;
            }
            failure_ += QStringLiteral(
                "\rO banco de dados anterior foi reposto a partir da sua cópia de segurança.");
        }
        // Reachable from here only when the server runs on this machine.
        QFile::remove(safety);
        return ok;
    }

    // A name no earlier run used: a safety backup is never written over.
    QString safetyBackupName() const {
        return fb::DatabaseName::parse(name_).path + QStringLiteral(".seguranca-") +
               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
               QStringLiteral(".GDK");
    }

    bool takeSafetyBackup(const QString &safety) {
        if (QFileInfo::exists(safety)) {
            failure_ =
                QStringLiteral("A cópia de segurança %1 já existe e não será substituída.\rO "
                               "banco de dados não foi alterado.")
                    .arg(QDir::toNativeSeparators(safety));
            return false;
        }
        try {
            backupInto(name_, credentials_, safety, options_.onLine);
            return true;
        } catch (const Error &e) {
            failure_ = QStringLiteral("A cópia de segurança do banco de dados atual falhou: %1\rO "
                                      "banco de dados não foi alterado.")
                           .arg(e.text());
            return false;
        }
    }

    // Whether the name still leads to the database the run began with (a
    // restore gives the database it makes a creation moment of its own).
    // A pass that failed can be letting go of what it made for a moment:
    // an attachment refused is tried again after a pause.
    bool stillTheOldDatabase(const QString &created) {
        constexpr int kAttempts = 3;
        constexpr int kPauseMs = 1000;
        for (int attempt = 1;; ++attempt) {
            fb::Database db;
            db.setName(name_);
            db.setCredentials(credentials_);
            try {
                db.connect();
                const bool same = creationMoment(db) == created;
                detachQuietly(db);
                return same;
            } catch (const fb::DbError &) {
                if (attempt == kAttempts)
                    return false;
            }
            QThread::msleep(kPauseMs);
        }
    }

    // Restores the safety backup over what the failed pass left.  The
    // server can still be letting go of that half-made database and refuse
    // the first attempt, so a refusal is tried again after a pause before
    // the user is sent to the safety backup by hand.
    bool putBack(const QString &safety, QString *failure) {
        constexpr int kAttempts = 3;
        constexpr int kPauseMs = 1000;
        for (int attempt = 1;; ++attempt) {
            try {
                restoreInto(name_, credentials_, safety, options_.onLine);
                return true;
            } catch (const Error &e) {
                if (attempt == kAttempts) {
                    *failure = e.text();
                    return false;
                }
            }
            QThread::msleep(kPauseMs);
        }
    }

    Session &session_;
    const QString gdk_;
    const RestoreOptions &options_;
    const QString name_;
    const fb::Credentials credentials_;
    const QString copy_;
    const bool wasConnected_;
    fb::Database guard_;
    QString failure_;
};

} // namespace

bool backupOffered(Session &session) {
    return session.exists(QStringLiteral("SELECT PRD_UID FROM S_PRD \nGROUP BY PRD_UID"));
}

BatchResult backupDatabase(Session &session, const QString &gdkFile, ServiceLineSink onLine) {
    BatchResult result;
    try {
        backupInto(session.databaseName(), session.db().credentials(), gdkFile, onLine);
        // Shown on the main window's month overview; a moment that cannot
        // be written does not make the completed backup fail.
        recordLastBackup(session, QDateTime::currentDateTime());
    } catch (const Error &e) {
        result.end(Outcome::Failed, BoxKind::Error, e.text());
        return result;
    }
    result.end(Outcome::Done, BoxKind::Information, backup_text::backupDone());
    return result;
}

RestoreResult restoreDatabase(Session &session, const QString &gdkFile,
                              const RestoreOptions &options) {
    return RestoreRun(session, gdkFile, options).run();
}

bool rememberBackupFolder(Settings &settings) {
    try {
        settings.setBackup(settings.backup());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace zem
