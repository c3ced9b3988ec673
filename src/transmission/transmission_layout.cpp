/*
 * Writes and reads the fixed-width records described by kHeader and kLine. appendRecord() formats
 * each field by its FieldSpec and ends the record with CR LF, and readRecord() cuts each field
 * back out by position. The small helpers translate between origin codes, kind letters, column
 * names and file names.
 */
#include "transmission/transmission_layout.h"

namespace zem::transmission {

namespace {

void appendFill(QByteArray &out, char fill, qsizetype count) {
    // A negative count, from a value wider than its field, adds nothing.
    if (count > 0)
        out.append(count, fill);
}

template <std::size_t N>
void appendRecord(QByteArray &out, const std::array<FieldSpec, N> &layout,
                  const std::array<QByteArray, N> &values) {
    for (std::size_t i = 0; i < N; ++i)
        appendField(out, layout[i], values[i]);
    out.append("\r\n", 2);
}

// The part of the record a field covers: shorter or empty when the record
// ends early.
QByteArrayView cut(const FieldSpec &spec, QByteArrayView record) {
    const qsizetype from = spec.first - 1;
    if (from >= record.size())
        return {};
    // from is the 1-based first position made 0-based; a field running past the record's end is
    // shortened to the bytes that are there.
    return record.sliced(from, std::min<qsizetype>(spec.width, record.size() - from));
}

template <std::size_t N>
std::array<QByteArray, N> readRecord(const std::array<FieldSpec, N> &layout,
                                     QByteArrayView record) {
    std::array<QByteArray, N> values;
    for (std::size_t i = 0; i < N; ++i)
        values[i] = cut(layout[i], record).toByteArray();
    return values;
}

} // namespace

void appendField(QByteArray &out, const FieldSpec &spec, QByteArrayView value) {
    switch (spec.align) {
    case Align::Fixed:
        out.append(spec.fixedText);
        return;
    case Align::Left:
        out.append(value.first(std::min<qsizetype>(value.size(), spec.width)));
        // Left and Right keep the value's first width bytes; for a longer value the fill count is
        // negative and adds nothing.
        appendFill(out, spec.fill, spec.width - value.size());
        return;
    case Align::Right:
        appendFill(out, spec.fill, spec.width - value.size());
        out.append(value.first(std::min<qsizetype>(value.size(), spec.width)));
        return;
    case Align::Number: {
        QByteArrayView digits = value;
        // The minus goes out before the zero fill, and the fill counts only the digits: "-5" in
        // width 6 gives "-000005", seven bytes. A longer number is never cut.
        if (digits.startsWith('-')) {
            out.append('-');
            digits = digits.sliced(1);
        }
        appendFill(out, spec.fill, spec.width - digits.size());
        out.append(digits);
        return;
    }
    }
}

void appendHeader(QByteArray &out, const HeaderValues &values) {
    appendRecord(out, kHeader, values);
}

void appendLine(QByteArray &out, const LineValues &values) {
    appendRecord(out, kLine, values);
}

HeaderValues readHeader(QByteArrayView record) {
    return readRecord(kHeader, record);
}

LineValues readLine(QByteArrayView record) {
    return readRecord(kLine, record);
}

QByteArrayView lineField(QByteArrayView record, LineField field) {
    return cut(kLine[field], record);
}

bool quantityValue(QByteArrayView field, qint64 *value) {
    bool ok = false;
    const qint64 v = field.toLongLong(&ok);
    // value may be null to test the field only; the result is the same.
    if (ok && value)
        *value = v;
    return ok;
}

char bulletinKindLetter(QByteArrayView origin) {
    return origin == "ZEI" ? 'I' : 'C';
}

QByteArray originOfKindLetter(QByteArrayView letter) {
    return letter == "C" ? QByteArrayLiteral("ZEM") : QByteArrayLiteral("ZEI");
}

LineField lineFieldOfColumn(std::string_view column) {
    // PRD_ORG has no field of its own name, so it is checked before the search through kLine.
    if (column == "PRD_ORG")
        return LBulletinKind;
    for (int f = 0; f < LineFieldCount; ++f)
        if (column == kLine[size_t(f)].name)
            return LineField(f);
    return LineFieldCount;
}

QString paddedStem(const QString &stem) {
    // leftJustified with truncation also cuts a stem of more than six characters: "ABC" gives
    // "ABC---" and "ABCDEFGH" gives "ABCDEF".
    return stem.trimmed().leftJustified(6, QLatin1Char('-'), true);
}

QString transmissionFileName(const QString &stem, const QString &monthSuffix) {
    return QStringLiteral("PA") + paddedStem(stem) + QLatin1Char('.') + monthSuffix;
}

} // namespace zem::transmission
