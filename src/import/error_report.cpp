/*
 * Builds the error report of a rejected remittance. The constructor starts it with two title
 * lines, lineText formats one rejected line, and add appends each distinct text once. save writes
 * the lines through a StagedFile, and pathFor and messageName derive the report's path and the
 * name shown in the message from the remittance path.
 */
#include "error_report.h"
#include "platform/files/staged_file.h"
#include <QFileInfo>

namespace zem {

ErrorReport::ErrorReport() {
    lines_ << QStringLiteral(
                  "DUPLICIDADE OU COMP.INVALIDA ENCONTRADA NO ZEM - IMPORTACAO CANCELADA")
           << QStringLiteral("COMPET.  ESTB    FLH - NHI.PROF.     CBO PROF.");
}

QString ErrorReport::lineText(const QByteArray &competence, const QByteArray &establishment,
                              const QByteArray &sheet, const QByteArray &nhiProfessional,
                              const QByteArray &cbo) {
    QString text = QString::fromLatin1(competence) + QStringLiteral("  ") +
                   QString::fromLatin1(establishment) + QStringLiteral("    ") +
                   QString::fromLatin1(sheet);
    // A blank professional number leaves both professional columns out, so the line ends after the
    // sheet.
    if (!nhiProfessional.trimmed().isEmpty())
        text += QStringLiteral("   ") + QString::fromLatin1(nhiProfessional) +
                QStringLiteral("   ") + QString::fromLatin1(cbo);
    return text;
}

void ErrorReport::add(const QString &text) {
    // seen_ holds only the texts added here, not the two titles.
    if (seen_.contains(text))
        return;
    seen_.insert(text);
    lines_ << text;
}

void ErrorReport::save(const QString &path) const {
    // The lines name patients' sheets: the file is staged, owner only.
    StagedFile file(path);
    // Open, write, finish, then publish: the report gets its final name only after every line is
    // written.
    file.open();
    for (const QString &line : lines_)
        file.write(line.toLatin1() + "\r\n");
    file.finish();
    file.publish();
}

QString ErrorReport::pathFor(const QString &remittancePath) {
    // For example, "/data/R.txt" gives "/data/Erro_R.txt.txt": the remittance's whole file name is
    // kept, extension included.
    const QFileInfo info(remittancePath);
    return info.absolutePath() + QStringLiteral("/Erro_") + info.fileName() +
           QStringLiteral(".txt");
}

QString ErrorReport::messageName(const QString &remittancePath) {
    return QStringLiteral("erro_") + QFileInfo(remittancePath).fileName() + QStringLiteral(".txt");
}

} // namespace zem
