#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>

namespace zem {

// Which transmission file a control report accompanies.
enum class ReportVariant { Single, PabGroup, MacFaecGroup };

// Everything a control report shows.  Texts from S_CTR are given as stored
// (a null column as an empty text): the report neither trims nor pads them.
struct ControlReportData {
    ReportVariant variant = ReportVariant::Single;
    QString programVersion; // kProgramVersion
    QDate today;
    QString competenceText; // MMM/AAAA as the main window shows it
    QString kitVersion;     // as the main window shows it
    QString name, acronym, cgc, destination,
        managerType;     // CTR_NOME, CTR_SIGL, CTR_CGC, CTR_NMSS, CTR_TIPO
    QString stem;        // the file-name stem as typed
    QString monthSuffix; // "MAI", or "???"
    qint64 recordCount = 1;
    qint64 bulletinCount = 0;
    int controlField = 1111;
};

// The report's file name: RELEXP.PRN for a single export, "RE" + padded
// stem + ".PRN" for a file of a split export.
QString controlReportFileName(ReportVariant variant, const QString &stem);

// The report as the bytes of its file: Latin-1, every line ended by CR LF.
QByteArray controlReportText(const ControlReportData &d);

} // namespace zem
