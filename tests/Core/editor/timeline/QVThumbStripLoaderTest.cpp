#include "Core/editor/timeline/QVThumbStripLoader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "Core/editor/timeline/QVThumbDiskIndex.h"
#include "Core/editor/timeline/QVThumbFileSource.h"
#include "Core/editor/timeline/QVThumbStripCache.h"
#include "Core/editor/timeline/QVThumbStripRules.h"
#include "QVTestSupport.h"
#include "decode/QVImageCache.h"
#include "model/QVSourceInfo.h"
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
        loader.fetchImageDataWithTimes(times);
        EXPECT_TRUE(loader.isBusy());
        EXPECT_TRUE(loader.cache()->isProgress.load());
        const QString folder =
            QVImageCache::imagePathWithAppendName(QStringLiteral("/Thumbs/") + loader.fileMD5String());
        ASSERT_TRUE(QVTest::waitUntil(
            [&] {
                // On disk and in the index (noted just after each write), where the second loader looks.
                for (const QString& t : times)
                    if (!QFileInfo::exists(folder + "/" + t + ".jpg") ||
                        !QVThumbDiskIndex::hasTime(QVThumbStripRules::folderKey(path), t))
                        return false;
                return !loader.isBusy() && fills >= 1;
            },
            30000));
        EXPECT_FALSE(loader.cache()->isProgress.load());
        const QImage first = loader.fetchImageWithTime(1.5);
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.size(), QSize(60, 45));  // 1.5 times the slot
    }
    const int walks = QVThumbDiskIndex::walkCount();
    QVThumbStripLoader second;
    second.setSource(clipOf(path, 4), QSizeF(40, 30));
    second.fetchImageDataWithTimes(times);
    EXPECT_FALSE(second.isBusy());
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

// Many clips of few files: the clips of one file share one cache and one reader, whatever their trims; all files
// together never hold more readers or jobs than the bounds, every clip gets its pictures, and once nothing is asked
// for the readers close.
TEST_F(QVThumbStripLoaderTest, ClipsShareTheirFilesReaderWithinTheBounds) {
    QStringList files;
    for (const char* name : {"pattern.mp4", "numbered.mp4", "numberedB.mp4", "solid_blue.mp4", "longgop.mp4"}) {
        QV_REQUIRE_FIXTURE(path, name);
        files << path;
    }
    std::vector<std::unique_ptr<QVThumbStripLoader>> loaders;
    int fills = 0;
    for (int i = 0; i < 60; ++i) {
        auto clip = clipOf(files.at(i % files.size()), 4);
        clip->setTrimLocation(0.5 * (i / files.size() % 4));
        clip->setDuration(2);
        auto loader = std::make_unique<QVThumbStripLoader>();
        loader->fillSlots = [&] { ++fills; };
        loader->setSource(clip, QSizeF(40, 30));
        loaders.push_back(std::move(loader));
    }
    for (size_t i = 0; i < loaders.size(); ++i) {
        EXPECT_EQ(loaders[i]->fileSource(), loaders[i % files.size()]->fileSource());
        EXPECT_EQ(loaders[i]->cache(), loaders[i % files.size()]->cache());
    }
    EXPECT_NE(loaders[0]->fileSource(), loaders[1]->fileSource());
    const QStringList times = {"0.0", "1.0", "2.0"};
    for (const auto& loader : loaders) loader->fetchImageDataWithTimes(times);
    int mostReaders = 0, mostJobs = 0;
    const auto allFilled = [&] {
        mostReaders = std::max(mostReaders, QVThumbFileSource::openReaderCount());
        mostJobs = std::max(mostJobs, QVThumbFileSource::runningJobCount());
        for (const auto& loader : loaders)
            if (loader->isBusy()) return false;
        return true;
    };
    ASSERT_TRUE(QVTest::waitUntil(allFilled, 60000));
    EXPECT_LE(mostReaders, QVThumbFileSource::kMaxOpenReaders);
    EXPECT_LE(mostJobs, QVThumbFileSource::kMaxJobs);
    EXPECT_GT(fills, 0);
    for (int i = 0; i < int(loaders.size()); ++i) {
        const double trim = 0.5 * (i / files.size() % 4);
        for (const double t : {0.0, 1.0, 2.0})
            EXPECT_FALSE(loaders[i]->fetchImageWithTime(trim + t).isNull()) << i << " at " << trim + t;
    }
    ASSERT_TRUE(QVTest::waitUntil([] { return QVThumbFileSource::openReaderCount() == 0; },
                                  int(QVThumbFileSource::kIdleSeconds * 1000) + 5000));
    loaders.clear();
    EXPECT_EQ(QVThumbFileSource::runningJobCount(), 0);
}

}  // namespace
