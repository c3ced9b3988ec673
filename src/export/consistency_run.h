#pragma once
#include "platform/batch_result.h"
#include <QString>
#include <QtGlobal>
#include <functional>

namespace zem {

class Session;
class ReferenceData;

namespace consistency_text {
QString done(); // "Consistência Concluida!", shown when a run ends
} // namespace consistency_text

// Progress of a batch run: records done out of the total known so far.
using BatchProgress = std::function<void(qint64 done, qint64 total)>;

// A whole run's message is "Consistência Concluida!"; the work alone
// (judgeProduction) has none.  Failures are thrown.
struct ConsistencyResult : BatchResult {
    qint64 purged = 0;    // records older than the retention window, deleted
    qint64 records = 0;   // records left and walked
    qint64 rewritten = 0; // records whose flags (or age) changed
    qint64 errorFree = 0; // records whose seven blocking flags are "0" afterwards
};

// The consistency run: deletes the production older than the current
// competence minus four months, then judges every remaining record of
// origin 'ZEM' or 'ZEI' with Consiste_ZEM / Consiste_ZEI against the
// reference data and writes its flags (and, for 'ZEI', PRD_IDADE) back;
// records of any other origin are walked and left as they are.
//
// The run is one unit of work: work already pending in the session is
// committed before it starts, and the run commits at its end, so its result
// does not wait for another screen's commit.  A failure rolls the run back
// (nothing purged, no flag changed) and rethrows.  After its commit the run
// rebuilds the production totals from S_PRD (production_totals.h), so that
// any drift in them heals before an export, or, when they are right, folds
// their change rows once they have grown long.
ConsistencyResult runConsistency(Session &session, const QString &currentCompetence,
                                 ReferenceData &reference, const BatchProgress &progress = {});

// The same against a snapshot of the reference tables read once at the start.
ConsistencyResult runConsistency(Session &session, const QString &currentCompetence,
                                 const BatchProgress &progress = {});

// The run's work alone, on the session's transaction as it stands: nothing
// is committed before or after, and a failure leaves the undoing to the
// caller.  For the export, whose judging, reading and emptying of S_PRD
// are one transaction.  Judges against a snapshot of the reference tables.
ConsistencyResult judgeProduction(Session &session, const QString &currentCompetence,
                                  const BatchProgress &progress = {});

// The oldest competence kept: the current competence moved back four months.
QString earliestKeptCompetence(const QString &currentCompetence);

} // namespace zem
