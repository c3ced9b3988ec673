// The individualised production report: lines of origin 'ZEI' by
// establishment, competence and professional, with a sub-heading per sheet
// and two printed lines per attendance.
#include "core/production_table.h"
#include "core/session.h"
#include "reports/report_lines.h"
#include "rules/text_helpers.h"

namespace zem {

using namespace report_lines;

namespace {

// Column indexes of the SELECT in prepare. FirstFlag starts six flag columns, so PaTotal is
// FirstFlag + 6; keep this in step with prepare and the keys list.
enum Col {
    Seq,
    NhiPac,
    Sexo,
    DtNasc,
    Ibge,
    Pa,
    Qt,
    DtAten,
    NmPac,
    Cid,
    Caten,
    Naut,
    Raca,
    Uid,
    Cmp,
    Flh,
    NhiMed,
    Cbo,
    FirstFlag, // FLPA, FLCA, FLMUN, FLQT, FLCID, FLER
    PaTotal = FirstFlag + 6
};

// Sorted by establishment, competence, professional, CBO, sheet and sequence, so each
// professional's rows arrive together and their sheets arrive in order within them.
void prepare(fb::Query &q, const ReportOptions &options) {
    q.clear();
    q.add(QStringLiteral("SELECT P.PRD_SEQ, P.PRD_NHIPAC, P.PRD_SEXO, P.PRD_DTNASC, P.PRD_IBGE,"));
    q.add(QStringLiteral("  P.PRD_PA, P.PRD_QT_P, P.PRD_DTATEN, P.PRD_NMPAC, P.PRD_CID,"));
    q.add(
        QStringLiteral("  P.PRD_CATEN, P.PRD_NAUT, P.PRD_RACA, P.PRD_UID, P.PRD_CMP, P.PRD_FLH,"));
    q.add(QStringLiteral("  P.PRD_NHIMED, P.PRD_CBO,"));
    q.add(QStringLiteral("  P.PRD_FLPA, P.PRD_FLCA, P.PRD_FLMUN, P.PRD_FLQT, P.PRD_FLCID, "
                         "P.PRD_FLER,"));
    // The unit value matters only to the provisional value.
    if (options.previa) {
        q.add(QStringLiteral("  A.PA_TOTAL FROM S_PRD P"));
        q.add(QStringLiteral("  LEFT JOIN S_PA A ON A.PA_ID = SUBSTRING(P.PRD_PA FROM 1 FOR 9)"));
    } else {
        // A typed null keeps PaTotal at the same index when the join is left out.
        q.add(QStringLiteral("  CAST(NULL AS DOUBLE PRECISION) FROM S_PRD P"));
    }
    q.add(QStringLiteral("WHERE P.PRD_ORG = :parametro0"));
    if (options.errorsOnly)
        q.add(QStringLiteral("  AND (%1)")
                  .arg(eachReportedFlag(QStringLiteral("%1 <> '0'"), QStringLiteral(" OR "),
                                        IndividualisedReport, QStringLiteral("P."))));
    if (!options.establishment.isEmpty())
        q.add(QStringLiteral("  AND P.PRD_UID = :parametro1"));
    q.add(QStringLiteral(
        "ORDER BY P.PRD_UID, P.PRD_CMP, P.PRD_NHIMED, P.PRD_CBO, P.PRD_FLH, P.PRD_SEQ"));
    q.bind(QStringLiteral("parametro0"), QStringLiteral("ZEI"));
    if (!options.establishment.isEmpty())
        q.bind(QStringLiteral("parametro1"), options.establishment);
}

} // namespace

ReportCounts writeIndividualisedReport(Session &session, const ReportOptions &options,
                                       Relatorio &report, const ReportProgress &progress) {
    // One key per flag column, in the column order from FirstFlag; key plus flag value names the
    // catalogue message.
    static const QStringList keys = {QStringLiteral("PAM"), QStringLiteral("CAT"),
                                     QStringLiteral("MUN"), QStringLiteral("QTD"),
                                     QStringLiteral("CID"), QStringLiteral("ERR")};
    const QString heading =
        options.previa ? QStringLiteral("SQ NHI PACIENTE/NOME  DT.NASC SEXO RACA MUNIC. DT.ATEND.  "
                                        "PROCEDIMENTO   QTD. CID. CA.       PREVIA SITUACAO")
                       : QStringLiteral("SQ NHI PACIENTE/NOME  DT.NASC SEXO RACA MUNIC. DT.ATEND.  "
                                        "PROCEDIMENTO   QTD. CID. CA. SITUACAO");
    // The main line's fields add up to 87 characters (100 with the amount). The name line is 3 +
    // 30 = 33 characters, so 54 (or 67) blanks bring its situation text to column 87 too.
    const QString underName = Espacos(options.previa ? 67 : 54);
    // Third and later situation texts start at that same column on otherwise blank lines.
    const QString underLine = Espacos(options.previa ? 100 : 87);

    fb::Query q(session.db());
    prepare(q, options);
    ReportCounts counts;
    bool inGroup = false;
    QString uid, cmp, nhimed, sheet;
    double total = 0;
    // Resets total after printing, so each establishment's sum covers all its competences and
    // professionals.
    auto printTotal = [&] {
        if (total != 0) {
            report.Imprime_Linha(QString());
            report.Imprime_Linha(right(QStringLiteral("TOTAL DO ESTB : "), 85) +
                                 formatAmount(total, 14));
            total = 0;
        }
    };
    // Uses the current cmp and sheet, so those must be updated before it is called.
    auto sheetLine = [&] {
        return QStringLiteral("COMPETENCIA : ") + right(competence(cmp), 7) +
               QStringLiteral(" FOLHA : ") + right(sheet, 3);
    };
    for (q.open(); q.next();) {
        ++counts.linesRead;
        if (progress && counts.linesRead % 1000 == 0)
            progress(counts.linesRead);
        const QString lineUid = q.text(Uid), lineCmp = q.text(Cmp), lineMed = q.text(NhiMed);
        const QString lineSheet = q.text(Flh);
        // A new establishment, competence or professional starts a new page. The heading shows the
        // CBO of that group's first row.
        if (!inGroup || lineUid != uid || lineCmp != cmp || lineMed != nhimed) {
            // The total is printed only when the establishment itself changes, not for each
            // professional.
            if (inGroup && lineUid != uid)
                printTotal();
            inGroup = true;
            uid = lineUid;
            cmp = lineCmp;
            nhimed = lineMed;
            sheet = lineSheet;
            report.Nova_Folha();
            report.Imprime_Linha(QString());
            report.Imprime_Linha(QStringLiteral("ESTB  : ") + uid);
            report.Imprime_Linha(QString());
            report.Imprime_Linha(QStringLiteral("NHI PROFISSIONAL ") + nhimed +
                                 QStringLiteral("  CBO : ") + q.text(Cbo));
            report.Imprime_Linha(QString());
            report.Imprime_Linha(sheetLine());
            report.Imprime_Linha(QString());
            report.Imprime_Linha(heading);
        } else if (lineSheet != sheet) {
            sheet = lineSheet;
            report.Imprime_Linha(QString());
            report.Imprime_Linha(sheetLine());
            report.Imprime_Linha(QString());
        }
        const Situation s = situation(q, FirstFlag, keys);
        // The group heading above is already printed even when this row is then skipped.
        if (options.errorsOnly && !s.errors)
            continue;
        const qint64 qt = quantity(q, Qt);
        // Every attendance takes at least two printed lines: this one, then the patient's name.
        QString line = right(q.text(Seq), 2) + u' ' + left(q.text(NhiPac), 15) + u' ' +
                       right(date(q.text(DtNasc)), 10) + u' ' + right(q.text(Sexo), 1) +
                       Espacos(4) + right(q.text(Raca), 2) + Espacos(2) + right(q.text(Ibge), 6) +
                       u' ' + right(date(q.text(DtAten)), 10) + u' ' +
                       right(procedure(q.text(Pa)), 14) + right(QString::number(qt), 6) + u' ' +
                       right(q.text(Cid), 4) + u' ' + right(q.text(Caten), 2) + Espacos(2);
        if (options.previa) {
            const double value =
                provisionalValue(qt, q.isNull(PaTotal) ? 0.0 : q.toDouble(PaTotal));
            total += value;
            line += formatAmount(value, 12) + u' ';
        }
        report.Imprime_Linha(line + s.texts.first());
        QString name = Espacos(3) + left(q.text(NmPac), 30);
        // The second situation text, if any, shares the name line.
        if (s.texts.size() > 1)
            name += underName + s.texts[1];
        report.Imprime_Linha(name);
        for (qsizetype i = 2; i < s.texts.size(); ++i)
            report.Imprime_Linha(underLine + s.texts[i]);
        ++counts.linesPrinted;
    }
    q.close();
    // Prints the last establishment's total.
    printTotal();
    if (progress)
        progress(counts.linesRead);
    return counts;
}

} // namespace zem
