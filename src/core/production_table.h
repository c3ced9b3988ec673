#pragma once
#include "platform/fb/query.h"
#include "platform/fb/row_batch.h"
#include "production_totals.h"
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zem {

class Session;
class FlagRewrites;

// What a column of S_PRD is for.  The key columns name a line (the
// professional's two only for an individualised one); the flags hold the
// judgement of the line, all but one of them checked by the export; the
// rest is the line's payload.
enum class ProductionRole { Key, ProfessionalKey, CheckedFlag, Flag, Payload };

struct ProductionColumn {
    const char *name;
    const char *type;        // in S_PRD
    const char *stagingType; // in S_PRD_TEMP
    ProductionRole role;
    bool addedLater = false; // by an upgrade: not in the tables a new database gets
};

// S_PRD and S_PRD_TEMP column by column, in table order.  Every statement
// of the production, its counting and its flag tests are built from here.
inline constexpr ProductionColumn kProductionColumns[] = {
    {"PRD_UID", "VARCHAR(7)", "CHAR(7)", ProductionRole::Key},
    {"PRD_CMP", "VARCHAR(6)", "CHAR(6)", ProductionRole::Key},
    {"PRD_NHIMED", "VARCHAR(15)", "VARCHAR(15)", ProductionRole::ProfessionalKey},
    {"PRD_CBO", "VARCHAR(6)", "CHAR(6)", ProductionRole::ProfessionalKey},
    {"PRD_FLH", "VARCHAR(3)", "CHAR(3)", ProductionRole::Key},
    {"PRD_SEQ", "VARCHAR(2)", "CHAR(2)", ProductionRole::Key},
    {"PRD_PA", "VARCHAR(10)", "CHAR(10)", ProductionRole::Payload},
    {"PRD_NHIPAC", "VARCHAR(15)", "VARCHAR(15)", ProductionRole::Payload},
    {"PRD_NMPAC", "VARCHAR(30)", "VARCHAR(30)", ProductionRole::Payload},
    {"PRD_DTNASC", "VARCHAR(8)", "VARCHAR(8)", ProductionRole::Payload},
    {"PRD_SEXO", "VARCHAR(1)", "CHAR(1)", ProductionRole::Payload},
    {"PRD_IBGE", "VARCHAR(6)", "VARCHAR(6)", ProductionRole::Payload},
    {"PRD_DTATEN", "VARCHAR(8)", "VARCHAR(8)", ProductionRole::Payload},
    {"PRD_CID", "VARCHAR(4)", "VARCHAR(4)", ProductionRole::Payload},
    {"PRD_IDADE", "VARCHAR(3)", "VARCHAR(3)", ProductionRole::Payload},
    {"PRD_QT_P", "DOUBLE PRECISION", "DOUBLE PRECISION", ProductionRole::Payload},
    {"PRD_CATEN", "VARCHAR(2)", "VARCHAR(2)", ProductionRole::Payload},
    {"PRD_NAUT", "VARCHAR(13)", "VARCHAR(13)", ProductionRole::Payload},
    {"PRD_ORG", "VARCHAR(3)", "VARCHAR(3)", ProductionRole::Key},
    {"PRD_MVM", "VARCHAR(6)", "VARCHAR(6)", ProductionRole::Payload},
    {"PRD_FLPA", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag},
    {"PRD_FLCBO", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag},
    {"PRD_FLCA", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag},
    {"PRD_FLIDA", "VARCHAR(1)", "CHAR(1)", ProductionRole::Flag},
    {"PRD_FLQT", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag},
    {"PRD_FLER", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag},
    {"PRD_FLMUN", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag},
    {"PRD_FLCID", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag},
    {"PRD_RACA", "VARCHAR(2)", "VARCHAR(2)", ProductionRole::Payload},
    {"PRD_ETNIA", "CHAR(4)", "CHAR(4)", ProductionRole::Payload, true},
};

constexpr bool isFlag(ProductionRole role) {
    return role == ProductionRole::CheckedFlag || role == ProductionRole::Flag;
}

// The flag columns in table order: the order of every per-flag array.
inline constexpr auto kProductionFlags = [] {
    std::array<const char *, ProductionCounts::kFlags> flags{};
    size_t n = 0;
    for (const ProductionColumn &c : kProductionColumns)
        if (isFlag(c.role))
            flags[n++] = c.name;
    return flags;
}();

// Whether the export checks the flag at that position of kProductionFlags.
constexpr bool exportChecks(int flag) {
    int n = 0;
    for (const ProductionColumn &c : kProductionColumns)
        if (isFlag(c.role) && n++ == flag)
            return c.role == ProductionRole::CheckedFlag;
    return false;
}

// The type in S_PRD of the named column.
const char *productionColumnType(const char *column);

// "CREATE TABLE S_PRD" as a new database gets it (the columns added by
// upgrades come with them).
QString productionTableDdl();
// The CREATE TABLE of the staging table; withLineColumns adds LINHA_TXT and the
// three duplicate marks (a new database has them; upgrade 0101 builds it without).
QString stagingTableDdl(bool withLineColumns);

// The flags joined by `glue`, each written through `pattern` (%1 the column,
// after `prefix`): for the tests on the flags.
QString eachFlag(const QString &pattern, const QString &glue, bool checkedOnly = false,
                 const QString &prefix = QString());

// The statement with which a schema upgrade gives every stored line the
// race/colour "99" (no counted column changes).
QString raceResetStatement();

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

// A write of S_PRD prepared once; its values are bound by column name.
class ProductionStatement {
  public:
    void bind(const char *column, const QVariant &value);
    // Executes and gives the rows it touched.
    qint64 exec();

  private:
    friend class ProductionWriter;
    explicit ProductionStatement(fb::Database &db) : q_(db) {}
    fb::Query q_;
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
    // Runs `writes` (line writes made with the statements below, on rows
    // of the scope only) and records what they changed in the scope.
    void changeSheet(const SheetScope &scope, const std::function<void()> &writes);
    // Line statements, each prepared on first use under its name and kept:
    // an insert of `columns`; an update of `set` on the rows whose `where`
    // columns equal the values bound; a delete likewise.  Only inside
    // changeSheet.
    ProductionStatement &insertStatement(const char *name,
                                         const std::vector<const char *> &columns);
    ProductionStatement &updateStatement(const char *name, const std::vector<const char *> &set,
                                         const std::vector<const char *> &where);
    ProductionStatement &deleteStatement(const char *name, const std::vector<const char *> &where);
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
    ProductionStatement &prepared(const char *name, const QString &sql);
    ProductionCounts &group(const QString &origin, const QString &establishment);

    bool totalsKept();

    Session &session_;
    std::map<std::string, std::unique_ptr<ProductionStatement>> prepared_;
    int totalsKept_ = -1; // asked once: -1 before
    std::unique_ptr<FlagRewrites> rewrites_;
    std::unique_ptr<fb::Query> lineNow_; // a line's version and flags, by its key
    qint64 rewrittenLines_ = 0;
    int batchRows_ = -1; // the default packing
    void writeRewrites();
    struct QueuedImport {
        QString origin, establishment;
        bool newSheet;
    };
    std::unique_ptr<fb::RowBatch> importBatch_;
    std::unique_ptr<fb::Query> importInsert_; // one line at a time, when a batch is refused
    std::vector<QueuedImport> queuedImports_;
    qint64 failedImports_ = 0;
    void writeImports();
    ProductionTotals pending_;
    QString pendingOrigin_, pendingEstablishment_;
    ProductionCounts *pendingGroup_ = nullptr;
};

} // namespace zem
