#pragma once
#include "platform/batch_result.h"
#include <QString>

namespace zem {

class Session;

// What the competence screen shows on activation: the year text and the
// month (1-12) of S_CTR.CTR_MVM, or its initial "2005" / January.
struct CompetenceChoice {
    QString year = QStringLiteral("2005");
    int month = 1;
};
CompetenceChoice readCompetenceChoice(Session &session);

// The new competence: the year text followed by the month in two digits.
QString composeCompetence(const QString &year, int month);

enum class CompetenceChange {
    Changed,          // S_CTR.CTR_MVM holds the new competence, committed
    ProductionStored, // S_PRD is not empty: export first
    YearTooShort,     // fewer than 4 characters in the year
    AlreadyCurrent,   // the new competence is the stored one
};

// The message is the refusal, for the screen to show; none confirms a change.
struct CompetenceChangeResult : BatchResult {
    CompetenceChange change = CompetenceChange::Changed;
};

// "&Grava": the checks in the screen's order, the first refusal returned,
// then the update of every S_CTR row (or the insert of one when there is
// none) and the commit.  year holds digits only; month 1-12.
CompetenceChangeResult changeCompetence(Session &session, const QString &year, int month);

} // namespace zem
