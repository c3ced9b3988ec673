/*
 * Exercises StagedFile's call order: open, write (with writeAt patching earlier bytes), finish,
 * then publish. Until publish, the final path keeps its old contents, and a file dropped without
 * publishing leaves no other file in the folder. A published file gets the mode of any new file.
 * Failures raise FileError carrying the full path, both when opening in a missing folder and when
 * publishing onto a directory.
 */
#include "export/staged_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using zem::FileError;
using zem::StagedFile;

namespace {

// Returns "<missing>" when the file cannot be opened, so a missing file fails any content
// comparison.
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
        // Overwrites the four dots after "HEADER" in place, so the published text reads
        // "HEADER1234body".
        f.writeAt(6, "1234");
        f.finish();
        EXPECT_EQ(contents(path), "old");
        f.publish();
    }
    EXPECT_EQ(contents(path), "HEADER1234body\r\n");
    // Only the final file remains: the staging copy is gone after publish.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left
    // The file gets the permissions of any new file, not the temporary's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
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
    // Leaving scope without publish keeps "old" at the final path.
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
    // The directory does not count among the files, so zero means the failed publish left no
    // staged file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}
