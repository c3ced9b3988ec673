#pragma once
// Pieces of the production reports' lines, shared by both reports.
#include "platform/fb/query.h"
#include "reports/production_report.h"
#include <QString>
#include <QStringList>

namespace zem::report_lines {

// The longest text of the error catalogue: the situation column must have
// room for it on a page.
constexpr int kLongestSituation = 51;

// Blank-filled, right-aligned in n (a longer value keeps its first characters).
QString right(const QString &s, int n);
// Blank-filled, left-aligned in n.
QString left(const QString &s, int n);
// AAAAMM as MM/AAAA.
QString competence(const QString &cmp);
// A procedure code as PP.GG.FF.SSS-D.
QString procedure(const QString &pa);
// AAAAMMDD as DD/MM/AAAA.
QString date(const QString &d);
// A column read as an integer; 0 when null.
qint64 quantity(const fb::Query &q, int col);

struct Situation {
    QStringList texts;
    bool errors = false;
};

// The situation from flag columns first..first+keys.size()-1 of the row.
Situation situation(const fb::Query &q, int first, const QStringList &keys);

} // namespace zem::report_lines

namespace zem {
// The two engines behind writeProductionReport.
ReportCounts writeConsolidatedReport(Session &session, const ReportOptions &options,
                                     Relatorio &report, const ReportProgress &progress);
ReportCounts writeIndividualisedReport(Session &session, const ReportOptions &options,
                                       Relatorio &report, const ReportProgress &progress);
} // namespace zem
