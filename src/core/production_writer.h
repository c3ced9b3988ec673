#pragma once
// The one writer of S_PRD, and what names the sheet it writes.
#include "platform/fb/query.h"
#include "platform/fb/row_batch.h"
#include "production_table.h"
#include "production_totals.h"
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zem {

class Session;
class FlagRewrites;

// The scope of a sheet: the S_PRD rows of its key (the professional's two
// columns only for an individualised sheet).
struct SheetScope {
    QString origin, establishment, competence, sheet;
    bool individualised = false;
    QString professionalNhi, cbo;
};

// For the blocks that handle one sheet in the engine: their inputs naming
// the sheet's key and the movement (ORG, UID, CMP, FLH, NHIMED, CBO, MVM;
// the professional's two blank for a consolidated sheet), and the
// condition on S_PRD's columns that finds the sheet's rows by them.
QString sheetBlockInputs();
QString sheetBlockCondition(bool individualised);

// One line of a whole sheet's write (ProductionWriter::writeSheet): its
// number, and either its removal or its values, texts or whole numbers in
// the order of the columns written.
struct SheetLineWrite {
    QString seq;
    bool remove = false;
    QVariantList values;
};

// The one writer of S_PRD.  Every insert, update and delete of production
// goes through here, and each records in S_PRD_TOT, in the same
// transaction, the change it makes to the totals, so that the totals cannot
// drift from the lines whichever writer runs.  Writes whose change is
// counted as they go (rewriteFlags, insertImported) are recorded by flush().
class ProductionWriter {
  public:
    explicit ProductionWriter(Session &session);
    ~ProductionWriter();

    // --- Sheets typed in the entry screens.
    // Deletes every line of the sheet; gives how many.
    qint64 deleteSheet(const SheetScope &scope);
    // A whole sheet's lines written in the engine, up to a few hundred to
    // one execution (one round trip through a server): the sheet's row of
    // the register held first (sheetHoldStatement), then each line in
    // order, and the change recorded in the totals.  A line is looked up,
    // and a removed line's rows deleted, by the sheet's key and its
    // number, and for an individualised sheet by the movement as well; a
    // written line then updates every row of its key whatever their
    // movement, or is inserted with the key when the look-up found none.
    // `columns` (PRD_MVM among them when it is written) are prepared under
    // `name` the first time.  False, writing nothing, when another
    // attachment holds the sheet's row of the register.
    bool writeSheet(const char *name, const SheetScope &scope, const QString &movement,
                    const std::vector<const char *> &columns,
                    const std::vector<SheetLineWrite> &lines);

    // --- The consistency run.
    // Deletes the lines older than the competence; gives how many.
    qint64 purgeOlderThan(const QString &competence);
    // Rewrites the flags (kProductionFlags order) of one line found by its
    // database key, and its age when given, while the line still holds
    // `version` (its RDB$RECORD_VERSION as read, flags `before`): a line
    // another workstation saved since keeps what that workstation wrote
    // rather than a judgement of what it held before, and a line gone is
    // left alone (its deletion counted itself).  The change is counted from
    // `before`, the flags the update replaces when it meets the line.  The
    // rewrites are queued and written many to an execution, in the engine
    // (see FlagRewrites in the source): writeQueued() and flush() write the
    // rest.
    void rewriteFlags(const QString &origin, const QString &establishment, const QByteArray &dbKey,
                      const std::array<QString, ProductionCounts::kFlags> &flags,
                      const QString *age, qint64 version, const FlagStates &before);
    // The same for a line as it stands now (nothing when it is gone).
    void rewriteFlags(const QString &origin, const QString &establishment, const QByteArray &dbKey,
                      const std::array<QString, ProductionCounts::kFlags> &flags,
                      const QString *age);
    // The lines the rewrites written so far met and changed.
    qint64 rewrittenLines() const { return rewrittenLines_; }
    // Writes the queued rewrites and imports now.
    void writeQueued();
    // Packing of the batched writes: at most that many rows to an execution;
    // 0 writes a statement per row.  By default the rewrites are packed
    // everywhere, the imports through a server only (fb::RowBatch::setMaxRows).
    void setBatchRows(int rows) { batchRows_ = rows; }

    // --- The remittance import.
    // Inserts one remittance line: `values` for `columns` (the same
    // columns every call); `newSheet` when it opens a sheet.  Its flags
    // stay null.  The lines are queued and written many to a statement
    // (writeQueued() and flush() write the rest); a line the database
    // refuses is left out, counted by failedImports(), and the others of
    // its statement are written one by one.
    void insertImported(const QStringList &columns, const QVariantList &values,
                        const QString &origin, const QString &establishment, bool newSheet);
    qint64 failedImports() const { return failedImports_; }
    // Moves into S_PRD the staged lines with LINHA_DUP = 'N' of the origin
    // (of both when empty), counting the lines and the sheets they open.
    void moveFromStaging(const QString &origin = QString());
    // The columns a staged line carries into S_PRD.
    static QString movedColumns();

    // --- The export: removes every line, withdraws from the totals exactly
    // what this transaction sees, and forgets in the register of sheets
    // the sheets older than `earliestKept`, which can no longer be typed.
    void emptyProduction(const QString &earliestKept);

    // Records the changes counted so far.
    void flush();

  private:
    Session &session_;

    // The whole sheet's writes (production_sheet_write.cpp): their
    // statements, each prepared from `sql` under `name` on first use, and
    // whether the database keeps the totals.
    fb::Query &prepared(const char *name, const QString &sql);
    bool totalsKept();
    std::map<std::string, std::unique_ptr<fb::Query>> prepared_;
    int totalsKept_ = -1; // asked once: -1 before

    // The consistency run's rewrites.
    void writeRewrites();
    std::unique_ptr<FlagRewrites> rewrites_;
    std::unique_ptr<fb::Query> lineNow_; // a line's version and flags, by its key
    qint64 rewrittenLines_ = 0;
    int batchRows_ = -1; // the default packing

    // The remittance import's lines.
    void writeImports();
    struct QueuedImport {
        QString origin, establishment;
        bool newSheet;
    };
    std::unique_ptr<fb::RowBatch> importBatch_;
    std::unique_ptr<fb::Query> importInsert_; // one line at a time, when a batch is refused
    std::vector<QueuedImport> queuedImports_;
    qint64 failedImports_ = 0;

    // The changes counted as the rewrites and imports go, recorded by
    // flush(); consecutive lines of one group reach it without a look-up.
    ProductionCounts &group(const QString &origin, const QString &establishment);
    ProductionTotals pending_;
    QString pendingOrigin_, pendingEstablishment_;
    ProductionCounts *pendingGroup_ = nullptr;
};

} // namespace zem
