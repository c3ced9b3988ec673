#pragma once
#include "platform/batch_result.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace zem {

class Session;
class DbfTable;

// Texts of the kit import shared by the screen and the batch tool.
namespace kit_import_text {
QString done(); // "Importação Concluida!"
} // namespace kit_import_text

// Where a kit import stands, as the screen's labels and gauges and the
// batch tool's progress line show it.
struct KitProgress {
    QString table;           // name of the table being imported
    QString key;             // key of the last record written
    quint32 fileRecords = 0; // records of the current file
    quint32 fileRead = 0;    // ... read so far
    quint64 kitRecords = 0;  // records of the whole kit
    quint64 kitRead = 0;     // ... read so far
};

// The engine of the kit import screen TFImp_TUK: loads the monthly table
// kit (six DBF files of one folder) into the reference tables S_PA,
// S_PACBO, S_CDN, S_PACID, CADMUN and S_CID.
//
// S_PA is replaced by the kit's procedures of the kit competence (the
// largest PA_CMP of S_PA.DBF); the other tables are refreshed by
// mark-and-sweep: each kit record is inserted, or updated in place with its
// mark AUX cleared to " ", and the rows the kit did not confirm are deleted.
//
// The whole import is one transaction, committed once at the end.  Any
// failure (a damaged file, a database error) rolls it back, so the tables
// keep the previous kit; work that other screens had left pending in the
// session's transaction is committed before the import starts, so the
// rollback never takes it along.
class KitImport {
  public:
    // Done with "Importação Concluida!"; Refused (no current competence, a
    // kit file missing) or Failed with the refusal or the failure (an
    // error box).
    struct Result : BatchResult {
        QString kitCompetence; // AAAAMM of the procedures loaded
    };

    using ProgressCallback = std::function<void(const KitProgress &)>;
    using KitVersionCallback = std::function<void(const QString &)>;

    explicit KitImport(Session &session);

    // Called at the start of every file, every `step` records and at the
    // end of every file (and once more when the whole kit is done).
    void setProgress(ProgressCallback p, int step = 500);
    // Called with the trimmed description of every record of code list
    // "55" (the kit version) as it is loaded.
    void setKitVersionCallback(KitVersionCallback v) { onKitVersion_ = std::move(v); }

    // The kit files, in the order they are checked.
    static const QStringList &kitFiles();
    // The current competence, S_CTR.CTR_MVM; "nao informado" when S_CTR has no row.
    static QString currentCompetence(Session &session);
    static inline const char *kNotInformed = "nao informado";
    // Path of a kit file in the folder, the name matched without regard to
    // case; empty when there is none.
    static QString findFile(const QString &folder, const QString &name);
    // The message for the first kit file missing from the folder; empty when all are there.
    static QString missingFileMessage(const QString &folder);

    // Packing of the writes (see fb::RowBatch::setMaxRows): by default
    // packed through a server only.
    void setBatchRows(int rows) { batchRows_ = rows; }

    // Checks the competence and the files, then imports.  Never throws.
    Result run(const QString &folder, const QString &currentCompetence);

    // Sum of the record counts of the six files.
    quint64 Ler_total_de_linhas_geral(const QString &folder);

  private:
    // The importers of the six files, each into its table of the same name.
    void Importa_PA(const QString &folder);
    void Importa_PACBO(const QString &folder);
    void Importa_CDN(const QString &folder);
    void Importa_PACID(const QString &folder);
    void Importa_CADMUN(const QString &folder);
    void Importa_CID(const QString &folder);

    void sweep(const char *table);

    // The common loop of one file: reads every record, advances the
    // gauges, and hands the record to `write`, which writes it when it
    // passes the table's filter and returns its key for the key label.
    void walk(const QString &folder, const QString &file, const QString &table,
              const std::function<void(DbfTable &)> &findFields,
              const std::function<bool(DbfTable &, QString *key)> &write);
    void report();

    Session &session_;
    ProgressCallback onProgress_;
    KitVersionCallback onKitVersion_;
    int step_ = 500;
    int batchRows_ = -1;
    KitProgress progress_;
    QByteArray kitCompetence_;
    QString lastKey_;
};

} // namespace zem
