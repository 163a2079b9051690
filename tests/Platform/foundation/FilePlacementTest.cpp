// Write beside, move into place: the replace and keep policies, and a failed write that leaves nothing behind.
#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/FilePlacement.h"

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(FilePlacementTest, MovesReplaceOrKeepTheFileInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString partial = dir.filePath(QStringLiteral(".out.part"));
    const QString out = dir.filePath(QStringLiteral("out.mp4"));

    // Keep: never over a file, and the written file stays where it was.
    put(partial, "new");
    put(out, "old");
    errno = 0;
    EXPECT_FALSE(FilePlacement::moveIntoPlace(partial, out, FilePlacement::Existing::Keep));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(out), "old");
    EXPECT_EQ(contents(partial), "new");

    // Replace: the old file goes in the same step.
    EXPECT_TRUE(FilePlacement::moveIntoPlace(partial, out, FilePlacement::Existing::Replace));
    EXPECT_EQ(contents(out), "new");
    EXPECT_FALSE(QFile::exists(partial));

    // Keep onto a free name moves it.
    put(partial, "third");
    const QString free = dir.filePath(QStringLiteral("out 2.mp4"));
    EXPECT_TRUE(FilePlacement::moveIntoPlace(partial, free, FilePlacement::Existing::Keep));
    EXPECT_EQ(contents(free), "third");
    EXPECT_FALSE(QFile::exists(partial));
}

TEST(FilePlacementTest, AFailedWriteLeavesTheOldFileAndNothingBeside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("presets.plist"));
    put(path, "old");
    QString why;
    EXPECT_FALSE(FilePlacement::writeBesideAndReplace(path, [](QIODevice& f) { return f.write("half") > 0 && false; }, &why));
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("presets.plist")});

    EXPECT_TRUE(FilePlacement::writeBesideAndReplace(path, [](QIODevice& f) { return f.write("whole") == 5; }, &why));
    EXPECT_EQ(contents(path), "whole");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("presets.plist")});

    // A folder that cannot be written: an error with a reason, no file.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.plist"));
    EXPECT_FALSE(FilePlacement::writeBesideAndReplace(missing, [](QIODevice& f) { return f.write("x") == 1; }, &why));
    EXPECT_FALSE(why.isEmpty());
}

} // namespace
