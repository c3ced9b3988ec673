#pragma once
#include "reports/report_pager.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace zem {

class Clock;
class PageCanvas;
class Session;

// The two production reports: consolidated (origin 'ZEM') and
// individualised (origin 'ZEI') lines of S_PRD.
enum class ReportKind { Consolidated, Individualised };

struct ReportOptions {
    ReportKind kind = ReportKind::Consolidated;
    QString establishment; // empty for every establishment ("TODOS")
    bool errorsOnly = false;
    bool previa = false; // the provisional value column and the totals
};

// Texts the report screens and the batch tool show.
namespace report_text {
QString noSheets(ReportKind kind);
QString caption(ReportKind kind);
QString title(ReportKind kind);
QString allEstablishments(); // "TODOS"
// Said when the options leave no line to print: the file has no page.
QString noLines();
QString unknownEstablishment(ReportKind kind, const QString &code);
} // namespace report_text

// The file the save dialog proposes: ZEM_CONS.PDF, ZEI_CONS.TXT, ...
QString reportFileName(ReportKind kind, bool pdf);

// Distinct establishment codes that have lines of the kind, in order.
QStringList establishmentsWithProduction(Session &session, ReportKind kind);

// An amount in the pattern "###,###,##0.00" with the Brazilian separators
// ("1.234,50"), right-aligned in width.
QString formatAmount(double value, int width);

// The provisional value of a line: quantity times unit value, rounded to
// four decimal places.
double provisionalValue(qint64 quantity, double unitValue);

// Sets the report up for the kind and options: title, version, competence
// text, margin, footer and widest line.
void setUpReport(Relatorio &report, const ReportOptions &options, const QString &competenceText);

struct ReportCounts {
    qint64 linesRead = 0;
    qint64 linesPrinted = 0; // production lines printed
    int pages = 0;
};

using ReportProgress = std::function<void(qint64 linesRead)>;

// Reads the lines of the options and writes the report between
// Inicia_Relatorio and Finaliza_Relatorio.  On failure the output is
// abandoned and the error goes on.
ReportCounts writeProductionReport(Session &session, const ReportOptions &options,
                                   Relatorio &report, const ReportProgress &progress = {});

// A report to its output in one call: the printer (through its canvas), a
// PDF or a text file.  The database is only read.
struct ReportRequest {
    ReportOptions options;
    Relatorio::Output output = Relatorio::Output::Text;
    QString fileName;              // PDF or text file
    PageCanvas *printer = nullptr; // printer output
    QString competenceText;        // the main window's MMM/AAAA
};

ReportCounts produceReport(Session &session, const Clock &clock, const ReportRequest &request,
                           const ReportProgress &progress = {});

} // namespace zem
