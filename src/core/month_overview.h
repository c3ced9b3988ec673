#pragma once
#include "production_table.h"
#include <QDateTime>
#include <QString>
#include <array>
#include <vector>

namespace zem {

class Session;

// The month's production as a user wants to see it before exporting:
// what S_PRD holds by bulletin kind, how much of it the export would
// refuse, what a remittance import left staged, and the state of the
// installation (kit version, last backup).
struct MonthOverview {
    // The flag columns in table order; flagLines follows the same order.
    static constexpr int kFlags = ProductionCounts::kFlags;
    static constexpr auto kFlagColumns = kProductionFlags;

    struct Kind {
        qint64 lines = 0;
        qint64 sheets = 0;
        qint64 errorLines = 0; // a flag the export checks holds an error
        qint64 unjudged = 0;   // no error, but a checked flag still empty (never judged)
        qint64 ready() const { return lines - errorLines - unjudged; }
    };
    struct Establishment {
        QString code; // PRD_UID
        qint64 lines = 0;
        qint64 errorLines = 0;
    };

    Kind consolidated;   // PRD_ORG 'ZEM'
    Kind individualised; // PRD_ORG 'ZEI'
    // Lines whose flag column holds an error (a value other than "0").
    std::array<qint64, kFlags> flagLines{};
    qint64 stagedLines = 0;      // S_PRD_TEMP: lines of a remittance waiting for review
    qint64 stagedDuplicates = 0; // of them, marked as duplicates (LINHA_DUP = 'S')
    QString kitVersion;          // description of code list "55"; empty before any kit
    QDateTime lastBackup;        // invalid when no backup was recorded
    // The establishments with the most lines, most first (ties by code).
    std::vector<Establishment> establishments;

    Kind total() const;
};

// The number of establishments the overview keeps.
inline constexpr int kOverviewEstablishments = 15;

// Reads the overview from the production totals the writers keep (see
// production_totals.h; the consistency run folds them) and a few small
// statements, writing nothing; the session's transaction sees its own
// pending work.  A database without the totals is counted line by line instead;
// an empty S_PRD gives zeros without a look at the totals.
// Lines of another origin code count only in the per-establishment and
// per-flag figures.
MonthOverview readMonthOverview(Session &session);

// The same overview counted from every S_PRD row, whatever the totals say.
MonthOverview countMonthOverview(Session &session);

// The competence (AAAAMM) a kit version names, as its year and month
// ("202403a", "KIT 2024/05", "05/2024"); empty when it names none.
QString kitCompetence(const QString &kitVersion);

// A count as the glance writes it, the Brazilian way: 1.234.567.
QString overviewCount(qint64 n);

// The days after which the last backup counts as old.
inline constexpr int kBackupAgeDays = 7;

// What the user should do next, in one line, from the overview, the
// current competence (AAAAMM) and today: the first of these that holds
// gives it.  A kit missing or older than the competence; remittance lines
// waiting for the duplicate review (saving them adds lines never judged);
// lines never judged; lines with errors while the last backup is old or
// missing; lines with errors; lines all ready to export; no production.
QString nextStep(const MonthOverview &o, const QString &competence, const QDate &today);

} // namespace zem
