#pragma once
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zem {

// The list of rejected remittance lines: two title lines, then one text per
// distinct rejected line in the order first met.  Saved, when the
// remittance is rejected, as the error report "Erro_<file name>.txt".
class ErrorReport {
  public:
    ErrorReport();

    // The error text of a line with a competence outside the window.
    static QString lineText(const QByteArray &competence, const QByteArray &establishment,
                            const QByteArray &sheet, const QByteArray &nhiProfessional,
                            const QByteArray &cbo);

    void add(const QString &text); // ignored when an equal text is already there
    bool hasErrors() const { return lines_.size() > 2; }
    const QStringList &lines() const { return lines_; }

    // Writes the lines ended by CR LF (Latin-1) to a temporary name and
    // renames it when complete; throws FileError when that fails.
    void save(const QString &path) const;

    // "Erro_" + file name + ".txt" in the remittance's folder.
    static QString pathFor(const QString &remittancePath);
    // The name the message gives: in lower case "erro_".
    static QString messageName(const QString &remittancePath);

  private:
    QStringList lines_;
    QSet<QString> seen_;
};

} // namespace zem
