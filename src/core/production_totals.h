#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <functional>
#include <map>
#include <utility>

namespace zem {

class Session;

// What S_PRD holds for one origin and establishment: the figures the
// month at a glance shows.  The production writer (production_table.h)
// records every change it makes to S_PRD as a row of S_PRD_TOT in the
// writing transaction, so the sum of those
// rows is always what S_PRD holds and the glance never reads S_PRD
// itself.  The rows are only ever inserted (and folded together by
// compactProductionTotals), so workstations writing at once never wait
// for each other on them.
struct ProductionCounts {
    // flagLines follows the order of the flags in S_PRD (kProductionFlags
    // of production_table.h).
    static constexpr int kFlags = 8;

    qint64 lines = 0;
    qint64 sheets = 0;
    qint64 errorLines = 0;                  // a flag the export checks holds a value other than "0"
    qint64 clearLines = 0;                  // every flag the export checks holds "0"
    std::array<qint64, kFlags> flagLines{}; // lines whose flag holds a value other than "0"

    ProductionCounts &operator+=(const ProductionCounts &o);
    ProductionCounts &operator-=(const ProductionCounts &o);
    bool isZero() const;
};

// Counts by (PRD_ORG, PRD_UID), both without trailing blanks.
using ProductionTotals = std::map<std::pair<QString, QString>, ProductionCounts>;

// The group of a line: its origin and establishment without trailing
// blanks, as the counts key them.
std::pair<QString, QString> productionGroup(const QString &origin, const QString &establishment);

// A flag as the counts see it: never judged (NULL), "0", or anything else.
enum class FlagState { Null, Clear, Error };
FlagState flagState(bool isNull, const QString &value);
// The states of a line's flags, in kProductionFlags order.
using FlagStates = std::array<FlagState, ProductionCounts::kFlags>;

// Adds one line with the given flags (kProductionFlags order) to the counts;
// the sheet count is the caller's.
void countLine(ProductionCounts &counts,
               const std::array<FlagState, ProductionCounts::kFlags> &flags);

// after - before, group by group, without the groups that did not change.
ProductionTotals difference(const ProductionTotals &after, const ProductionTotals &before);

// The S_PRD rows matching the condition (on S_PRD's own columns, its
// named parameters bound in order of appearance) counted by SQL, sheets included; an empty
// condition counts every row.  Reads on the session's transaction.
ProductionTotals countProduction(Session &session, const QString &where = QString(),
                                 const QVariantList &params = {});

// The counts of the S_PRD rows a query selects, as SQL expressions in the
// order of S_PRD_TOT's count columns, and the names of those columns.
QStringList productionCountExpressions();
QStringList productionCountColumns();

// The statement that creates S_PRD_TOT.
QString productionTotalsDdl();

// True when the database keeps the totals (S_PRD_TOT exists).
bool productionTotalsKept(Session &session);

// Records a change of S_PRD in the session's transaction, to be committed
// with it.  Does nothing where the totals are not kept.
void recordProductionChange(Session &session, const ProductionTotals &change);

// Empties the totals with S_PRD, in the session's transaction.
void clearProductionTotals(Session &session);

// Records, in the session's transaction, the change that takes every total
// that transaction sees back to zero.  For a snapshot transaction that has
// removed every S_PRD row it sees: what stays afterwards are the changes
// other workstations committed since it began, which are the lines they
// wrote meanwhile.  Only inserts, so it never meets another writer's rows
// nor a folding.  Does nothing where the totals are not kept.
void withdrawProductionTotals(Session &session);

// Replaces the totals by a count of every S_PRD row, in the session's
// transaction: for a database that did not keep them before, and for
// writers that empty or rewrite S_PRD wholesale.
void rebuildProductionTotals(Session &session);

// The same on a short attachment of its own, in a snapshot committed at
// once: the count and the rows it replaces are seen at one moment, so a
// change another workstation commits meanwhile is neither lost nor counted
// twice (read committed would see it in the count and miss its row).  Gives
// false when it gave up (another workstation folding or rebuilding at the
// same moment, or a database that does not keep the totals).
bool rebuildProductionTotalsApart(Session &session);

// The totals as the committed changes (and the session's own pending
// ones) sum them; groups without lines are left out.
ProductionTotals readProductionTotals(Session &session);

// Folds the change rows into one row per group on a short attachment of
// its own once there are more than `threshold` rows, so that reading stays
// cheap over a month of sheet saves (the consistency run calls it).  Gives false when it did not
// fold (few rows, or another workstation folding at the same moment). `afterRead`, when given, runs
// between reading the rows and deleting them: the moment another workstation's fold may come in.
bool compactProductionTotals(Session &session, int threshold = 500,
                             const std::function<void()> &afterRead = {});

} // namespace zem
