#include "foundation/LatestFileWriter.h"

#include <atomic>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

TEST(LatestFileWriterTest, TheNewestContentsOfEachFileAreWritten)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("folder/a.plist"));
    const QString b = dir.filePath(QStringLiteral("b.plist"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    LatestFileWriter writer;
    std::atomic<int> answered{0}, written{0};
    for (int i = 0; i < 200; ++i) {
        // Every caller hears of the write that took its contents or newer ones.
        writer.writeLater(a, QByteArray::number(i), [&](bool ok) { ++answered, written += ok; });
        writer.writeLater(b, QByteArray("b") + QByteArray::number(i));
    }
    writer.flush();
    EXPECT_EQ(contentsOf(a), QByteArray("199"));
    EXPECT_EQ(contentsOf(b), QByteArray("b199"));
    EXPECT_EQ(answered.load(), 200);
    EXPECT_EQ(written.load(), 200);
    // Only the file itself: nothing is left beside it.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("folder"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.plist")});
}

TEST(LatestFileWriterTest, AWriteAtOnceIsNeverReplacedByOlderQueuedContents)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.plist"));
    LatestFileWriter writer;
    for (int round = 0; round < 50; ++round) {
        // Something else in the queue first, so the older contents often still wait when the newer come.
        writer.writeLater(dir.filePath(QStringLiteral("other.plist")), QByteArray(64 * 1024, 'x'));
        writer.writeLater(path, QByteArray("older"));
        ASSERT_TRUE(writer.writeNow(path, QByteArray("newer") + QByteArray::number(round)));
        writer.flush();
        ASSERT_EQ(contentsOf(path), QByteArray("newer") + QByteArray::number(round)) << "round " << round;
    }
}

TEST(LatestFileWriterTest, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly));
    const QString path = blocker + QStringLiteral("/under a file.plist");
    LatestFileWriter writer;
    QString why;
    EXPECT_FALSE(writer.writeNow(path, "x", &why));
    EXPECT_FALSE(why.isEmpty());
    std::atomic<int> failed{0};
    writer.writeLater(path, "x", [&](bool ok) { failed += !ok; }); // logged, and the writer goes on
    // A folder removed before its file was written is not made again.
    const QString removed = dir.filePath(QStringLiteral("removed/data.plist"));
    writer.writeLater(removed, "z", [&](bool ok) { failed += !ok; });
    writer.writeLater(dir.filePath(QStringLiteral("next.plist")), "y");
    writer.flush();
    EXPECT_EQ(contentsOf(dir.filePath(QStringLiteral("next.plist"))), QByteArray("y"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("removed"))));
    EXPECT_EQ(failed.load(), 2);
}

} // namespace
