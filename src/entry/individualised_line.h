#pragma once
#include <QString>

namespace zem {

// One line of an individualised sheet as the sheet screen's grid holds it:
// the 13 cells in their display forms and the line's six flags ("0" = no
// error).  The line dialog edits one of these; the save turns it into a
// production record.
struct IndividualisedLine {
    QString patientNhi;     // column 1, 15 digits or empty
    QString name;           // column 2
    QString birthDate;      // column 3, DD/MM/AAAA
    QString sex;            // column 4, "M" or "F"
    QString municipality;   // column 5, 6 digits
    QString attendanceDate; // column 6, DD/MM/AAAA or blank
    QString procedure;      // column 7, 10 digits
    QString quantity;       // column 8
    QString cid;            // column 9
    QString caten;          // column 10, character of attendance "01".."06"
    QString authorisation;  // column 11
    QString raceColour;     // column 12, as shown ("01 Branca", or the stored value)
    QString ethnicity;      // column 13
    QString procedureFlag = QStringLiteral("0");    // PRD_FLPA
    QString catenFlag = QStringLiteral("0");        // PRD_FLCA
    QString quantityFlag = QStringLiteral("0");     // PRD_FLQT
    QString generalFlag = QStringLiteral("0");      // PRD_FLER
    QString municipalityFlag = QStringLiteral("0"); // PRD_FLMUN
    QString cidFlag = QStringLiteral("0");          // PRD_FLCID

    bool operator==(const IndividualisedLine &) const = default;
};

// The patient of the line above, which the line dialog's "+" repeats.
struct PreviousPatient {
    QString nhi, name, birthDate, sex, municipality, raceColour, ethnicity;
};

// What the sheet screen hands to the line dialog besides the line itself.
struct LineDialogContext {
    int row = 1;              // 1..20, shown as "SEQUENCIA :" + row
    QString professionalNhi;  // the sheet's NHI_Edit
    QString professionalCbo;  // the sheet's CBO_Edit
    QString competence;       // the sheet's year text + month text (AAAAMM)
    PreviousPatient previous; // all empty for row 1
};

} // namespace zem
