/*
 * Holds the pieces shared by both production reports: screen texts, field formatting, file names,
 * the establishment lookup, amounts and report setup. produceReport builds a Relatorio for the
 * requested output and configures it through setUpReport. It then calls writeProductionReport,
 * which opens the report, runs the consolidated or individualised engine and finalises it. Any
 * exception abandons the output before being passed on.
 */
#include "reports/production_report.h"
#include "core/app_state.h"
#include "core/session.h"
#include "reports/report_lines.h"
#include "rules/error_catalogue.h"
#include "rules/text_helpers.h"

#include <QDir>
#include <cmath>

namespace zem {

namespace report_text {

QString noSheets(ReportKind kind) {
    return kind == ReportKind::Consolidated
               ? QStringLiteral(
                     "Não existe folhas de ZEM-C, realize uma inclusão antes de imprimir")
               : QStringLiteral(
                     "Não existe folhas de ZEM-I, realize uma inclusão antes de imprimir");
}

QString caption(ReportKind kind) {
    return kind == ReportKind::Consolidated ? QStringLiteral("Relatorio de ZEM Consolidado")
                                            : QStringLiteral("Relatorio de ZEM Individual");
}

QString title(ReportKind kind) {
    return kind == ReportKind::Consolidated ? QStringLiteral("RELATORIO DE PRODUCAO AMBULATORIAL")
                                            : QStringLiteral("RELATORIO DE ZEM INDIVIDUALIZADO");
}

QString allEstablishments() {
    return QStringLiteral("TODOS");
}

QString noLines() {
    return QStringLiteral("Nenhuma linha atende às opções escolhidas: o relatório não tem folhas.");
}

QString unknownEstablishment(ReportKind kind, const QString &code) {
    return QStringLiteral("O estabelecimento %1 não tem folhas de %2.")
        .arg(code,
             kind == ReportKind::Consolidated ? QStringLiteral("ZEM-C") : QStringLiteral("ZEM-I"));
}

} // namespace report_text

namespace report_lines {

// Pads on the left, which gives right alignment.
QString right(const QString &s, int n) {
    return Completa_Esquerda(s, n, u' ');
}

QString left(const QString &s, int n) {
    return Completa_Direita(s, n, u' ');
}

// For example, "202403" becomes "03/2024".
QString competence(const QString &cmp) {
    return cmp.mid(4, 2) + u'/' + cmp.left(4);
}

QString procedure(const QString &pa) {
    return pa.mid(0, 2) + u'.' + pa.mid(2, 2) + u'.' + pa.mid(4, 2) + u'.' + pa.mid(6, 3) + u'-' +
           pa.mid(9, 1);
}

// For example, "20240315" becomes "15/03/2024".
QString date(const QString &d) {
    return d.mid(6, 2) + u'/' + d.mid(4, 2) + u'/' + d.left(4);
}

qint64 quantity(const fb::Query &q, int col) {
    // The value is rounded to the nearest integer, so 2.5 gives 3.
    return q.isNull(col) ? 0 : qRound64(q.toDouble(col));
}

// A flag of "0" means no error. Any other value, or an empty text for a null flag, adds the
// catalogue message for key plus flag, in key order. With no error the single text "Sem Erros" is
// added, so texts is never empty and callers can take first().
Situation situation(const fb::Query &q, int first, const QStringList &keys) {
    Situation s;
    for (int i = 0; i < keys.size(); ++i) {
        const QString flag = q.isNull(first + i) ? QString() : q.text(first + i);
        if (flag == QStringLiteral("0"))
            continue;
        s.texts << Mensagem_Erro(keys[i] + flag);
    }
    s.errors = !s.texts.isEmpty();
    if (!s.errors)
        s.texts << QStringLiteral("Sem Erros");
    return s;
}

} // namespace report_lines

QString reportFileName(ReportKind kind, bool pdf) {
    return (kind == ReportKind::Consolidated ? QStringLiteral("ZEM_CONS")
                                             : QStringLiteral("ZEI_CONS")) +
           (pdf ? QStringLiteral(".PDF") : QStringLiteral(".TXT"));
}

QStringList establishmentsWithProduction(Session &session, ReportKind kind) {
    fb::Query q(session.db());
    q.setSql(QStringLiteral("SELECT DISTINCT PRD_UID FROM S_PRD WHERE PRD_ORG = :parametro0"));
    q.bind(QStringLiteral("parametro0"),
           kind == ReportKind::Consolidated ? QStringLiteral("ZEM") : QStringLiteral("ZEI"));
    QStringList out;
    for (q.open(); q.next();)
        out << q.text(0);
    q.close();
    return out;
}

double provisionalValue(qint64 quantity, double unitValue) {
    // For example, 3 × 12.34567 = 37.03701; times 10000 that is 370370.1, which rounds to 370370
    // and gives 37.037.
    return std::round(double(quantity) * unitValue * 10000.0) / 10000.0;
}

// For example, 1234567.5 gives plain "1234567.50". Dots go in at 4 and then at 1, giving
// "1.234.567,50".
QString formatAmount(double value, int width) {
    const QString plain = QString::number(std::fabs(value), 'f', 2);
    const qsizetype point = plain.indexOf(u'.');
    QString whole = plain.left(point);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u'.');
    const QString text =
        (value < 0 && plain != QStringLiteral("0.00") ? QStringLiteral("-") : QString()) + whole +
        u',' + plain.mid(point + 1);
    return Completa_Esquerda(text, width, u' ');
}

void setUpReport(Relatorio &report, const ReportOptions &options, const QString &competenceText) {
    report.setTitle(report_text::title(options.kind));
    report.setVersion(QString::fromLatin1(kProgramVersion));
    report.setCompetenceText(competenceText);
    report.setMargin(4);
    report.setFooter(
        1,
        options.previa
            ? QStringLiteral(
                  "FORMALIZACAO ----------- Valores sujeitos a criticas/alteração pelo gestor -")
            : QStringLiteral(
                  "---------------------------- FORMALIZACAO : --------------------------------"));
    report.setFooter(
        2, QStringLiteral(
               "RESP.UNIDADE :           RESP.GESTOR MUNICIPAL :      RESP.GESTOR ESTADUAL :"));
    report.setFooter(
        3, QStringLiteral(
               "Carimbo     Rubrica      Carimbo     Rubrica          Carimbo     Rubrica   "));
    report.setFooter(
        4, QStringLiteral(
               "Data:___/___/___         Data:___/___/___             Data:___/___/___      "));
    // The situation column starts after the line's fields.
    const int situationColumn = options.kind == ReportKind::Consolidated ? 54 : 87;
    report.setWidestLine(situationColumn + (options.previa ? 13 : 0) +
                         report_lines::kLongestSituation);
}

ReportCounts writeProductionReport(Session &session, const ReportOptions &options,
                                   Relatorio &report, const ReportProgress &progress) {
    // The output is abandoned so that no partial file is published, and the error is rethrown
    // unchanged.
    try {
        report.Inicia_Relatorio();
        ReportCounts counts = options.kind == ReportKind::Consolidated
                                  ? writeConsolidatedReport(session, options, report, progress)
                                  : writeIndividualisedReport(session, options, report, progress);
        report.Finaliza_Relatorio();
        // If no line was printed, no page was ever started and pages stays 0.
        counts.pages = report.pageNumber();
        return counts;
    } catch (...) {
        report.abandon();
        throw;
    }
}

ReportCounts produceReport(Session &session, const Clock &clock, const ReportRequest &request,
                           const ReportProgress &progress) {
    // The destructor abandons the output if it is still open.
    Relatorio report(clock);
    report.setOutput(request.output);
    report.setFileName(request.fileName);
    report.setPrinter(request.printer);
    setUpReport(report, request.options, request.competenceText);
    return writeProductionReport(session, request.options, report, progress);
}

} // namespace zem
