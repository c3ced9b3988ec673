#include "import/remittance_file.h"
#include "remittance_writer.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;

TEST(RemittanceFile, ReadsRecordsWithoutTheirLineEndsAndCountsThemFirst) {
    // The reader takes its file in chunks of this size.
    const QByteArray chunkMinusOne(64 * 1024 - 1, 'X');
    struct Case {
        QByteArray bytes;
        QList<QByteArray> records;
    } cases[] = {
        {"H\r\nA\r\nB\r\n", {"H", "A", "B"}}, // CR LF
        {"H\nA\nB\n", {"H", "A", "B"}},       // LF alone
        {"H\rA\rB\r", {"H", "A", "B"}},       // CR alone
        {"H\r\nA\nB\r", {"H", "A", "B"}},     // mixed
        {"H\r\nA\r\nB", {"H", "A", "B"}},     // last record without its line end
        {"H\rA\rB", {"H", "A", "B"}},
        {"H\nA  \n", {"H", "A  "}}, // trailing blanks are part of the record
        {"H\r\n\r\nA\r\n", {"H", "", "A"}},
        {"H\r\rA\n\n", {"H", "", "A", ""}},
        {"\r", {""}},
        {"", {}},
        {chunkMinusOne + "\r\nB\r\n", {chunkMinusOne, "B"}}, // CR LF split between chunks
        {chunkMinusOne + "\rB", {chunkMinusOne, "B"}},
        {chunkMinusOne + "\r", {chunkMinusOne}},
    };
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/R.TXT");
    for (const Case &c : cases) {
        test::writeFile(path, c.bytes);
        RemittanceFile file(path);
        ASSERT_TRUE(file.open());
        EXPECT_EQ(file.lineCount(), c.records.size()) << c.bytes.left(20).constData();
        QList<QByteArray> got;
        QByteArray record;
        while (file.next(&record))
            got << record;
        EXPECT_EQ(got, c.records) << c.bytes.left(20).constData();
        EXPECT_FALSE(file.failed());
    }
    EXPECT_FALSE(RemittanceFile(dir.path() + QStringLiteral("/missing")).open());
}
