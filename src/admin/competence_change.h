#pragma once
#include <QString>

namespace zem {

class Session;
class Prompter;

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

// "&Grava": the checks in the screen's order, each refusal shown through
// the prompter, then the update of every S_CTR row (or the insert of one
// when there is none) and the commit.  year holds digits only; month 1-12.
CompetenceChange changeCompetence(Session &session, Prompter &prompter, const QString &year,
                                  int month);

} // namespace zem
