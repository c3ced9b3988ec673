/*
 * Exercises zem::DbfTable, a reader of DBF table files, against files the DbfWriter fixture writes
 * into a per-test temporary folder. Each test writes a file with chosen header bytes, fields and
 * records, then drives the table in its required order: Abre opens the file and parses the header,
 * Le_Registro loads one record by 1-based number, Le_Campo returns the raw bytes of a 1-based
 * field of that record, and Fecha closes. Failures surface as DbfError exceptions whose text is
 * compared, and damaged files or calls made out of order must give those errors rather than a read
 * past the file.
 */
#include "fixtures/dbf_writer.h"
#include "reference/dbf_reader.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using zem::DbfError;
using zem::DbfTable;
using zem::test::DbfField;
using zem::test::DbfWriter;

namespace {

class DbfReader : public ::testing::Test {
  protected:
    // Files live in the fixture's QTemporaryDir, which is deleted with the fixture, so names such
    // as D.DBF can repeat across tests.
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // Two fields, one character and one numeric, and n records "Rnnnn".
    QString writeSimple(const QString &name, int n, DbfWriter::Options o = {}) {
        const QString p = path(name);
        // Record length is 14, the deletion flag byte plus 8 and 5; the header is 97 bytes, 32
        // plus one 32-byte descriptor per field plus a terminator. DamagedFilesGiveClearErrors
        // relies on the same figures.
        DbfWriter w(p, {{"NOME", 'C', 8}, {"VALOR", 'N', 5, 2}}, o);
        // Record i holds "R<i>" and the number i, both written as text.
        for (int i = 1; i <= n; ++i)
            w.add({QByteArray("R") + QByteArray::number(i), QByteArray::number(i)});
        return p;
    }

    // Returns the text of the DbfError that f throws, or "<no error>" when f returns normally, so
    // an expected error can be compared as a plain string; exceptions of any other type pass
    // through.
    static QString errorOf(const std::function<void()> &f) {
        try {
            f();
        } catch (const DbfError &e) {
            return e.text();
        }
        return QStringLiteral("<no error>");
    }

    QTemporaryDir dir;
};

TEST_F(DbfReader, HeaderAndFieldListFollowTheLayout) {
    DbfWriter::Options o;
    // Year byte 124 must read as 2024: bytes above 50 add 1900, as YearByteDecidesTheCentury
    // shows.
    o.year = 124;
    o.month = 3;
    o.day = 9;
    o.language = 0x57;
    const QString p = path(QStringLiteral("H.DBF"));
    {
        // The writer exists only inside these braces, so it is gone before Abre reads the file.
        DbfWriter w(p, {{"PA_ID", 'C', 9}, {"PA_TOTAL", 'N', 12, 2}, {"PA_DT", 'D', 8}}, o);
        w.add({"030101001", "1234", "20240309"});
    }
    DbfTable t;
    t.Abre(p);
    EXPECT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.lastUpdate(), QStringLiteral("20240309"));
    // 32 file-header bytes, one 32-byte descriptor per field and one terminator byte: 129.
    EXPECT_EQ(t.headerLength(), 32 + 3 * 32 + 1);
    // The flag byte then the three widths: 1 + 9 + 12 + 8 = 30. Offsets count from the flag, so
    // PA_ID starts at 1, PA_TOTAL at 1 + 9 = 10 and PA_DT at 10 + 12 = 22.
    EXPECT_EQ(t.recordLength(), 1 + 9 + 12 + 8);
    EXPECT_EQ(t.languageByte(), 0x57);
    EXPECT_FALSE(t.memo());
    ASSERT_EQ(t.fields().size(), 3u);
    struct Expect {
        const char *name;
        char type;
        int length, decimals, offset;
    } expect[] = {{"PA_ID", 'C', 9, 0, 1}, {"PA_TOTAL", 'N', 12, 2, 10}, {"PA_DT", 'D', 8, 0, 22}};
    for (size_t i = 0; i < 3; ++i) {
        const auto &c = t.fields()[i];
        EXPECT_EQ(c.name, QByteArray(expect[i].name));
        EXPECT_EQ(c.type, expect[i].type);
        EXPECT_EQ(c.length, expect[i].length);
        EXPECT_EQ(c.decimals, expect[i].decimals);
        EXPECT_EQ(c.offset, expect[i].offset);
    }
    // Record and field numbers both start at 1.
    t.Le_Registro(1);
    // Raw bytes: character fields keep trailing blanks, numbers leading ones.
    EXPECT_EQ(t.Le_Campo(1), QByteArray("030101001"));
    // PA_TOTAL is 12 wide, so "1234" arrives right-aligned behind eight blanks.
    EXPECT_EQ(t.Le_Campo(2), QByteArray("        1234"));
    EXPECT_EQ(t.Le_Campo(3), QByteArray("20240309"));
    t.Fecha();
    EXPECT_FALSE(t.isOpen());
}

TEST_F(DbfReader, YearByteDecidesTheCentury) {
    // Bytes of 50 or less fall in the 2000s and bytes from 51 up in the 1900s: 50 gives 2050, 51
    // gives 1951, 0 gives 2000 and 99 gives 1999.
    struct Case {
        quint8 year, month, day;
        const char *date;
    } cases[] = {{50, 1, 2, "20500102"},
                 {51, 12, 31, "19511231"},
                 {0, 7, 1, "20000701"},
                 {99, 10, 5, "19991005"}};
    for (const Case &c : cases) {
        DbfWriter::Options o;
        o.year = c.year;
        o.month = c.month;
        o.day = c.day;
        // Each pass rewrites the same file name; the table is closed at the end of the pass,
        // before the next write.
        const QString p = writeSimple(QStringLiteral("D.DBF"), 1, o);
        DbfTable t;
        t.Abre(p);
        EXPECT_EQ(t.lastUpdate(), QString::fromLatin1(c.date)) << int(c.year);
        t.Fecha();
    }
}

TEST_F(DbfReader, MemoMarkAndVersion30HeaderRule) {
    DbfWriter::Options memo;
    // Version byte 0x83 must set memo() and 0x30 must not. The longer 0x30 header must still be
    // skipped so that fields and records read correctly.
    memo.version = 0x83;
    const QString pm = writeSimple(QStringLiteral("M.DBF"), 2, memo);
    DbfWriter::Options v30;
    v30.version = 0x30; // 263 more header bytes after the descriptors
    const QString pv = writeSimple(QStringLiteral("V.DBF"), 2, v30);

    DbfTable t;
    t.Abre(pm);
    EXPECT_TRUE(t.memo());
    t.Fecha();
    t.Abre(pv);
    EXPECT_FALSE(t.memo());
    ASSERT_EQ(t.fields().size(), 2u);
    t.Le_Registro(2);
    // NOME is 8 wide, so "R2" comes back with six trailing blanks; the field is found by name
    // rather than assumed to be 1.
    EXPECT_EQ(t.Le_Campo(t.Indice_Campo(QStringLiteral("NOME"))), QByteArray("R2      "));
    t.Fecha();
}

TEST_F(DbfReader, ReadsEveryRecordAcrossBlocksInAnyOrder) {
    // Record length 14: 571 records per 8001-byte block; 1500 records leave
    // the third block incomplete.
    const int n = 1500;
    const QString p = writeSimple(QStringLiteral("B.DBF"), n);
    DbfTable t;
    t.Abre(p);
    ASSERT_EQ(t.recordCount(), quint32(n));
    const int nameField = t.Indice_Campo(QStringLiteral("NOME"));
    const int valueField = t.Indice_Campo(QStringLiteral("VALOR"));
    // The first pass reads in order, crossing both block boundaries and checking every record's
    // name and value.
    for (int i = 1; i <= n; ++i) {
        t.Le_Registro(i);
        ASSERT_EQ(t.Le_Campo(nameField).trimmed(), QByteArray("R") + QByteArray::number(i));
        ASSERT_EQ(t.Le_Campo(valueField).trimmed().toInt(), i);
    }
    // The second pass jumps backwards and forwards: 571 and 572 are the last and first records of
    // blocks one and two, 1142 and 1143 those of blocks two and three, and n and n - 1 sit in the
    // incomplete last block.
    for (int i : {n, 1, 572, 571, 1143, 1142, n - 1}) {
        t.Le_Registro(i);
        EXPECT_EQ(t.Le_Campo(nameField).trimmed(), QByteArray("R") + QByteArray::number(i));
    }
    t.Fecha();
}

TEST_F(DbfReader, DeletedRecordIsReturnedLikeAnyOther) {
    const QString p = path(QStringLiteral("X.DBF"));
    {
        DbfWriter w(p, {{"COD", 'C', 3}});
        w.add({"AAA"});
        // The true argument marks BBB deleted; recordCount still counts it and Le_Registro still
        // loads it.
        w.add({"BBB"}, true);
        w.add({"CCC"});
    }
    DbfTable t;
    t.Abre(p);
    EXPECT_EQ(t.recordCount(), 3u);
    t.Le_Registro(2);
    EXPECT_EQ(t.Le_Campo(1), QByteArray("BBB"));
    t.Fecha();
}

TEST_F(DbfReader, FieldLookupIgnoresCaseOfTheRequestAndLastNameWins) {
    const QString p = path(QStringLiteral("F.DBF"));
    {
        DbfWriter w(p, {{"COD", 'C', 2}, {"DESCR", 'C', 4}, {"COD", 'C', 3}});
        w.add({"12", "ABCD", "345"});
    }
    DbfTable t;
    t.Abre(p);
    // The request is matched against whole names without regard to case. "descr" finds DESCR,
    // while "DESC", a prefix of it, finds nothing and gives 0.
    EXPECT_EQ(t.Indice_Campo(QStringLiteral("descr")), 2);
    // COD is declared twice, and lookup answers 3, the later one, so record 1 reads "345" rather
    // than "12".
    EXPECT_EQ(t.Indice_Campo(QStringLiteral("COD")), 3);
    EXPECT_EQ(t.Indice_Campo(QStringLiteral("NADA")), 0);
    EXPECT_EQ(t.Indice_Campo(QStringLiteral("DESC")), 0);
    t.Le_Registro(1);
    EXPECT_EQ(t.Le_Campo(t.Indice_Campo(QStringLiteral("cod"))), QByteArray("345"));
    EXPECT_EQ(t.Le_Campo(0), QByteArray()); // a field the file lacks reads as blank
    t.Fecha();
}

TEST_F(DbfReader, EmptyTableOpensAndRefusesRecordOne) {
    const QString p = writeSimple(QStringLiteral("E.DBF"), 0);
    DbfTable t;
    t.Abre(p);
    EXPECT_EQ(t.recordCount(), 0u);
    // Valid record numbers run from 1 to recordCount, so with zero records both 1 and 0 are
    // refused. The message carries the full path and the number asked for.
    EXPECT_EQ(errorOf([&] { t.Le_Registro(1); }),
              QStringLiteral("Read:Arquivo ") + p +
                  QStringLiteral(" número de reg.inválido 1! O sistema será encerrado!"));
    EXPECT_EQ(errorOf([&] { t.Le_Registro(0); }),
              QStringLiteral("Read:Arquivo ") + p +
                  QStringLiteral(" número de reg.inválido 0! O sistema será encerrado!"));
    t.Fecha(); // the table stays usable after a refused read
}

TEST_F(DbfReader, WrongOrderOfCallsIsAnError) {
    const QString p = writeSimple(QStringLiteral("W.DBF"), 1);
    DbfTable t;
    t.Abre(p);
    t.Fecha();
    // After Fecha, reading and closing again both throw. Each message still names the file, so the
    // table keeps its path after closing, and the prefix tells which call failed.
    EXPECT_EQ(errorOf([&] { t.Le_Registro(1); }),
              QStringLiteral("Read:Arquivo ") + p +
                  QStringLiteral(" não Aberto! O sistema será encerrado!"));
    EXPECT_EQ(errorOf([&] { t.Fecha(); }),
              QStringLiteral("CLOSE:Arquivo ") + p +
                  QStringLiteral(" não aberto! O sistema será encerrado!"));
}

TEST_F(DbfReader, LongPathIsOpenedWholeAndShownWhole) {
    QString folder = dir.path();
    // Each pass adds 12 characters, so the folder grows past 80 characters and the file path past
    // the 64 checked below.
    while (folder.size() < 80)
        folder += QStringLiteral("/pasta_longa");
    QDir().mkpath(folder);
    const QString p = folder + QStringLiteral("/S_PA.DBF");
    ASSERT_GT(p.size(), 64);
    {
        DbfWriter w(p, {{"COD", 'C', 3}});
        w.add({"XYZ"});
    }
    // A file named by the first 64 characters must not be what gets opened.
    DbfTable t;
    t.Abre(p);
    t.Le_Registro(1);
    EXPECT_EQ(t.Le_Campo(1), QByteArray("XYZ"));
    t.Fecha();

    const QString missing = folder + QStringLiteral("/S_CID.DBF");
    // A missing file throws with the full path and leaves the table closed.
    EXPECT_EQ(errorOf([&] { t.Abre(missing); }),
              QStringLiteral("OPEN:Arquivo ") + missing +
                  QStringLiteral(" não encontrado! O sistema será encerrado!"));
    EXPECT_FALSE(t.isOpen());
}

TEST_F(DbfReader, UnreadableFileIsRefused) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const QString p = writeSimple(QStringLiteral("R.DBF"), 1);
    // Only the owner write bit remains, so opening the file for reading is denied.
    QFile::setPermissions(p, QFileDevice::WriteOwner);
    DbfTable t;
    EXPECT_EQ(
        errorOf([&] { t.Abre(p); }),
        QStringLiteral("OPEN:Arquivo ") + p +
            QStringLiteral(" com acesso negado! (somente leitura?), O sistema será encerrado!"));
}

// Files shorter than their header says, or with a layout no record can
// satisfy: a clear error and never a read past the bytes there are.
TEST_F(DbfReader, DamagedFilesGiveClearErrors) {
    const QString good = writeSimple(QStringLiteral("G.DBF"), 10);
    // Sizes from the writeSimple layout: a 97-byte header and 14-byte records.
    const qint64 header = 32 + 2 * 32 + 1, record = 14;
    // A cut at 20 bytes lands inside the 32-byte file header and one at 50 inside the descriptors,
    // so Abre itself fails. Cutting at 97 + 5 * 14 + 3 keeps records 1 to 5 whole and three bytes
    // of record 6. Cutting at 97 keeps no record at all. In these last two cases Abre succeeds and
    // the first short record fails.
    struct Case {
        const char *what;
        qint64 keep;      // bytes kept of the good file
        int readRecord;   // 0: the error comes from Abre
        const char *text; // part of the message
    } cases[] = {
        {"header cut", 20, 0, "incompleto"},
        {"descriptors cut", 50, 0, "incompleto"},
        {"records cut", header + 5 * record + 3, 6, "incompleto: o registro 6"},
        {"no records at all", header, 1, "incompleto: o registro 1"},
    };
    for (const Case &c : cases) {
        const QString p = path(QStringLiteral("T.DBF"));
        // QFile::copy does not overwrite, so the previous pass's copy is removed first.
        QFile::remove(p);
        ASSERT_TRUE(QFile::copy(good, p));
        // Owner read and write are set so the copy can be resized and then opened.
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(QFile::resize(p, c.keep));
        DbfTable t;
        QString text;
        if (c.readRecord == 0) {
            text = errorOf([&] { t.Abre(p); });
            EXPECT_FALSE(t.isOpen()) << c.what;
        } else {
            t.Abre(p);
            for (int i = 1; i < c.readRecord; ++i)
                t.Le_Registro(i); // the records that are there still read
            text = errorOf([&] { t.Le_Registro(c.readRecord); });
            t.Fecha();
        }
        // The message must name the damaged file and contain the expected wording.
        EXPECT_TRUE(text.contains(p)) << c.what << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.text)))
            << c.what << ": " << text.toStdString();
    }
}

TEST_F(DbfReader, RecordLengthThatCannotHoldTheFieldsIsRefused) {
    // 0 and 5 are shorter than the 14 bytes the two fields need, and 9000 is far longer than the
    // whole file. Abre must refuse each with an invalid-structure message.
    for (quint16 length : {quint16(0), quint16(5), quint16(9000)}) {
        const QString p = writeSimple(QStringLiteral("L.DBF"), 2);
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(10);
        // Header offset 10 holds the record length as a 16-bit value, low byte first.
        const char bytes[2] = {char(length & 0xFF), char(length >> 8)};
        f.write(bytes, 2);
        f.close();
        DbfTable t;
        const QString text = errorOf([&] { t.Abre(p); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("OPEN:Arquivo ") + p)) << length;
        EXPECT_TRUE(text.contains(QStringLiteral("estrutura inválida"))) << length;
    }
}

} // namespace
