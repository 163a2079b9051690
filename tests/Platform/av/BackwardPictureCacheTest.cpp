#include "av/BackwardPictureCache.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "av/AssetReader.h"

namespace {

// Every picture's start (item seconds), increasing, as the asset reader decodes them forwards.
std::vector<double> forwardTimes(const QString& path)
{
    std::vector<double> times;
    auto reader = AssetReader::create(path).value();
    auto out = reader->addVideoOutput({kPixelFormat32BGRA, 16, 12});
    reader->startReading();
    while (auto sb = out->copyNextSampleBuffer()) times.push_back(sb->presentationTime());
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace

// Walking backwards from the end, picture by picture, gives every picture of the file once, in falling time
// order, down to the first one; each group of pictures is decoded once.
TEST(BackwardPictureCache, WalksEveryPictureBackwardsDecodingEachGroupOnce)
{
    struct Case {
        const char* fixture;
        int groups; // groups of pictures in the file (scripts/fixtures)
    };
    // 25-frame groups without B-frames; B-frames in MP4; open groups in M2TS (leading pictures); one group of
    // 1200 pictures.
    for (const Case& c : {Case{"pattern.mp4", 4}, Case{"numberedB.mp4", 4}, Case{"sweep_open.m2ts", 3},
                          Case{"longgop.mp4", 1}}) {
        SCOPED_TRACE(c.fixture);
        QV_REQUIRE_FIXTURE(path, QString::fromLatin1(c.fixture));
        const std::vector<double> times = forwardTimes(path);
        ASSERT_GT(times.size(), 10u);
        auto opened = BackwardPictureCache::open(path);
        ASSERT_TRUE(opened);
        auto cache = std::move(opened).value();
        std::vector<double> shown;
        double t = times.back() + 0.001;
        bool first = false;
        while (!first && shown.size() <= times.size()) {
            const auto picture = cache->pictureAt(t, 10.0);
            ASSERT_TRUE(picture) << "no picture for " << t;
            EXPECT_LE(picture->width, BackwardPictureCache::kMaxWidth);
            shown.push_back(picture->time);
            first = picture->first;
            t = cache->ticks().timeOfTick(picture->tick - 1);
        }
        std::vector<double> expected(times.rbegin(), times.rend());
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], expected[i], 1e-3) << "picture " << i;
        EXPECT_EQ(cache->groupDecodes(), uint64_t(c.groups));
        EXPECT_LE(cache->heldBytes(), BackwardPictureCache::kMaxBytes);
    }
}

// A time after what is held (a jump forwards) starts again there; before the first picture gives the first.
TEST(BackwardPictureCache, AJumpForwardStartsAgainAndTheStartGivesTheFirstPicture)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto opened = BackwardPictureCache::open(path);
    ASSERT_TRUE(opened);
    auto cache = std::move(opened).value();
    const auto early = cache->pictureAt(1.5, 10.0);
    ASSERT_TRUE(early);
    EXPECT_NEAR(early->time, 1.48, 1e-3);
    const auto late = cache->pictureAt(3.3, 10.0);
    ASSERT_TRUE(late);
    EXPECT_NEAR(late->time, 3.28, 1e-3);
    EXPECT_FALSE(late->first);
    const auto start = cache->pictureAt(-1.0, 10.0);
    ASSERT_TRUE(start);
    EXPECT_NEAR(start->time, 0.0, 1e-3);
    EXPECT_TRUE(start->first);
}

// Pictures kept smaller than the source are scaled (side by side with the decoding): each of the size asked,
// in falling time order, each the picture of its own time (testsrc moves in every one), as the same picture
// kept at the source's size looks when halved.
TEST(BackwardPictureCache, KeepsPicturesAtTheSizeAsked)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto small = BackwardPictureCache::open(path, BackwardPictureCache::TimeOrigin::Container, QSize(160, 160));
    auto full = BackwardPictureCache::open(path);
    ASSERT_TRUE(small && full);
    auto& cache = *small.value();
    const auto lumaOf = [](const BackwardPictureCache::Picture& p) {
        QByteArray y;
        for (int row = 0; row < p.height; ++row)
            y.append(reinterpret_cast<const char*>(p.planes[0] + row * p.strides[0]), p.width);
        return y;
    };
    QByteArray previous;
    double t = 3.99, previousTime = 4.0;
    for (int i = 0; i < 50; ++i) { // the groups from 3 s and from 2 s
        const auto picture = cache.pictureAt(t, 10.0);
        ASSERT_TRUE(picture) << t;
        ASSERT_EQ(picture->width, 160);
        ASSERT_EQ(picture->height, 120);
        EXPECT_LT(picture->time, previousTime);
        const QByteArray luma = lumaOf(*picture);
        EXPECT_NE(luma, previous) << "picture " << i;
        const auto reference = full.value()->pictureAt(t, 10.0);
        ASSERT_TRUE(reference);
        ASSERT_EQ(reference->width, 320);
        EXPECT_NEAR(reference->time, picture->time, 1e-6);
        // Halved by 2 x 2 averages: close to the scaled picture, sample for sample on average.
        double difference = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 160; ++x) {
                const uint8_t* r = reference->planes[0] + 2 * y * reference->strides[0] + 2 * x;
                const int mean = (r[0] + r[1] + r[reference->strides[0]] + r[reference->strides[0] + 1] + 2) / 4;
                difference += std::abs(mean - int(uint8_t(luma[y * 160 + x])));
            }
        }
        EXPECT_LT(difference / (160 * 120), 8.0) << "picture " << i;
        previous = luma;
        previousTime = picture->time;
        t = cache.ticks().timeOfTick(picture->tick - 1);
    }
}
