#include "transmission/transmission_layout.h"

#include <gtest/gtest.h>

using namespace zem::transmission;

namespace {

// The tables must tile their records: each field starts where the previous
// one ended and the last one ends at the record's length.
template <std::size_t N> void expectContiguous(const std::array<FieldSpec, N> &layout, int length) {
    int next = 1;
    for (const FieldSpec &f : layout) {
        EXPECT_EQ(f.first, next) << f.name;
        if (f.align == Align::Fixed) {
            EXPECT_EQ(int(qstrlen(f.fixedText)), f.width) << f.name;
        }
        next = f.first + f.width;
    }
    EXPECT_EQ(next - 1, length);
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
    for (const Case &c : cases) {
        QByteArray out;
        appendField(out, c.spec, c.value);
        EXPECT_EQ(out, QByteArray(c.expected)) << c.spec.name;
    }
}

TEST(TransmissionLayout, LineRoundTripKeepsThePadding) {
    LineValues in;
    in[LUid] = "1234560";
    in[LCompetence] = "202405";
    in[LCbo] = "225125";
    in[LSheet] = "7";
    in[LSequence] = "3";
    in[LProcedure] = "301010072";
    in[LAge] = "5";
    in[LQuantity] = "2";
    in[LCharacter] = "1";
    in[LPatientName] = "NOME MUITO COMPRIDO QUE PASSA DOS TRINTA";
    in[LBulletinKind] = "C";

    QByteArray out;
    appendLine(out, in);
    ASSERT_EQ(out.size(), kLineLength + 2);
    EXPECT_TRUE(out.endsWith("\r\n"));

    const LineValues back = readLine(QByteArrayView(out).first(kLineLength));
    EXPECT_EQ(back[LUid], "1234560");
    EXPECT_EQ(back[LNhiProfessional], QByteArray(15, ' '));
    EXPECT_EQ(back[LSheet], "007");
    EXPECT_EQ(back[LSequence], "03");
    EXPECT_EQ(back[LProcedure], "0301010072");
    EXPECT_EQ(back[LAge], "5  ");
    EXPECT_EQ(back[LQuantity], "000002");
    EXPECT_EQ(back[LCharacter], " 1");
    EXPECT_EQ(back[LOriginText], "ZEM");
    EXPECT_EQ(back[LPatientName], "NOME MUITO COMPRIDO QUE PASSA ");
    EXPECT_EQ(back[LBulletinKind], "C");
    EXPECT_EQ(back[LEthnicity], "    ");
}

TEST(TransmissionLayout, ShortRecordGivesShortOrEmptyFields) {
    const LineValues back = readLine("1234560202405ABC");
    EXPECT_EQ(back[LUid], "1234560");
    EXPECT_EQ(back[LCompetence], "202405");
    EXPECT_EQ(back[LNhiProfessional], "ABC");
    EXPECT_TRUE(back[LCbo].isEmpty());
    EXPECT_TRUE(back[LEthnicity].isEmpty());
}

TEST(TransmissionLayout, HeaderRoundTrip) {
    HeaderValues h;
    h[HCompetence] = "202405";
    h[HRecordCount] = "1";
    h[HBulletinCount] = "0";
    h[HControlField] = "1111";
    h[HName] = "PREFEITURA";
    h[HAcronym] = "SMS";
    h[HCgc] = "12345678901";
    h[HDestination] = "SECRETARIA";
    h[HManagerType] = "M";
    h[HVersion] = "01.27";
    QByteArray out;
    appendHeader(out, h);
    ASSERT_EQ(out.size(), kHeaderLength + 2);
    EXPECT_TRUE(out.startsWith("#ZEM#202405000001000000"
                               "1111PREFEITURA"));
    const HeaderValues back = readHeader(QByteArrayView(out).first(kHeaderLength));
    EXPECT_EQ(back[HMarker], kHeaderMarker);
    EXPECT_EQ(back[HCompetence], "202405");
    EXPECT_EQ(back[HCgc], "12345678901000");
    EXPECT_EQ(back[HLetterD], "D");
    EXPECT_EQ(back[HVersion], "01.27");
}

TEST(TransmissionLayout, QuantityField) {
    qint64 v = -1;
    EXPECT_TRUE(quantityValue("000002", &v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(quantityValue("00001A", &v));
    EXPECT_FALSE(quantityValue("", &v));
}

TEST(TransmissionLayout, KindLettersAndNames) {
    EXPECT_EQ(bulletinKindLetter("ZEI"), 'I');
    EXPECT_EQ(bulletinKindLetter("ZEM"), 'C');
    EXPECT_EQ(bulletinKindLetter("XYZ"), 'C');
    EXPECT_EQ(originOfKindLetter("C"), "ZEM");
    EXPECT_EQ(originOfKindLetter("I"), "ZEI");
    EXPECT_EQ(originOfKindLetter("X"), "ZEI");
    EXPECT_EQ(transmissionFileName(QStringLiteral("ABC"), QStringLiteral("MAI")),
              QStringLiteral("PAABC---.MAI"));
    EXPECT_EQ(paddedStem(QStringLiteral(" AB ")), QStringLiteral("AB----"));
    EXPECT_EQ(paddedStem(QStringLiteral("ABCDEFG")), QStringLiteral("ABCDEF"));
}
