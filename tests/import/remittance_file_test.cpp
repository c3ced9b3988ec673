#include "import/remittance_file.h"
#include "remittance_writer.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zem;

TEST(RemittanceFile, ReadsRecordsWithoutTheirLineEndsAndCountsThemFirst) {
    struct Case {
        QByteArray bytes;
        QList<QByteArray> records;
    } cases[] = {
        {"H\r\nA\r\nB\r\n", {"H", "A", "B"}},
        {"H\r\nA\r\nB", {"H", "A", "B"}}, // last record without its line end
        {"H\nA  \n", {"H", "A  "}},       // trailing blanks are part of the record
        {"H\r\n\r\nA\r\n", {"H", "", "A"}},
        {"", {}},
    };
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/R.TXT");
    for (const Case &c : cases) {
        test::writeFile(path, c.bytes);
        RemittanceFile file(path);
        ASSERT_TRUE(file.open());
        EXPECT_EQ(file.lineCount(), c.records.size()) << c.bytes.constData();
        QList<QByteArray> got;
        QByteArray record;
        while (file.next(&record))
            got << record;
        EXPECT_EQ(got, c.records) << c.bytes.constData();
        EXPECT_FALSE(file.failed());
    }
    EXPECT_FALSE(RemittanceFile(dir.path() + QStringLiteral("/missing")).open());
}
