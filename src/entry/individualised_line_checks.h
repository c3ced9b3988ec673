#pragma once
#include "entry/individualised_line.h"
#include "platform/batch_result.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace zem {

class ReferenceData;
class Session;

// The widget-free decisions of the individualised line dialog
// (TF_cad_Seq_ZEI): dates as typed, the race/colour items, the OK checks in
// their order and the description lookups.

// The text of an empty DD/MM/AAAA date field.
inline const QString kEmptyDateText = QStringLiteral("  /  /    ");

// A date typed as DD/MM/AAAA: nothing unless it is exactly two digits, "/",
// two digits, "/", four digits, naming a real calendar day.
std::optional<QDate> readTypedDate(QStringView ddmmaaaa);

// DD/MM/AAAA rearranged as AAAAMMDD (characters 7-10, 4-5, 1-2).
QString typedDateToStored(QStringView ddmmaaaa);

// AAAAMMDD shown as DD/MM/AAAA; the empty field's text when the stored
// value is not 8 characters.
QString storedDateToTyped(QStringView aaaammdd);

// True when the day part (characters 1-2) of a typed date is blank.
bool dayPartBlank(QStringView ddmmaaaa);

// The procedures allowed without attendance date (codes beginning with
// "0302" or "080301").
bool allowedWithoutAttendanceDate(QStringView procedure);

// A number typed in a field: 0 when blank or not a number.
qint64 typedNumber(QStringView text);

// The procedure as a number written with 10 digits, as the rules take it.
QString procedureWith10Digits(QStringView procedure);

// The race/colour box: its six items as the box lists them (some end in a
// blank), and the labels the sheet grid shows for the stored codes.
const QStringList &raceColourItems();
// True when the text, trimmed, is one of the six items, trimmed.
bool isRaceColourItem(QStringView text);
// "01 Branca", ..., "99 Sem informação" for the six codes; any other value
// as it is.
QString raceColourLabel(const QString &code);
// The first 2 characters of the text, as stored in PRD_RACA.
QString raceColourCode(const QString &text);

// True when the ethnicity field takes a value: race/colour 05 from
// competence 201010 on.
bool ethnicityApplies(QStringView raceColourText, QStringView competence);

// The patient's age for a line: whole years (days / 365, truncated toward
// zero) from the birth date to the reference date; the reference date is
// the first day of the competence's month for a procedure allowed without
// attendance date and a blank attendance day, else the attendance date.
// 0 when a date cannot be read.
int lineAge(const IndividualisedLine &line, const QString &competence);

// The control of the dialog a check sends the focus to.
enum class LineField {
    PatientNhi,
    Name,
    BirthDate,
    Sex,
    RaceColour,
    Ethnicity,
    Municipality,
    AttendanceDate,
    Procedure,
    Quantity,
    Cid,
    Caten,
    Authorisation,
    OkButton,
};

// The first failing check of the dialog's OK, or the line to write back.
struct OkVerdict {
    bool accepted = false;
    QString message; // the failure's text
    BoxKind box = BoxKind::Information;
    LineField focus = LineField::OkButton;
    IndividualisedLine written; // when accepted: the cells and flags to write back
};

// The OK checks in their order, on the dialog's values (flags included, as
// the field exits left them).  currentCompetence is the main window's;
// today stands in when the line's competence cannot be read.  On success the
// written line holds the attendance date only when it was read as a date.
OkVerdict checkLineForOk(ReferenceData &ref, const IndividualisedLine &line,
                         const LineDialogContext &context, const QString &currentCompetence,
                         QDate today);

// Descriptions shown beside the fields (empty when there is no row), read on
// the session's general query.
QString procedureDescription(Session &session, QStringView procedure); // S_PA.PA_DC
QString cidDescription(Session &session, QStringView cid);             // S_CID.CD_DESCR
QString ethnicityDescription(Session &session, QStringView code);      // S_CDN list "58"
QString municipalityDescription(Session &session, QStringView code);   // CADMUN.NOME

// The description of a valid character of attendance "01".."06"; empty for
// any other code.
QString attendanceCharacterDescription(QStringView code);

} // namespace zem
