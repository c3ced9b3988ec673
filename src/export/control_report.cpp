/*
 * Builds the fixed-layout control report that goes with a transmission file. The report is built
 * as a list of text lines and turned into Latin-1 bytes with CR LF endings. A split export's
 * report is named and headed from the file-name stem and carries a line naming its procedure
 * group; a single export's report has a fixed name and no group line. The transmission layout
 * helpers supply the padded stem and the name of the transmission file the report describes.
 */
#include "export/control_report.h"

#include "rules/text_helpers.h"
#include "transmission/transmission_layout.h"

#include <QStringList>

namespace zem {

namespace {

QString stars(int n) {
    return QString(n, QLatin1Char('*'));
}

// The group line a split report carries under its heading.
QString groupLine(ReportVariant variant) {
    // Only PabGroup gets the PAB line; every other variant, MacFaecGroup included, gets the MAC
    // line. controlReportText calls this only for split reports, so Single never reaches it.
    if (variant == ReportVariant::PabGroup)
        return QStringLiteral(" Somente procedimentos Complex.PAB / Financ. Vigilancia em Saude");
    return QStringLiteral(" Somente procedimentos Complex.MAC/nao se aplica");
}

} // namespace

// A single export ignores the stem, so every single report overwrites the same RELEXP.PRN.
QString controlReportFileName(ReportVariant variant, const QString &stem) {
    if (variant == ReportVariant::Single)
        return QStringLiteral("RELEXP.PRN");
    return QStringLiteral("RE") + transmission::paddedStem(stem) + QStringLiteral(".PRN");
}

QByteArray controlReportText(const ControlReportData &d) {
    // True for both group variants, which decides the heading, the group line and the file name in
    // the first line.
    const bool split = d.variant != ReportVariant::Single;
    const QString version = QStringLiteral("Versao: ") + d.programVersion;

    QStringList lines;
    lines << QString();
    // A split heading starts with its own report file name and then a shorter run of stars (55
    // against 67), followed by the version text in both cases.
    lines << (split ? controlReportFileName(d.variant, d.stem) + stars(55) : stars(67)) + version;
    lines << QStringLiteral("QV/LUR/VELDORA/") + Espacos(5) +
                 Completa_Direita(QStringLiteral("SISTEMA TUK"), 36, QLatin1Char(' ')) +
                 Espacos(12) + QStringLiteral("DATA COMP.");
    // The date is always written as day/month/four-digit year, whatever the locale.
    lines << d.today.toString(QStringLiteral("dd/MM/yyyy")) + Espacos(12) +
                 QStringLiteral("RELATORIO DE CONTROLE DE REMESSA") + Espacos(16) +
                 d.competenceText;
    lines << stars(60) + QStringLiteral("Versao banco :") + d.kitVersion;
    lines << QString();
    if (split)
        lines << groupLine(d.variant);
    lines << QString();
    lines << QStringLiteral(" ORGAO RESPONSAVEL PELA INFORMACAO");
    lines << QString();
    lines << QStringLiteral(" NOME   : ") + d.name;
    lines << QString();
    lines << QStringLiteral(" SIGLA  : ") + d.acronym;
    lines << QString();
    lines << QStringLiteral(" CGC/CPF: ") + d.cgc;
    lines << QString() << QString();
    lines << QStringLiteral(" Carimbo e");
    lines << QStringLiteral(" Assinatura : ") + QString(19, QLatin1Char('_'));
    lines << QString() << QString() << QString();
    lines << QStringLiteral(" SECRETARIA DE SAUDE DESTINO DOS Z.E.M.(s)");
    lines << QString();
    lines << QStringLiteral(" NOME  : ") + d.destination;
    lines << QString();
    lines << QStringLiteral(" ORGAO (M)UNICIPAL OU (E)STADUAL : ") + d.managerType;
    lines << QString() << QString();
    lines << QStringLiteral(" Setor de") + Espacos(39) + QStringLiteral("Carimbo e");
    lines << QStringLiteral(
        " Recebimento : ____________ Data : ___/___/___  Assinatura : ________________");
    lines << QString() << QString() << QString();
    lines << QStringLiteral(" ARQUIVO DE ZEM(s) GERADO");
    lines << QString();
    lines << QStringLiteral("               NOME : ") +
                 transmission::transmissionFileName(d.stem, d.monthSuffix);
    lines << QString();
    // The counts are zero-filled to six places and the control field to four, through
    // Zeros_Esquerda.
    lines << QStringLiteral(" REGISTROS GRAVADOS : ") + Zeros_Esquerda(d.recordCount, 6);
    lines << QString();
    lines << QStringLiteral("             ZEM(s) : ") + Zeros_Esquerda(d.bulletinCount, 6);
    lines << QString();
    lines << QStringLiteral("  CAMPO DE CONTROLE : ") + Zeros_Esquerda(d.controlField, 4);
    lines << QString() << QString() << QString() << QString() << QString();
    lines << QStringLiteral(
        "    (ENCAMINHAR ESTE RELATORIO JUNTAMENTE COM O ARQUIVO DE ZEM(s) GERADO.)");
    lines << QString();

    QByteArray out;
    // Each line, the empty first and last ones included, ends in CR LF, so the bytes begin with a
    // blank line. toLatin1 turns characters outside Latin-1 into '?'.
    for (const QString &line : lines)
        out += line.toLatin1() + "\r\n";
    return out;
}

} // namespace zem
