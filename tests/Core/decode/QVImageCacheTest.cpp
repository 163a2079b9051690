/*
 * Exercises an image cache that keeps its files in one folder under the temporary directory.
 * Images go in either under a relative name chosen by the caller or, when loaded by path, under a
 * hash of the path text; the asynchronous loader answers from the same store. The folder is shared
 * by all tests, so the fixture empties it around each one.
 */
#include "decode/QVImageCache.h"

#include <atomic>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "QVTestSupport.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "model/QVStringExtensions.h"

namespace {

// A single flat colour survives lossy JPEG with little change, which lets a test compare one pixel
// within a small tolerance.
QImage testImage(int w = 48, int h = 32)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    return image;
}

// Clearing beforehand as well covers files left by a run that ended before its TearDown.
class QVImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { QVImageCache::clearCache(); }
    void TearDown() override { QVImageCache::clearCache(); }
};

} // namespace

TEST_F(QVImageCacheTest, StoresAndReadsImagesUnderNamesWithFolders)
{
    // Asking for the folder also creates it: SetUp has just removed it, and the check below finds
    // it there.
    const QString root = QVImageCache::tempDirectory();
    EXPECT_EQ(root, QDir(Paths::temporaryFolder()).filePath(QStringLiteral("Cache Sources")));
    EXPECT_TRUE(QFileInfo(root).isDir());
    // The name begins with a slash, so root + name is the full path on disk.
    const QString name = QStringLiteral("/Thumbs/%1/%2.jpg").arg(QVStringExtensions::md5String(QStringLiteral("clip")),
                                                                 QStringLiteral("12.5"));
    EXPECT_TRUE(QVImageCache::imageWithAppendName(name).isNull());
    ASSERT_TRUE(QVImageCache::writeImage(testImage(), name));
    EXPECT_TRUE(QFileInfo(root + name).isFile()) << "the two sub-folders were made";
    const QImage back = QVImageCache::imageWithAppendName(name);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(48, 32));
    EXPECT_NEAR(qRed(back.pixel(10, 10)), 200, 8) << "written as JPEG";
    EXPECT_GT(QVImageCache::cacheFileSize(), 0u);
    // One image was stored, so the total equals the size of that single file.
    EXPECT_EQ(QVImageCache::cacheFileSize(), static_cast<uint64_t>(QFileInfo(root + name).size()));

    QVImageCache::clearCache();
    // Uses the saved string, because calling tempDirectory() again would bring the folder back.
    EXPECT_FALSE(QFileInfo(root).exists());
    EXPECT_EQ(QVImageCache::cacheFileSize(), 0u);
}

TEST_F(QVImageCacheTest, WritesThatCannotSucceedReportFailure)
{
    const QString root = QVImageCache::tempDirectory();
    // A file where a folder must go.
    QFile blocker(root + QStringLiteral("/Thumbs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString outside = QFileInfo(root).absolutePath() + QStringLiteral("/escaped.jpg");
    // In order: a null image, an empty name, a climb out of the root, the same climb hidden behind
    // a folder (Thumbs and the first .. cancel, the second leaves the root), a folder needed where
    // the blocker file stands, and the root itself as target.
    struct Case {
        QImage image;
        QString name;
    } cases[] = {
        {QImage(), QStringLiteral("a.jpg")},
        {testImage(), QString()},
        {testImage(), QStringLiteral("../escaped.jpg")},
        {testImage(), QStringLiteral("/Thumbs/../../escaped.jpg")},
        {testImage(), QStringLiteral("/Thumbs/x/y.jpg")},
        {testImage(), QStringLiteral(".")},
    };
    for (const Case& c : cases) EXPECT_FALSE(QVImageCache::writeImage(c.image, c.name)) << c.name.toStdString();
    // A false result alone would not show that nothing was written outside the root.
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_TRUE(QVImageCache::imagePathWithAppendName(QStringLiteral("../../etc/passwd")).isEmpty());
    // Dots that stay inside the root are resolved, not refused: a/.. cancels out and leaves b.jpg.
    EXPECT_EQ(QVImageCache::imagePathWithAppendName(QStringLiteral("a/../b.jpg")), root + QStringLiteral("/b.jpg"));
}

TEST_F(QVImageCacheTest, ImagesByPathAreCachedUnderTheHashOfTheText)
{
    QV_REQUIRE_FIXTURE(picture, "picture.png");
    // Works on a copy, because the source file is deleted further down.
    const QString copy = QVTest::makeTempDir() + QStringLiteral("/p.png");
    ASSERT_TRUE(QFile::copy(picture, copy));
    // The plain path and its file URL name one file but are two texts, so each gets its own cache
    // entry.
    for (const QString& text : {copy, QUrl::fromLocalFile(copy).toString()}) {
        const QImage image = QVImageCache::imageWithPath(text);
        ASSERT_FALSE(image.isNull()) << text.toStdString();
        EXPECT_EQ(image.size(), QSize(320, 240));
        EXPECT_TRUE(QFileInfo(QVImageCache::tempDirectory() + QLatin1Char('/') + QVImageCache::cacheNameForPath(text))
                        .isFile());
    }
    EXPECT_EQ(QVImageCache::cacheNameForPath(copy), QVStringExtensions::md5String(copy));
    // Only hashed names in the folder: nothing named after the text.
    for (const QString& entry : QDir(QVImageCache::tempDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        EXPECT_EQ(entry.size(), 32) << entry.toStdString();

    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_FALSE(QVImageCache::imageWithPath(copy).isNull()) << "served from the cache";
    EXPECT_TRUE(QVImageCache::imageWithPath(QStringLiteral("http://127.0.0.1:9/p.png")).isNull()) << "not fetched";
    EXPECT_TRUE(QVImageCache::imageWithPath(QVTest::makeTempDir() + QStringLiteral("/none.png")).isNull());
}

TEST_F(QVImageCacheTest, LoadsAsynchronouslyOnlyWhenThereIsAnImage)
{
    QV_REQUIRE_FIXTURE(picture, "picture.png");
    // Plain variables are enough, since the callback runs on the main thread, as checked below.
    int calls = 0;
    bool onMain = false;
    QVImageCache::loadImageWithPath(picture, [&](const QImage& image) {
        ++calls;
        onMain = DispatchQueue::isMainThread();
        EXPECT_EQ(image.size(), QSize(320, 240));
    });
    EXPECT_EQ(calls, 0) << "not cached yet: read on the global queue";
    ASSERT_TRUE(QVTest::waitUntil([&] { return calls == 1; }));
    EXPECT_TRUE(onMain);

    int cachedCalls = 0;
    // With a cached image the callback runs before the call returns, so callers must be ready for
    // both orders.
    QVImageCache::loadImageWithPath(picture, [&](const QImage&) { ++cachedCalls; });
    EXPECT_EQ(cachedCalls, 1) << "a cached image is handed over at once";

    int badCalls = 0;
    QVImageCache::loadImageWithPath(QStringLiteral("https://127.0.0.1:9/none.png"), [&](const QImage&) { ++badCalls; });
    QVImageCache::loadImageWithPath(QVTest::makeTempDir() + QStringLiteral("/none.png"), [&](const QImage&) { ++badCalls; });
    // Leaves time for a late callback. A failed load is silent: the caller is never told, so it
    // can't wait for an answer.
    QVTest::pumpFor(300);
    EXPECT_EQ(badCalls, 0);
}
