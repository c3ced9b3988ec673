#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstddef>
#include <string_view>

// The transmission file: a header record followed by one line record per
// production line, fields back to back, every record ended by CR LF, bytes
// as the database stores them (Latin-1).  Both records are described once,
// in the tables kHeader and kLine; the export writes with them and the
// remittance import reads with them.
namespace zem::transmission {

enum class Align {
    Left,   // value, then fill up to the width; a longer value keeps its first characters
    Right,  // fill, then value; a longer value keeps its first characters
    Number, // decimal digits zero-filled on the left; a longer number is written in full
    Fixed,  // the field's own text, whatever value is given
};

struct FieldSpec {
    const char *name; // S_PRD / S_CTR column, or a short description for the others
    int first;        // first position, counted from 1
    int width;
    Align align;
    char fill;
    const char *fixedText = ""; // Align::Fixed only
};

// ---- Header record (124 characters) ----

enum HeaderField : int {
    HMarker,
    HCompetence,
    HRecordCount,
    HBulletinCount,
    HControlField,
    HName,
    HAcronym,
    HCgc,
    HDestination,
    HManagerType,
    HLetterD,
    HVersion,
    HeaderFieldCount
};

// clang-format off
inline constexpr std::array<FieldSpec, HeaderFieldCount> kHeader = {{
    {"MARKER", 1, 5, Align::Fixed, ' ', "#ZEM#"},
    {"CTR_MVM", 6, 6, Align::Left, ' '},
    {"RECORD_COUNT", 12, 6, Align::Number, '0'},
    {"BULLETIN_COUNT", 18, 6, Align::Number, '0'},
    {"CONTROL_FIELD", 24, 4, Align::Number, '0'},
    {"CTR_NOME", 28, 30, Align::Left, ' '},
    {"CTR_SIGL", 58, 6, Align::Left, ' '},
    {"CTR_CGC", 64, 14, Align::Left, '0'}, // the one field filled with zeros on the right
    {"CTR_NMSS", 78, 40, Align::Left, ' '},
    {"CTR_TIPO", 118, 1, Align::Left, ' '},
    {"D", 119, 1, Align::Fixed, ' ', "D"},
    {"VERSION", 120, 5, Align::Left, ' '},
}};
// clang-format on

inline constexpr int kHeaderLength = 124;
inline constexpr char kHeaderMarker[] = "#ZEM#";

// ---- Line record (155 characters) ----

enum LineField : int {
    LUid,
    LCompetence,
    LNhiProfessional,
    LCbo,
    LAttendanceDate,
    LSheet,
    LSequence,
    LProcedure,
    LNhiPatient,
    LSex,
    LMunicipality,
    LCid,
    LAge,
    LQuantity,
    LCharacter,
    LAuthorisation,
    LOriginText,
    LPatientName,
    LBirthDate,
    LBulletinKind,
    LRace,
    LEthnicity,
    LineFieldCount
};

// clang-format off
inline constexpr std::array<FieldSpec, LineFieldCount> kLine = {{
    {"PRD_UID", 1, 7, Align::Left, ' '},
    {"PRD_CMP", 8, 6, Align::Left, ' '},
    {"PRD_NHIMED", 14, 15, Align::Left, ' '},
    {"PRD_CBO", 29, 6, Align::Left, ' '},
    {"PRD_DTATEN", 35, 8, Align::Left, ' '},
    {"PRD_FLH", 43, 3, Align::Right, '0'},
    {"PRD_SEQ", 46, 2, Align::Right, '0'},
    {"PRD_PA", 48, 10, Align::Right, '0'},
    {"PRD_NHIPAC", 58, 15, Align::Left, ' '},
    {"PRD_SEXO", 73, 1, Align::Left, ' '},
    {"PRD_IBGE", 74, 6, Align::Left, ' '},
    {"PRD_CID", 80, 4, Align::Left, ' '},
    {"PRD_IDADE", 84, 3, Align::Left, ' '},
    {"PRD_QT_P", 87, 6, Align::Number, '0'},
    {"PRD_CATEN", 93, 2, Align::Right, ' '},
    {"PRD_NAUT", 95, 13, Align::Left, ' '},
    {"ORIGIN", 108, 3, Align::Fixed, ' ', "ZEM"}, // the same text for both bulletin kinds
    {"PRD_NMPAC", 111, 30, Align::Left, ' '},
    {"PRD_DTNASC", 141, 8, Align::Left, ' '},
    {"BULLETIN_KIND", 149, 1, Align::Left, ' '}, // "I" individualised, "C" consolidated
    {"PRD_RACA", 150, 2, Align::Left, ' '},
    {"PRD_ETNIA", 152, 4, Align::Left, ' '},
}};
// clang-format on

inline constexpr int kLineLength = 155;

using HeaderValues = std::array<QByteArray, HeaderFieldCount>;
using LineValues = std::array<QByteArray, LineFieldCount>;

// ---- Writing ----

// Appends one field formed by its spec.  For Align::Number the value is the
// decimal text of the number (an optional leading minus stays ahead of the
// zeros); for Align::Fixed the value is ignored.
void appendField(QByteArray &out, const FieldSpec &spec, QByteArrayView value);

// Appends a whole record, fields in table order, followed by CR LF.
void appendHeader(QByteArray &out, const HeaderValues &values);
void appendLine(QByteArray &out, const LineValues &values);

// ---- Reading ----

// Cuts a record (without its line end) into its fields, each taken
// unchanged, blanks and fill included.  A short record gives shorter or
// empty values for the missing positions.
HeaderValues readHeader(QByteArrayView record);
LineValues readLine(QByteArrayView record);
// One field of a line record, as readLine() cuts it, without copying.
QByteArrayView lineField(QByteArrayView record, LineField field);

// The quantity field as an integer; false when it is not one (empty,
// blanks, letters such as "00001A").
bool quantityValue(QByteArrayView field, qint64 *value);

// ---- Shared codes ----

// Bulletin kind letter of a line: "I" for origin 'ZEI', "C" for any other.
char bulletinKindLetter(QByteArrayView origin);
// Origin code read back from the kind letter: 'ZEM' for "C", 'ZEI' otherwise.
QByteArray originOfKindLetter(QByteArrayView letter);

// The line field an S_PRD column travels in: the field named after the
// column, and the bulletin kind for PRD_ORG (the origin code as its
// letter).  LineFieldCount for a column no field carries.
LineField lineFieldOfColumn(std::string_view column);

// ---- File names ----

// The trimmed stem left-aligned in 6 characters filled with "-".
QString paddedStem(const QString &stem);
// "PA" + padded stem + "." + month suffix ("PAABC---.MAI").
QString transmissionFileName(const QString &stem, const QString &monthSuffix);

} // namespace zem::transmission
