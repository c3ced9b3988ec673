#pragma once
#include "entry/sheet_store.h"
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace zem {

class ReferenceData;

// The widget-free part of the consolidated sheet screen (TFCad_ZEM): what
// leaving a field or saving the sheet decides, on plain values, so that it
// can be judged without widgets.

inline constexpr int kSheetLines = 20;

// A number typed in a field: 0 when the text is blank or not a number.
qint64 fieldNumber(QStringView text);

// The sheet's competence: the year with 4 digits followed by the month with 2.
QString headerCompetence(QStringView year, QStringView month);

// True when the competence lies from four months before the current one up
// to the current one, compared as text.
bool inCompetenceWindow(const QString &competence, const QString &current);

// Header fields of both kinds of sheet: the establishment with 7 digits and
// the sheet number with 3, and whether a sheet number (1..999) or a month
// (1..12) is in range.
QString establishment7(QStringView establishment);
QString sheet3(QStringView sheet);
bool validSheetNumber(QStringView sheet);
bool validMonth(QStringView month);

// Leaving the establishment or the month field of a header: the error box
// text, or nothing when the field is accepted.  The establishment's
// accepted form is establishment7().
std::optional<QString> establishmentExit(const QString &text);
std::optional<QString> monthExit(const QString &text);

// The header of a sheet as typed.
struct SheetHeader {
    QString establishment, month, year, sheet;

    QString competence() const { return headerCompetence(year, month); }
    QString establishment7() const { return zem::establishment7(establishment); }
    QString sheet3() const { return zem::sheet3(sheet); }
    ConsolidatedSheetKey key() const { return {establishment7(), competence(), sheet3()}; }
};

// The faults of a sheet's header; the professional's fields are an
// individualised sheet's only.
enum class HeaderFault {
    None,
    Sheet,           // sheet number not 1..999
    Establishment,   // "0000000" (or, at an individualised save, a wrong check digit)
    Month,           // not 1..12
    ProfessionalNhi, // blank, 0 or (at save) rejected by Consiste_NHI
    Cbo,             // at save: "000000" or rejected by Consiste_CBO
    Competence       // outside the competence window
};

// The first fault of a consolidated header, checked in this order: sheet
// number, establishment, month, competence.
HeaderFault checkHeader(const SheetHeader &header, const QString &current);

// One line of the sheet: the texts of its four fields, whether its age field
// is enabled, and its four flags ("0": no error).
struct SheetLine {
    QString procedure, cbo, age, quantity;
    bool ageEnabled = true;
    QString procedureFlag = QStringLiteral("0"), cboFlag = QStringLiteral("0"),
            ageFlag = QStringLiteral("0"), quantityFlag = QStringLiteral("0");

    bool operator==(const SheetLine &) const = default;
};
using SheetLines = std::array<SheetLine, kSheetLines>; // line n at index n - 1

// The procedure written with 10 digits, as the rules take it.
QString procedure10(const SheetLine &line);

// Verifica_Duplicidade_linha: the highest earlier line (1..n-1) with the same
// procedure number, exactly the same CBO text and the same age value (9999
// for a disabled age field); 0 when none, or when line n has no procedure or
// an empty CBO.  n counts from 1.
int Verifica_Duplicidade_linha(const SheetLines &lines, int n);

// PROCED_EXIGE_IDADE's decision: whether the line of the procedure takes an
// age.  No S_PA row: yes; minimum and maximum both 999: no; otherwise yes
// when PA_IDEZEM is 'S'.
bool procedureTakesAge(ReferenceData &ref, QStringView procedure);

// Leaving a non-blank procedure field: the procedure flag ("4" for fewer
// than 10 characters, without consulting the tables).
QString procedureExitFlag(ReferenceData &ref, QStringView text, const QString &competence);

// Leaving a CBO field.
struct CboExit {
    enum Kind {
        NotRequired, // no CBO and none required: nothing happens
        Missing,     // a procedure without a CBO: "o CBO é Obrigatório!"
        NoProcedure, // blank CBO and no procedure: painted normal
        Judged       // flag holds Consiste_CBO's answer
    } kind = NotRequired;
    QString flag;
};
CboExit cboExit(ReferenceData &ref, const SheetLine &line, const QString &competence);

// Leaving an age field: nothing when the age is above 110 (tooOld), else the
// age flag.
struct AgeExit {
    bool tooOld = false;
    QString flag;
};
inline constexpr int kMaximumAge = 110;
AgeExit ageExit(ReferenceData &ref, const SheetLine &line);

// Leaving a quantity field: "1" for a zero quantity on a line with a
// procedure, else "0".
QString quantityExitFlag(const SheetLine &line);

// Checks of the lines before a save, in line order: the first line that
// repeats an earlier one (duplicateOf is the earlier line) or that lacks a
// CBO its procedure requires.
struct LinesFault {
    enum Kind { None, Duplicate, CboRequired } kind = None;
    int line = 0;        // the faulty line, 1..20
    int duplicateOf = 0; // for Duplicate
};
LinesFault checkLines(ReferenceData &ref, const SheetLines &lines, const QString &competence);

// The computed total: the sum of the non-blank quantity fields.
qint64 sheetTotal(const SheetLines &lines);

// What the save writes for line n (1..20) of the sheet.
ConsolidatedItem itemFor(const ConsolidatedSheetKey &sheet, const SheetLines &lines, int n);
ConsolidatedItem itemFor(const SheetHeader &header, const SheetLines &lines, int n);

} // namespace zem
