/*
 * Tests the fixed-width records of the transmission file. It checks that the header and line
 * tables tile their records, and how one value is padded, cut or replaced according to its field's
 * form. It also writes whole records and reads them back by position. Smaller tests cover the
 * quantity field, the mapping between bulletin kind letters and origins, and the output file name.
 */
#include "transmission/transmission_layout.h"

#include <gtest/gtest.h>

using namespace zem::transmission;

namespace {

// The tables must tile their records: each field starts where the previous
// one ended and the last one ends at the record's length.
template <std::size_t N> void expectContiguous(const std::array<FieldSpec, N> &layout, int length) {
    // Positions are 1-based, so the first field starts at 1 and the last ends at next - 1.
    int next = 1;
    for (const FieldSpec &f : layout) {
        EXPECT_EQ(f.first, next) << f.name;
        if (f.align == Align::Fixed) {
            // A fixed field's own text must fill its width exactly.
            EXPECT_EQ(int(qstrlen(f.fixedText)), f.width) << f.name;
        }
        next = f.first + f.width;
    }
    EXPECT_EQ(next - 1, length);
}

// A field given to the writer (or left out, nullptr) and what reading the
// written record back must give for it.
template <class Field> struct Trip {
    Field field;
    // nullptr leaves the field out of the input, so back shows what the writer puts there on its
    // own, such as padding or fixed text.
    const char *given;
    QByteArray back;
};

// Writes one record from the given fields, checks its length and line end,
// reads it back and compares every field of the table.
template <class Values, class Field, std::size_t N>
QByteArray expectRoundTrip(const Trip<Field> (&trips)[N],
                           void (*append)(QByteArray &, const Values &),
                           Values (*read)(QByteArrayView), int length) {
    Values in;
    for (const Trip<Field> &t : trips)
        if (t.given)
            in[t.field] = t.given;
    QByteArray out;
    append(out, in);
    // The two bytes past the record length are the CR LF line end.
    EXPECT_EQ(out.size(), length + 2);
    // Reading stops at the record length, or at the output size if the output came out shorter, so
    // a correct record is read without its line end.
    const Values back = read(QByteArrayView(out).first(std::min<qsizetype>(length, out.size())));
    for (const Trip<Field> &t : trips)
        EXPECT_EQ(back[t.field], t.back) << "field " << int(t.field);
    return out;
}

} // namespace

TEST(TransmissionLayout, TablesTileTheRecords) {
    expectContiguous(kHeader, kHeaderLength);
    expectContiguous(kLine, kLineLength);
}

TEST(TransmissionLayout, FieldForms) {
    struct Case {
        FieldSpec spec;
        const char *value;
        const char *expected;
    } cases[] = {
        {{"left", 1, 5, Align::Left, ' '}, "AB", "AB   "},
        {{"left cut", 1, 3, Align::Left, ' '}, "ABCDE", "ABC"},
        {{"cgc", 1, 14, Align::Left, '0'}, "12345678901", "12345678901000"},
        {{"sheet", 1, 3, Align::Right, '0'}, "7", "007"},
        {{"right cut keeps the left", 1, 3, Align::Right, '0'}, "ABCDE", "ABC"},
        {{"caten", 1, 2, Align::Right, ' '}, "1", " 1"},
        {{"null", 1, 4, Align::Left, ' '}, "", "    "},
        {{"number", 1, 6, Align::Number, '0'}, "2", "000002"},
        {{"number in full", 1, 6, Align::Number, '0'}, "1000001", "1000001"},
        {{"negative", 1, 3, Align::Number, '0'}, "-7", "-007"},
        {{"fixed", 1, 3, Align::Fixed, ' ', "ZEM"}, "whatever", "ZEM"},
    };
    // Left pads after the value and cuts on the right. Right pads before it, but still keeps the
    // leftmost characters when the value is too long. Number zero-pads before the value and does
    // not cut 1000001 in six columns, placing the sign ahead of the padding. Fixed ignores the
    // value.
    for (const Case &c : cases) {
        QByteArray out;
        appendField(out, c.spec, c.value);
        EXPECT_EQ(out, QByteArray(c.expected)) << c.spec.name;
    }
}

TEST(TransmissionLayout, LineRoundTripKeepsThePadding) {
    const Trip<LineField> trips[] = {
        {LUid, "1234560", "1234560"},
        {LCompetence, "202405", "202405"},
        {LNhiProfessional, nullptr, QByteArray(15, ' ')},
        {LCbo, "225125", "225125"},
        {LSheet, "7", "007"},
        {LSequence, "3", "03"},
        {LProcedure, "301010072", "0301010072"},
        {LAge, "5", "5  "},
        {LQuantity, "2", "000002"},
        {LCharacter, "1", " 1"},
        {LOriginText, nullptr, "ZEM"},
        {LPatientName, "NOME MUITO COMPRIDO QUE PASSA DOS TRINTA",
         "NOME MUITO COMPRIDO QUE PASSA "},
        {LBulletinKind, "C", "C"},
        {LEthnicity, nullptr, "    "},
    };
    // Fields come back with their padding: procedure 301010072 in ten zero-filled columns reads
    // 0301010072, and age 5 reads with two trailing spaces.
    const QByteArray out = expectRoundTrip<LineValues>(trips, appendLine, readLine, kLineLength);
    EXPECT_TRUE(out.endsWith("\r\n"));
}

TEST(TransmissionLayout, ShortRecordGivesShortOrEmptyFields) {
    // Sixteen bytes cover the seven-byte uid, the six-byte competence and three bytes of the next
    // field, which is returned short; fields wholly past the end are empty.
    const LineValues back = readLine("1234560202405ABC");
    EXPECT_EQ(back[LUid], "1234560");
    EXPECT_EQ(back[LCompetence], "202405");
    EXPECT_EQ(back[LNhiProfessional], "ABC");
    EXPECT_TRUE(back[LCbo].isEmpty());
    EXPECT_TRUE(back[LEthnicity].isEmpty());
}

TEST(TransmissionLayout, HeaderRoundTrip) {
    const Trip<HeaderField> trips[] = {
        {HMarker, nullptr, kHeaderMarker},
        {HCompetence, "202405", "202405"},
        {HRecordCount, "1", "000001"},
        {HBulletinCount, "0", "000000"},
        {HControlField, "1111", "1111"},
        {HName, "PREFEITURA", QByteArray("PREFEITURA").leftJustified(30)},
        {HAcronym, "SMS", "SMS   "},
        {HCgc, "12345678901", "12345678901000"},
        {HDestination, "SECRETARIA", QByteArray("SECRETARIA").leftJustified(40)},
        {HManagerType, "M", "M"},
        {HLetterD, nullptr, "D"},
        {HVersion, "01.27", "01.27"},
    };
    const QByteArray out =
        expectRoundTrip<HeaderValues>(trips, appendHeader, readHeader, kHeaderLength);
    // The counts follow the competence as six zero-filled digits each, and the four-digit control
    // field comes next.
    EXPECT_TRUE(out.startsWith("#ZEM#202405000001000000"
                               "1111PREFEITURA"));
}

TEST(TransmissionLayout, QuantityField) {
    qint64 v = -1;
    // Six digits parse; a non-digit or an empty field is refused.
    EXPECT_TRUE(quantityValue("000002", &v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(quantityValue("00001A", &v));
    EXPECT_FALSE(quantityValue("", &v));
}

TEST(TransmissionLayout, KindLettersAndNames) {
    // Only ZEI gives I; any other origin, even an unknown one, gives C.
    EXPECT_EQ(bulletinKindLetter("ZEI"), 'I');
    EXPECT_EQ(bulletinKindLetter("ZEM"), 'C');
    EXPECT_EQ(bulletinKindLetter("XYZ"), 'C');
    // The reverse mapping is not symmetric: only C gives ZEM, and any other letter gives ZEI.
    EXPECT_EQ(originOfKindLetter("C"), "ZEM");
    EXPECT_EQ(originOfKindLetter("I"), "ZEI");
    EXPECT_EQ(originOfKindLetter("X"), "ZEI");
    // The stem is padded with '-' to six characters between the PA prefix and the extension.
    EXPECT_EQ(transmissionFileName(QStringLiteral("ABC"), QStringLiteral("MAI")),
              QStringLiteral("PAABC---.MAI"));
    // Surrounding spaces are trimmed before padding, and stems longer than six are cut.
    EXPECT_EQ(paddedStem(QStringLiteral(" AB ")), QStringLiteral("AB----"));
    EXPECT_EQ(paddedStem(QStringLiteral("ABCDEFG")), QStringLiteral("ABCDEF"));
}
