#pragma once
#include "platform/batch_result.h"
#include "staging.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace zem {

class Session;

// One key held back in the staging table, as the review lists it: the
// lines of that key marked as duplicates and their number (TOTAL).
struct DuplicateGroup {
    QString org, uid, cmp, flh, seq;
    QString nhimed, cbo; // individualised groups only
    qint64 total = 0;
};

// The message shown after staged lines reach S_PRD.
QString importSuccessMessage();

// True when S_PRD_TEMP holds any line ("&Gravar" is then possible).
bool stagingHasLines(Session &session);
// The lines S_PRD_TEMP holds.
qint64 stagedLineCount(Session &session);

// The grouped duplicate lists (QryS_Prd_Temp for the consolidated kind,
// QryS_Prd_Temp_ZEI for the individualised), in the database's order.
std::vector<DuplicateGroup> duplicateGroups(Session &session, BulletinKind kind);

// "&Gravar": every staged line that is not a duplicate (both kinds) goes
// into S_PRD, the staging table is emptied and the work committed; the
// result carries the success message.  Busy, with the refusal, while
// another workstation is importing or saving the review.  On a database error nothing of it
// stays pending (the staged lines remain) and the error is rethrown.
BatchResult saveNonDuplicates(Session &session);

// Both lists as text, one heading line and one line per group, for the
// batch tool.
QStringList reviewListing(Session &session);

} // namespace zem
