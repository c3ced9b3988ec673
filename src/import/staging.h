#pragma once
#include "core/production_writer.h"
#include "platform/fb/query.h"
#include "platform/fb/row_batch.h"
#include "transmission/transmission_layout.h"
#include <QByteArray>
#include <QSet>
#include <QString>
#include <memory>

namespace zem {

class Session;
class DuplicateMarker;

// The two bulletin kinds of a remittance, by origin code.
enum class BulletinKind { Consolidated, Individualised };
QString originCode(BulletinKind kind); // "ZEM" / "ZEI"

// The columns a staged line carries into S_PRD (the flag columns stay null
// until the next consistency run).
QString movedColumns();

// Empties S_PRD_TEMP in the caller's transaction (the import's own, so that
// lines waiting for the review stay when the import stops).
void clearStaging(Session &session);

// How many duplicate marks each kind received (a line marked twice counts
// twice): zero means the kind has no duplicates.
struct MarkedLines {
    qint64 consolidated = 0;
    qint64 individualised = 0;
    qint64 of(BulletinKind kind) const {
        return kind == BulletinKind::Consolidated ? consolidated : individualised;
    }
    qint64 &of(BulletinKind kind) {
        return kind == BulletinKind::Consolidated ? consolidated : individualised;
    }
};

// Writes remittance lines with one prepared statement per table, in the
// session's transaction: into S_PRD_TEMP, or straight into S_PRD for the
// kinds the survey cleared (see remittance_survey.h).
class StagingWriter {
  public:
    StagingWriter(Session &session, const QString &headerCompetence);
    ~StagingWriter();
    // Lines of the kind go straight into S_PRD from now on.
    void writeDirect(BulletinKind kind);
    // Staged lines carry the marks the marker gives them (without one,
    // every line is written unmarked).
    void markWith(DuplicateMarker *marker) { marker_ = marker; }
    const MarkedLines &marked() const { return marked_; }
    // Takes one line record as read (no trimming); lineNumber is its
    // ordinal after the header.  False when its quantity is not an
    // integer.  The lines are written many to a statement.
    bool stage(const transmission::LineValues &line, qint64 lineNumber);
    // Writes the lines still waiting and records in the production totals
    // what the lines written straight into S_PRD added, in the session's
    // transaction.  Gives the number of lines the database refused (the
    // transaction goes on without them).
    qint64 finish();
    // Packing of the writes (see fb::RowBatch::setMaxRows): by default
    // packed through a server only.
    void setBatchRows(int rows);

  private:
    bool isNewSheet(BulletinKind kind, const transmission::LineValues &line);

    Session &session_;
    void writeStaged();

    fb::Query insert_; // one line at a time, when a batch is refused
    std::unique_ptr<fb::RowBatch> batch_;
    qint64 failedStaging_ = 0;
    ProductionWriter production_;
    fb::Query sheetProbe_[2];
    QByteArray mvm_;
    bool directKind_[2] = {false, false};
    DuplicateMarker *marker_ = nullptr;
    MarkedLines marked_;
    bool kindStored_[2] = {false, false}; // S_PRD held lines of the kind before
    QSet<QByteArray> sheetsSeen_;
};

// True when staged lines of the kind are marked as duplicates.
bool hasDuplicates(Session &session, BulletinKind kind);

// Moves the kind's non-duplicate staged lines into S_PRD and deletes the
// kind's staged lines, in one transaction, and commits it; on a failure
// the transaction is rolled back whole and the error goes on.  What the
// session had pending is committed or rolled back with it.
void moveKind(Session &session, BulletinKind kind);

} // namespace zem
