#pragma once
#include "entry/consolidated_sheet.h"
#include "entry/individualised_line.h"
#include "entry/sheet_store.h"
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace zem {

class ReferenceData;

// The widget-free part of the individualised sheet screen (TFCad_ZEI): the
// header checks, the save's checks and ages, and the conversions between
// the grid's cells and the stored records.

using IndividualisedLines = std::array<IndividualisedLine, kSheetLines>; // line n at n - 1

// The grid's columns 1..13 in order; column 0 is the line number.
inline constexpr int kLineCells = 13;

// The header of an individualised sheet as typed.
struct IndividualisedHeader {
    QString establishment, professionalNhi, cbo, month, year, sheet;

    QString competence() const { return headerCompetence(year, month); }
    QString establishment7() const { return zem::establishment7(establishment); }
    QString sheet3() const { return zem::sheet3(sheet); }
    // The CBO the save judges: "000000" when the trimmed text is shorter
    // than 6.
    QString cbo6() const;
    // The key of the sheet as the load looks it up.
    IndividualisedSheetKey key() const;
};

// Which header fields are enabled: a stored sheet opened from the listing
// keeps them disabled, and the save does not judge a disabled field.
struct HeaderFieldsEnabled {
    bool establishment = true, professionalNhi = true, cbo = true, month = true, sheet = true;
};

// The load's checks, in their order: sheet, establishment, month,
// professional NHI, competence.
HeaderFault checkHeaderForLoad(const IndividualisedHeader &header, const QString &current);

// The save's checks, in their order: sheet, establishment, professional NHI,
// month, CBO (each only while its field is enabled), then the competence.
HeaderFault checkHeaderForSave(ReferenceData &ref, const IndividualisedHeader &header,
                               const HeaderFieldsEnabled &enabled, const QString &current);

// The header fields of an individualised sheet, in tab order.
enum class IndividualisedHeaderField {
    None,
    Establishment,
    ProfessionalNhi,
    Cbo,
    Month,
    Year,
    Sheet
};

// The first header field whose value no longer gives the key of the sheet
// the screen loaded (and locked), None when the header still names it: a
// save writes that sheet only.
IndividualisedHeaderField changedHeaderField(const IndividualisedHeader &header,
                                             const IndividualisedSheetKey &loaded);

// Leaving a professional's header field: the error box text, or nothing
// when the field is accepted.
std::optional<QString> professionalNhiExit(const QString &text);
std::optional<QString> professionalCboExit(ReferenceData &ref, const QString &text);

// Dates: DD/MM/AAAA shown, AAAAMMDD stored.  A blank text stays blank.
QString storedDate(const QString &shown);
QString shownDate(const QString &stored);

// A stored line as the grid shows it (the empty general flag becomes "0";
// a blank attendance date shows as ten blanks).
IndividualisedLine lineFromStored(const IndividualisedStoredLine &stored);

// The 13 cells of a line, columns 1..13 in order.
QStringList cellsOf(const IndividualisedLine &line);

// Whether the grid paints the cell of the line's column (1..13) red: the
// municipality (5), procedure (7), quantity (8), ICD-10 (9) and character
// of attendance (10) cells, by their flags.  The general flag colours none.
bool cellFlagged(const IndividualisedLine &line, int column);

// The age the save writes for a line: the patient's whole years (individualisedAge): against the
// attendance date, or the first day of the competence's month when the
// attendance date is blank; 0 when a date cannot be read or the line has no
// procedure.  May be negative.
int savedAge(const IndividualisedLine &line, const QString &competence);

// The first line (1..20) whose age comes out negative, 0 when none: a birth
// date after the date the age is counted to.
int firstNegativeAge(const IndividualisedLines &lines, const QString &competence);

// What the save hands to Grava_Item_ZEM for line n (1..20) of the sheet.
IndividualisedItem itemFor(const IndividualisedSheetKey &sheet, const IndividualisedLines &lines,
                           int n);
IndividualisedItem itemFor(const IndividualisedHeader &header, const IndividualisedLines &lines,
                           int n);

// The patient of line n - 1 for line n's dialog; all empty for line 1.
PreviousPatient previousPatient(const IndividualisedLines &lines, int n);

} // namespace zem
