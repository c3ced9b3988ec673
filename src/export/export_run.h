#pragma once
#include "export/consistency_run.h"
#include "export/control_report.h"
#include "platform/batch_result.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zem {

class Session;
class Clock;
struct AppState;

// Texts of the export shared by the dialog and the batch tool.
namespace export_text {
QString backupRequired();                 // shown before the forced backup
QString backupCancelled();                // the export stops for want of a backup
QString invalidName(const QString &stem); // a file name the export refuses
// The run was undone because another workstation changed or held lines it
// had read; followed by the server's text.
QString changedElsewhere(const QString &serverText);
// The start of the message of a run that failed after files took their
// names; what became of the files follows.
QString notCompleted(const QString &detail);
// Transmission files of the run's names already in the folder: the
// screen's question, and the refusal of a run not allowed to replace them.
QString replaceQuestion(const QStringList &names, const QString &folder);
QString notReplaced(const QStringList &names, const QString &folder);
// The link to the server dropped as the export was committed, and a fresh
// attachment found its record: the export completed.
QString completedDespiteLostLink();
// The link dropped as the export was committed and the database could not
// tell whether it completed: the files stay until the next start settles it.
QString outcomeUnknown(const QStringList &names);
} // namespace export_text

// The S_CTR row as the export writes it (null columns read as empty).
struct ControlRow {
    QString mvm, nome, sigl, cgc, nmss, tipo;
};

// The first check of the export dialog: the S_CTR row, or the message that
// refuses the export ("Informe a Competencia e o Gestor, antes de Exportação" /
// "Informe o Gestor, antes de Exportação").
struct ExportPreparation {
    std::optional<ControlRow> control;
    QString refusal; // empty when the export may go on
};
ExportPreparation prepareExport(Session &session);

// Which procedure groups the stored production holds, flags aside.  The
// two-file export is offered only when it holds both.
struct ExportGroups {
    bool pab = false;
    bool macFaec = false;
    bool both() const { return pab && macFaec; }
};
ExportGroups detectGroups(Session &session);

// The folder offered for the files: the data folder (the program's folder
// when portable) + "EXPORTA", created when missing; the data folder itself
// when it cannot be.
QString defaultExportFolder(const QString &dataFolder);

// A stem as the name fields accept it: up to 6 letters, digits, "_" or "-".
bool isValidStem(const QString &stem);

struct ExportRequest {
    QString folder;
    QString stem;        // one file with all production
    QString pabStem;     // or two files: the PAB group ...
    QString macFaecStem; // ... and the MAC/FAEC group
    // Transmission files of the same names already in the folder are
    // replaced without asking (the batch tool's --overwrite).
    bool overwrite = false;
};

struct ExportHooks {
    BatchProgress consistencyProgress; // the forced consistency pass
    BatchProgress writeProgress;       // lines written
    // The forced backup: Done when a backup was completed, Failed when it
    // failed, anything else when it was given up.  The export stops
    // without it.  It runs inside the export's transaction, which it must
    // neither commit nor roll back (the backup itself works on attachments
    // of its own).
    std::function<Outcome()> backup;
    // Shows a control report that has just been written (the viewer).
    std::function<void(const QString &reportPath)> showReport;
    // Asked once the checks have passed and before anything changes: false
    // stops the export there, cancelled without a message.
    std::function<bool()> confirmStart;
    // Asked, before confirmStart, when transmission files of the run's
    // names (given without their folder) already exist and the request does
    // not allow replacing them: true replaces them, false stops the export
    // there as confirmStart does.  Without it such a run is refused.
    std::function<bool(const QStringList &names)> confirmOverwrite;
    // The boxes the run shows as it goes on: the consistency pass's
    // start and end, the backup's announcement, and each file's
    // completion once its report has been shown.
    Notify notify;
    // Test seams around the final commit: after the files took their
    // final names (an exception other than the run's own leaves the run
    // there, as a kill would), and after the commit's answer came (one
    // may throw as a link lost with that answer would).
    std::function<void()> afterPublish;
    std::function<void()> afterCommit;
};

// How the export ends:
// - Done: files written, S_PRD emptied of the lines the run read;
// - Refused: stopped by a check, nothing changed;
// - Cancelled: a question was answered No (nothing changed), or the backup
//   was given up after the consistency pass (kept); no file written;
// - Failed: a file or the database failed and nothing of the run stands,
//   or the backup failed after the consistency pass (kept).
// The message is the refusal, the cancelled backup or the failure, to be
// shown to the user; empty when the export completed.
struct ExportResult : BatchResult {
    QStringList files;       // transmission files written (full paths)
    QStringList reports;     // control reports written (full paths)
    qint64 linesWritten = 0; // over all files
    qint64 exportId = 0;     // the export's record (S_EXPORTACAO) when completed
};

// The export run, from the checks of the OK button to the emptying of
// S_PRD.  The boxes of the way go to the hooks; the closing one (a
// refusal or a failure) is returned.  The
// consistency pass, the reading and the emptying are one snapshot
// transaction, so the lines removed are exactly those the run judged and
// read: a line another workstation commits meanwhile stays in S_PRD, and
// one it changes after the run read it makes the run fail.  The
// transmission files and control reports are written under temporary
// names; only when all of them are complete on disk are they given their
// names and the emptying of S_PRD committed, with the export's record
// (export_record.h) written in the same transaction.  A failure undoes the
// whole run (a cancelled backup commits the consistency pass), names what
// failed, and takes back any file that already had its final name.  When
// the link to the server drops at the commit, whether it was made is
// learnt from the record on a fresh attachment before any file is taken
// back: a recorded export keeps its files.  Files that cannot be settled
// then, or that a killed run left, are settled by the next start-up (or the
// next export into the folder) from the note left beside them.
class ExportRun {
  public:
    ExportRun(Session &session, const AppState &state, const Clock &clock);
    ExportResult run(const ExportRequest &request, const ExportHooks &hooks);

  private:
    Session &session_;
    const AppState &state_;
    const Clock &clock_;
};

} // namespace zem
