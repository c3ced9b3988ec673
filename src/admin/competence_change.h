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

// Done: S_CTR.CTR_MVM holds the new competence, committed; no message
// confirms it.  Refused, with the refusal for the screen to show: S_PRD is
// not empty (export first), the year has fewer than 4 characters, or the
// new competence is the stored one.
struct CompetenceChangeResult : BatchResult {
    // Refused for the year typed (too short, or the stored competence):
    // the screen gives the year the focus to be corrected.
    bool yearAtFault = false;
};

// "&Grava": the checks in the screen's order, the first refusal returned,
// then the update of every S_CTR row (or the insert of one when there is
// none) and the commit.  year holds digits only; month 1-12.
CompetenceChangeResult changeCompetence(Session &session, const QString &year, int month);

} // namespace zem
