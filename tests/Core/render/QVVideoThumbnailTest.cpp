#include "render/QVVideoSourceReader.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "../decode/DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "RenderTestSupport.h"
#include "model/QVVideoSource.h"
#include "render/QVSourceFrameReader.h"

namespace {

struct Shot {
    double requested, actual;
    QSize size;
    bool finished;
    bool error;
};

struct Collector {
    std::mutex lock;
    std::vector<Shot> shots;
    QVVideoSourceReader::ThumbnailHander handler()
    {
        return [this](double requested, const QImage& image, double actual, bool finished,
                      const std::optional<QVError>& error) {
            std::scoped_lock guard(lock);
            shots.push_back({requested, actual, image.size(), finished, error.has_value()});
        };
    }
    size_t count()
    {
        std::scoped_lock guard(lock);
        return shots.size();
    }
};

std::shared_ptr<QVVideoSourceReader> readerFor(const QString& path)
{
    auto clip = RenderTest::videoClip(path, 0, 4, 4);
    return std::static_pointer_cast<QVVideoSourceReader>(QVSourceReader::sourceReaderForSource(clip, QSizeF(320, 240)));
}

} // namespace

// A repeated time gives one picture; a time beyond the media gives the picture of the clamped time, which
// is reported as both times; the last picture carries the finished flag.
TEST(QVVideoThumbnails, PicturesInOrderAtTheRenderSize)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto reader = readerFor(path);
    Collector c;
    reader->generateCGImagesAsynchronouslyForTimes({1.0, 2.0, 1.0, 10.0}, c.handler());
    ASSERT_TRUE(QVTest::waitUntil([&] { return c.count() >= 3; }, 20000));
    QVTest::pumpFor(50);
    ASSERT_EQ(c.count(), 3u);
    const double expected[][2] = {{1.0, 1.0}, {2.0, 2.0}, {4.0, 4.0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(c.shots[i].requested, expected[i][0], 1e-6);
        EXPECT_NEAR(c.shots[i].actual, expected[i][1], 1e-6);
        EXPECT_EQ(c.shots[i].size, QSize(320, 240));
        EXPECT_EQ(c.shots[i].finished, i == 2);
        EXPECT_FALSE(c.shots[i].error);
    }
}

TEST(QVVideoThumbnails, CancelStopsTheJob)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto reader = readerFor(path);
    Collector c;
    QList<double> times;
    for (int i = 0; i < 40; ++i) times.append(i * 0.1);
    reader->generateCGImagesAsynchronouslyForTimes(times, c.handler());
    ASSERT_TRUE(QVTest::waitUntil([&] { return c.count() >= 1; }, 20000));
    reader->cancelAllCGImageGeneration();
    const size_t seen = c.count();
    QVTest::pumpFor(300);
    // At most the picture being made when the job was cancelled still arrives.
    EXPECT_LE(c.count(), seen + 1);
    EXPECT_LT(c.count(), 40u);
}

TEST(QVVideoThumbnails, MissingFileEndsWithItsError)
{
    auto reader = readerFor(QStringLiteral("/nonexistent/folder/clip.mp4"));
    Collector c;
    reader->generateCGImagesAsynchronouslyForTimes({1.0}, c.handler());
    ASSERT_TRUE(QVTest::waitUntil([&] { return c.count() >= 1; }, 5000));
    EXPECT_TRUE(c.shots[0].error);
    EXPECT_TRUE(c.shots[0].finished);
    EXPECT_TRUE(c.shots[0].size.isEmpty());
}

// The model's picture reader, as the application passes it: a video clip's picture at a time and size, and nothing
// (once, within the bound) for a file that is gone.
TEST(QVVideoThumbnails, TheModelsPictureReaderGivesOnePictureOrNothing)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    const auto readers = QVSourceFrameReader::provider();

    auto clip = RenderTest::videoClip(path, 0, 4, 4);
    clip->setOriginalSize(QSizeF(320, 240)); // what the import's probe sets
    std::mutex lock;
    std::vector<std::optional<QImage>> got;
    clip->fetchVideoImageWithTime(*readers, 1.0, QSizeF(160, 160), [&](std::optional<QImage> picture) {
        std::scoped_lock guard(lock);
        got.push_back(std::move(picture));
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { std::scoped_lock guard(lock); return !got.empty(); }, 20000));
    {
        std::scoped_lock guard(lock);
        ASSERT_TRUE(got[0].has_value());
        EXPECT_EQ(got[0]->size(), QSize(160, 120)) << "the clip's shape inside the asked size";
    }

    // Mid-way between key pictures: the next key picture, the only one decoded.
    QV_REQUIRE_FIXTURE(numbered, "numbered.mp4");
    auto counted = RenderTest::videoClip(numbered, 0, 4, 4);
    counted->setOriginalSize(QSizeF(320, 240));
    std::optional<QImage> key;
    std::atomic<bool> keyArrived{false};
    counted->fetchVideoImageWithTime(*readers, 1.3, QSizeF(320, 240), [&](std::optional<QImage> picture) {
        key = std::move(picture);
        keyArrived.store(true);
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return keyArrived.load(); }, 20000));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(DecodeTest::drawnNumber(*key), 200) << "the key picture at 2 s";

    auto gone = QVSourceFrameReader::make(RenderTest::videoClip(QStringLiteral("/nonexistent/clip.mp4"), 0, 4, 4),
                                          QSize(160, 120));
    ASSERT_NE(gone, nullptr);
    std::atomic<int> calls{0};
    std::atomic<bool> empty{false};
    gone->generatePicture(0, 2000, [&](std::optional<QImage> picture) {
        empty.store(!picture.has_value());
        calls.fetch_add(1);
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return calls.load() == 1; }, 10000));
    EXPECT_TRUE(empty.load());
    QVTest::pumpFor(2500); // past the time-out: still one call
    EXPECT_EQ(calls.load(), 1);
}
