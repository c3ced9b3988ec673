#include "platform/files/staged_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using zem::FileError;
using zem::StagedFile;

namespace {

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(StagedFile, FinalNameChangesOnlyOnPublish) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PAAB----.MAI"));
    writeFile(path, "old");
    {
        StagedFile f(path);
        f.open();
        f.write("HEADER....body\r\n");
        f.writeAt(6, "1234");
        f.finish();
        EXPECT_EQ(contents(path), "old");
        f.publish();
    }
    EXPECT_EQ(contents(path), "HEADER1234body\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left
    // The file holds patient data: its owner alone reads and writes it,
    // whatever the umask.
    const mode_t mask = ::umask(0);
    struct stat st {};
    const int statResult = ::stat(QFile::encodeName(path).constData(), &st);
    ::umask(mask);
    ASSERT_EQ(statResult, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Another user who can write to the folder swaps the temporary name for a
// link to a file of theirs while the file is written: the bytes still go
// to the file that was created, and the other file is left alone.
TEST(StagedFile, WritesThroughTheFileItCreatedNotItsName) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PAAB----.MAI"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    writeFile(victim, "untouched");
    StagedFile f(path);
    f.open();
    f.write("HEAD");
    const QStringList temps = QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files);
    ASSERT_EQ(temps.size(), 1);
    const QString temp = dir.filePath(temps.first());
    ASSERT_TRUE(QFile::remove(temp));
    ASSERT_TRUE(QFile::link(victim, temp));
    f.write("body");
    f.replaceHead(4, "LONGER HEAD"); // the copy is read back through the descriptor too
    f.finish();
    f.publish();
    EXPECT_EQ(contents(victim), "untouched");
    EXPECT_EQ(contents(path), "LONGER HEADbody");
}

TEST(StagedFile, UnpublishedFileLeavesNothingBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RELEXP.PRN"));
    writeFile(path, "old");
    {
        StagedFile f(path);
        f.open();
        f.write("new");
        f.finish();
    }
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(StagedFile, FailureNamesTheFile) {
    QTemporaryDir dir;
    const QString missingFolder = dir.filePath(QStringLiteral("nao/existe/PAAB----.MAI"));
    StagedFile f(missingFolder);
    try {
        f.open();
        FAIL() << "opened a file in a missing folder";
    } catch (const FileError &e) {
        EXPECT_EQ(e.path(), missingFolder);
        EXPECT_TRUE(e.text().contains(QStringLiteral("PAAB----.MAI")));
    }
}

TEST(StagedFile, PublishOverAFolderFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RELEXP.PRN"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("RELEXP.PRN")));
    StagedFile f(path);
    f.open();
    f.write("x");
    f.finish();
    EXPECT_THROW(f.publish(), FileError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}
