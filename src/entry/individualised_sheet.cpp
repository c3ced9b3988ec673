/*
 * Holds the widget-free logic of the individualised sheet. It checks the header for load and save,
 * finds the first header field that no longer matches the loaded key, and gives error texts for
 * the professional's NHI and CBO fields. It also converts between stored records, with AAAAMMDD
 * dates and bare race/colour codes, and grid lines, with DD/MM/AAAA dates and labels. Before a
 * save, firstNegativeAge screens the lines. Then itemFor builds each record from the sheet key and
 * the line, with the age from savedAge floored at zero. Flags are strings, and any value other
 * than "0" counts as raised.
 */
#include "entry/individualised_sheet.h"
#include "entry/individualised_line_checks.h"
#include "rules/error_catalogue.h"
#include "rules/line_rules.h"
#include "rules/reference_data.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"

namespace zem {

namespace {

const QString kZero = QStringLiteral("0");

bool isBlank(QStringView s) {
    return s.trimmed().isEmpty();
}

} // namespace

QString IndividualisedHeader::cbo6() const {
    // For example "1234" gives "000000"; a long enough value is returned untrimmed.
    return cbo.trimmed().size() < 6 ? QStringLiteral("000000") : cbo;
}

IndividualisedSheetKey IndividualisedHeader::key() const {
    return {establishment7(), competence(), sheet3(), professionalNhi, cbo};
}

HeaderFault checkHeaderForLoad(const IndividualisedHeader &header, const QString &current) {
    using F = HeaderFault;
    if (!validSheetNumber(header.sheet))
        return F::Sheet;
    if (header.establishment7() == QStringLiteral("0000000"))
        return F::Establishment;
    if (!validMonth(header.month))
        return F::Month;
    if (isBlank(header.professionalNhi))
        return F::ProfessionalNhi;
    if (!inCompetenceWindow(header.competence(), current))
        return F::Competence;
    return F::None;
}

HeaderFault checkHeaderForSave(ReferenceData &ref, const IndividualisedHeader &header,
                               const HeaderFieldsEnabled &enabled, const QString &current) {
    using F = HeaderFault;
    if (enabled.sheet && !validSheetNumber(header.sheet))
        return F::Sheet;
    const QString estb = header.establishment7();
    // A disabled field, as on a sheet opened from the listing, is not judged.
    if (enabled.establishment && (estb == QStringLiteral("0000000") || !Valida_ESTB(estb)))
        return F::Establishment;
    if (enabled.professionalNhi && (header.professionalNhi == QStringLiteral("000000000000000") ||
                                    Consiste_NHI(header.professionalNhi) != kZero))
        return F::ProfessionalNhi;
    if (enabled.month && !validMonth(header.month))
        return F::Month;
    const QString cbo = header.cbo6();
    // Consiste_CBO returns "0" for a valid CBO in the header's competence.
    if (enabled.cbo && (cbo == QStringLiteral("000000") ||
                        Consiste_CBO(ref, cbo, u" ", header.competence()) != kZero))
        return F::Cbo;
    if (!inCompetenceWindow(header.competence(), current))
        return F::Competence;
    return F::None;
}

IndividualisedHeaderField changedHeaderField(const IndividualisedHeader &header,
                                             const IndividualisedSheetKey &loaded) {
    using F = IndividualisedHeaderField;
    const IndividualisedSheetKey typed = header.key();
    if (typed.establishment != loaded.establishment)
        return F::Establishment;
    if (typed.professionalNhi != loaded.professionalNhi)
        return F::ProfessionalNhi;
    if (typed.cbo != loaded.cbo)
        return F::Cbo;
    // Month is compared before year: loaded "202103" against typed "202203" reports Year, against
    // "202104" reports Month.
    if (typed.competence.mid(4) != loaded.competence.mid(4))
        return F::Month;
    if (typed.competence.left(4) != loaded.competence.left(4))
        return F::Year;
    if (typed.sheet != loaded.sheet)
        return F::Sheet;
    return F::None;
}

std::optional<QString> professionalNhiExit(const QString &text) {
    // A number that reads as 0 counts as missing, like a blank field.
    if (isBlank(text) || fieldNumber(text) == 0)
        return QStringLiteral("NHI Profissional Obrigatorio!");
    const QString result = Consiste_NHI(text);
    // The check's code is prefixed with "ERR" to pick the catalogue message.
    if (result != kZero)
        return Mensagem_Erro(QStringLiteral("ERR") + result);
    return std::nullopt;
}

std::optional<QString> professionalCboExit(ReferenceData &ref, const QString &text) {
    if (isBlank(text))
        return QStringLiteral("CBO Profissional Obrigatorio!");
    // A CBO not 6 characters long skips the lookup and reports code "4", shown as message "CBO4".
    const QString flag =
        text.trimmed().size() == 6 ? Consiste_CBO(ref, text, u" ", u" ") : QStringLiteral("4");
    if (flag != kZero)
        return Mensagem_Erro(QStringLiteral("CBO") + flag);
    return std::nullopt;
}

QString storedDate(const QString &shown) {
    if (isBlank(shown))
        return {};
    // "05/03/2021" becomes "20210305"; text shorter than 10 characters gives a shorter result.
    return shown.mid(6, 4) + shown.mid(3, 2) + shown.mid(0, 2);
}

QString shownDate(const QString &stored) {
    if (isBlank(stored))
        return {};
    return stored.mid(6, 2) + u'/' + stored.mid(4, 2) + u'/' + stored.mid(0, 4);
}

IndividualisedLine lineFromStored(const IndividualisedStoredLine &s) {
    IndividualisedLine l;
    l.patientNhi = s.patientNhi;
    l.name = s.name;
    l.birthDate = shownDate(s.birthDate);
    l.sex = s.sex;
    l.municipality = s.municipality;
    // A blank stored date becomes ten blanks, the shape the line checks read as an empty field.
    l.attendanceDate = isBlank(s.attendanceDate) ? Espacos(10) : shownDate(s.attendanceDate);
    l.procedure = s.procedure;
    l.quantity = QString::number(s.quantity);
    l.cid = s.cid;
    l.caten = s.caten;
    l.authorisation = s.authorisation;
    l.raceColour = raceColourLabel(s.raceColour);
    l.ethnicity = s.ethnicity;
    l.procedureFlag = s.procedureFlag;
    l.quantityFlag = s.quantityFlag;
    // An empty general flag becomes "0" so it reads as not raised.
    l.generalFlag = s.generalFlag.isEmpty() ? kZero : s.generalFlag;
    l.catenFlag = s.catenFlag;
    l.municipalityFlag = s.municipalityFlag;
    l.cidFlag = s.cidFlag;
    return l;
}

QStringList cellsOf(const IndividualisedLine &l) {
    return {l.patientNhi,     l.name,       l.birthDate, l.sex, l.municipality,
            l.attendanceDate, l.procedure,  l.quantity,  l.cid, l.caten,
            l.authorisation,  l.raceColour, l.ethnicity};
}

bool cellFlagged(const IndividualisedLine &line, int column) {
    switch (column) {
    // Column numbers follow cellsOf: 5 municipality, 7 procedure, 8 quantity, 9 CID, 10 character
    // of attendance.
    case 5:
        return line.municipalityFlag != kZero;
    case 7:
        return line.procedureFlag != kZero;
    case 8:
        return line.quantityFlag != kZero;
    case 9:
        return line.cidFlag != kZero;
    case 10:
        return line.catenFlag != kZero;
    default:
        return false;
    }
}

int savedAge(const IndividualisedLine &line, const QString &competence) {
    // A line without a procedure counts as empty and gets age 0.
    if (isBlank(line.procedure))
        return 0;
    return individualisedAge(storedDate(line.birthDate), storedDate(line.attendanceDate),
                             competence);
}

int firstNegativeAge(const IndividualisedLines &lines, const QString &competence) {
    // Lines are numbered from 1 but stored from index 0.
    for (int n = 1; n <= kSheetLines; ++n)
        if (savedAge(lines[n - 1], competence) < 0)
            return n;
    return 0;
}

IndividualisedItem itemFor(const IndividualisedSheetKey &sheet, const IndividualisedLines &lines,
                           int n) {
    const IndividualisedLine &l = lines[n - 1];
    IndividualisedItem it;
    it.establishment = sheet.establishment;
    it.professionalNhi = sheet.professionalNhi;
    it.cbo = sheet.cbo;
    it.attendanceDate = storedDate(l.attendanceDate);
    it.competence = sheet.competence;
    it.sheet = sheet.sheet;
    // The sequence is the line number in two digits; the age below is floored at 0 and written in
    // three digits.
    it.seq = Zeros_Esquerda(n, 2);
    it.patientNhi = l.patientNhi;
    it.birthDate = storedDate(l.birthDate);
    it.sex = l.sex;
    it.municipality = l.municipality;
    it.procedure = l.procedure;
    it.quantity = l.quantity;
    it.cid = l.cid;
    it.caten = l.caten;
    it.authorisation = l.authorisation;
    it.procedureFlag = l.procedureFlag;
    it.cboFlag = kZero;
    it.catenFlag = l.catenFlag;
    it.ageFlag = kZero;
    it.quantityFlag = l.quantityFlag;
    it.generalFlag = l.generalFlag;
    it.municipalityFlag = l.municipalityFlag;
    it.cidFlag = l.cidFlag;
    it.name = l.name;
    it.age = Zeros_Esquerda(std::max(0, savedAge(l, it.competence)), 3);
    // Only the 2-character code of the race/colour label is stored.
    it.raceColour = l.raceColour.left(2);
    it.ethnicity = l.ethnicity;
    return it;
}

IndividualisedItem itemFor(const IndividualisedHeader &header, const IndividualisedLines &lines,
                           int n) {
    return itemFor(header.key(), lines, n);
}

PreviousPatient previousPatient(const IndividualisedLines &lines, int n) {
    if (n < 2 || n > kSheetLines)
        return {};
    const IndividualisedLine &p = lines[n - 2];
    return {p.patientNhi, p.name, p.birthDate, p.sex, p.municipality, p.raceColour, p.ethnicity};
}

} // namespace zem
