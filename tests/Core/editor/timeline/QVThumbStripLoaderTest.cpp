#include "Core/editor/timeline/QVThumbStripLoader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "Core/editor/timeline/QVThumbDiskIndex.h"
#include "Core/editor/timeline/QVThumbStripCache.h"
#include "Core/editor/timeline/QVThumbStripRules.h"
#include "QVTestSupport.h"
#include "decode/QVImageCache.h"
#include "model/QVSourceInfo.h"
#include "model/QVTimeMarker.h"
#include "model/QVVideoSource.h"

namespace {

std::shared_ptr<QVVideoSource> clipOf(const QString& path, double duration) {
    auto clip = QVSource::create<QVVideoSource>();
    clip->setFilePath(path);
    clip->setDuration(duration);
    clip->setOriginalSize(QSizeF(320, 240));
    clip->info()->setOriginalDuration(float(duration));
    return clip;
}

class QVThumbStripLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(QVImageCache::imagePathWithAppendName(QStringLiteral("/Thumbs"))).removeRecursively();
        QVThumbDiskIndex::reset();
        QVTimeMarker::shareTimeMarker().removeMarkWithKey(QString::fromLatin1(QVThumbStripLoader::kFetchMark));
    }
};

// Pictures arrive on the reader's thread, go to disk on the global queue and fill on the main queue; a second
// loader of the file finds them all on disk and asks for nothing.
TEST_F(QVThumbStripLoaderTest, MakesWritesAndReusesThumbnails) {
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    const QStringList times = {"0.0", "1.5", "3.0"};
    int fills = 0;
    {
        QVThumbStripLoader loader;
        loader.fillSlots = [&] { ++fills; };
        loader.setSource(clipOf(path, 4), QSizeF(40, 30));
        ASSERT_TRUE(loader.sourceReader());
        loader.fetchImageDataWithTimes(times);
        EXPECT_TRUE(loader.cache()->isProgress.load());
        const QString folder =
            QVImageCache::imagePathWithAppendName(QStringLiteral("/Thumbs/") + loader.fileMD5String());
        ASSERT_TRUE(QVTest::waitUntil(
            [&] {
                for (const QString& t : times)
                    if (!QFileInfo::exists(folder + "/" + t + ".jpg")) return false;
                return !loader.cache()->isProgress.load() && fills >= 4;
            },
            30000));
        const QImage first = loader.fetchImageWithTime(1.5);
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.size(), QSize(60, 45));  // 1.5 times the slot
    }
    const int walks = QVThumbDiskIndex::walkCount();
    QVThumbStripLoader second;
    second.setSource(clipOf(path, 4), QSizeF(40, 30));
    second.fetchImageDataWithTimes(times);
    EXPECT_FALSE(second.cache()->isProgress.load());
    EXPECT_FALSE(second.fetchImageWithTime(3.0).isNull());
    EXPECT_EQ(QVThumbDiskIndex::walkCount(), walks);
}

// A loader that goes while its pictures are still being made: the arrivals find nothing and fill nothing.
TEST_F(QVThumbStripLoaderTest, ALoaderGoneMidRequestFillsNothing) {
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    int fills = 0;
    auto loader = std::make_unique<QVThumbStripLoader>();
    loader->fillSlots = [&] { ++fills; };
    loader->setSource(clipOf(path, 4), QSizeF(40, 30));
    loader->fetchImageDataWithTimes({"0.5", "2.5"});
    loader.reset();
    QVTest::pumpFor(300);
    EXPECT_EQ(fills, 0);
}

}  // namespace
