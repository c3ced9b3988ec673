// The consolidated production report: lines of origin 'ZEM' by
// establishment and competence, one page group each.
#include "core/production_table.h"
#include "core/session.h"
#include "reports/report_lines.h"
#include "rules/text_helpers.h"

namespace zem {

using namespace report_lines;

namespace {

// Column indexes of the SELECT in prepare, in the same order. FirstFlag starts the five flag
// columns, so Uid is FirstFlag + 5. Any change to the column list must be made here, in prepare
// and in the keys of writeConsolidatedReport.
enum Col {
    Seq,
    Pa,
    Cbo,
    Idade,
    Qt,
    FirstFlag, // FLPA, FLCBO, FLIDA, FLQT, FLER
    Uid = FirstFlag + 5,
    Cmp,
    Flh,
    Mvm,
    PaTotal
};

// Rows come sorted by establishment, competence, sheet and sequence, so each establishment and
// competence pair arrives as one unbroken run, which the grouping loop relies on.
void prepare(fb::Query &q, const ReportOptions &options) {
    q.clear();
    q.add(QStringLiteral("SELECT P.PRD_SEQ, P.PRD_PA, P.PRD_CBO, P.PRD_IDADE, P.PRD_QT_P,"));
    q.add(QStringLiteral("  P.PRD_FLPA, P.PRD_FLCBO, P.PRD_FLIDA, P.PRD_FLQT, P.PRD_FLER,"));
    q.add(QStringLiteral("  P.PRD_UID, P.PRD_CMP, P.PRD_FLH, P.PRD_MVM,"));
    // The unit value matters only to the provisional value: without it the
    // join to the procedures is left out.
    if (options.previa) {
        q.add(QStringLiteral("  A.PA_TOTAL FROM S_PRD P"));
        // The procedure code is matched on its first nine characters only.
        q.add(QStringLiteral("  LEFT JOIN S_PA A ON A.PA_ID = SUBSTRING(P.PRD_PA FROM 1 FOR 9)"));
    } else {
        // A typed null keeps the column count unchanged, so PaTotal stays at the same index
        // whether or not previa is set.
        q.add(QStringLiteral("  CAST(NULL AS DOUBLE PRECISION) FROM S_PRD P"));
    }
    q.add(QStringLiteral("WHERE P.PRD_ORG = :parametro0"));
    if (!options.establishment.isEmpty())
        q.add(QStringLiteral("  AND P.PRD_UID = :parametro1"));
    // The condition asks for rows where some reported flag column differs from '0'; the loop still
    // checks s.errors afterwards.
    if (options.errorsOnly)
        q.add(QStringLiteral("  AND (%1)")
                  .arg(eachReportedFlag(QStringLiteral("%1 <> '0'"), QStringLiteral(" OR "),
                                        ConsolidatedReport, QStringLiteral("P."))));
    q.add(QStringLiteral("ORDER BY P.PRD_ORG, P.PRD_UID, P.PRD_CMP, P.PRD_FLH, P.PRD_SEQ"));
    q.bind(QStringLiteral("parametro0"), QStringLiteral("ZEM"));
    if (!options.establishment.isEmpty())
        q.bind(QStringLiteral("parametro1"), options.establishment);
}

} // namespace

ReportCounts writeConsolidatedReport(Session &session, const ReportOptions &options,
                                     Relatorio &report, const ReportProgress &progress) {
    // Keys pair with the flag columns FirstFlag..FirstFlag+4 in order; each key plus the flag's
    // value becomes the error catalogue key.
    static const QStringList keys = {QStringLiteral("PAM"), QStringLiteral("CBO"),
                                     QStringLiteral("IDA"), QStringLiteral("QTD"),
                                     QStringLiteral("ERR")};
    const QString heading =
        options.previa
            ? QStringLiteral("COMPET  FOLHA SEQ PROCEDIMENTO   CBO    IDADE    QTDE       PREVIA "
                             "SITUACAO")
            : QStringLiteral("COMPET  FOLHA SEQ PROCEDIMENTO   CBO    IDADE    QTDE SITUACAO");
    // The line's fields take 7+1+3+4+2+1+14+1+6+3+3+1+7+1 = 54 characters, plus 13 for the amount
    // and its blank in previa mode. Continuation situation texts are indented by that much to sit
    // under SITUACAO.
    const QString under = Espacos(options.previa ? 67 : 54);

    fb::Query q(session.db());
    prepare(q, options);
    ReportCounts counts;
    bool inGroup = false;
    QString uid, cmp;
    double total = 0;
    // Only previa adds to total, so without previa no total line is ever printed.
    auto endGroup = [&] {
        if (inGroup && total != 0) {
            report.Imprime_Linha(QString());
            report.Imprime_Linha(right(QStringLiteral("TOTAL DO ESTB : "), 52) +
                                 formatAmount(total, 14));
        }
    };
    for (q.open(); q.next();) {
        ++counts.linesRead;
        if (progress && counts.linesRead % 1000 == 0)
            progress(counts.linesRead);
        const QString lineUid = q.text(Uid), lineCmp = q.text(Cmp);
        // A change of establishment or competence closes the previous group's total and starts a
        // new page with a new heading.
        if (!inGroup || lineUid != uid || lineCmp != cmp) {
            endGroup();
            inGroup = true;
            uid = lineUid;
            cmp = lineCmp;
            total = 0;
            report.Nova_Folha();
            report.Imprime_Linha(QString());
            report.Imprime_Linha(QStringLiteral("ESTB   : ") + uid);
            report.Imprime_Linha(QString());
            report.Imprime_Linha(heading);
        }
        const Situation s = situation(q, FirstFlag, keys);
        // A skipped row still counts as read but not as printed.
        if (options.errorsOnly && !s.errors)
            continue;
        const qint64 qt = quantity(q, Qt);
        QString line = right(competence(cmp), 7) + u' ' + right(q.text(Flh), 3) + Espacos(4) +
                       right(q.text(Seq), 2) + u' ' + right(procedure(q.text(Pa)), 14) + u' ' +
                       right(q.text(Cbo), 6) + Espacos(3) + right(q.text(Idade), 3) + u' ' +
                       right(QString::number(qt), 7) + u' ';
        if (options.previa) {
            const double value =
                provisionalValue(qt, q.isNull(PaTotal) ? 0.0 : q.toDouble(PaTotal));
            total += value;
            line += formatAmount(value, 12) + u' ';
        }
        // The first situation text ends the line; each further one goes on its own line.
        report.Imprime_Linha(line + s.texts.first());
        for (qsizetype i = 1; i < s.texts.size(); ++i)
            report.Imprime_Linha(under + s.texts[i]);
        ++counts.linesPrinted;
    }
    q.close();
    // Prints the last group's total, which the loop itself never reaches.
    endGroup();
    if (progress)
        progress(counts.linesRead);
    return counts;
}

} // namespace zem
