/*
 * Checks asynchronous picture fetching by pixel comparison, along with fitting, rotation and the
 * empty and missing inputs. Each test opens a decoder by path, passes it a list of times and a
 * Collector's callback, then polls count() until the expected deliveries are in. Only then does it
 * read the deliveries directly, without the lock. Exact frames are judged against a separate
 * front-to-back read of the same file by allFrames().
 */
#include "av/VideoDecoder.h"

#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "av/AssetReader.h"
#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"

namespace {

// One callback call as received. The error is reduced to a flag, and the thread id is kept so a
// test can tell where the callback ran.
struct Delivery {
    size_t index;
    float time;
    QImage image;
    bool error;
    std::thread::id thread;
};

struct Collector {
    std::mutex mutex;
    std::vector<Delivery> deliveries;

    // The callback holds a bare this, so the Collector must stay in place until its last delivery
    // has arrived.
    VideoDecoder::Completion block()
    {
        return [this](size_t index, float time, const QImage& image, const std::optional<QVError>& error) {
            std::lock_guard lock(mutex);
            deliveries.push_back({index, time, image, error.has_value(), std::this_thread::get_id()});
        };
    }
    // Taking the same lock as the callback makes every delivery counted here visible to the thread
    // that polls.
    size_t count()
    {
        std::lock_guard lock(mutex);
        return deliveries.size();
    }
};

// Every frame of the file in display order, read from the start (the reference for exact frames).
std::vector<QImage> allFrames(const QString& path, int limit)
{
    std::vector<QImage> frames;
    auto reader = AssetReader::create(path);
    // A file that cannot be opened gives an empty list, which the caller's size check turns into a
    // test failure.
    if (!reader.ok())
        return frames;
    auto output = reader.value()->addVideoOutput();
    reader.value()->startReading();
    while (int(frames.size()) < limit) {
        auto sample = output->copyNextSampleBuffer();
        if (!sample)
            break;
        const PixelBuffer& b = *sample->imageBuffer();
        QImage image(b.width(), b.height(), QImage::Format_ARGB32);
        // Copied row by row because the buffer's rows may be padded beyond width * 4 bytes. The
        // image owns its pixels and so outlives the sample.
        for (int y = 0; y < b.height(); ++y)
            std::memcpy(image.scanLine(y), b.baseAddressOfPlane(0) + size_t(y) * b.bytesPerRowOfPlane(0),
                        size_t(b.width()) * 4);
        frames.push_back(image);
    }
    return frames;
}

TEST(VideoDecoder, BatchDeliversTheExactFramesInOrder)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto decoder = VideoDecoder::decoderWithVideoPath(path);
    ASSERT_TRUE(decoder);
    EXPECT_NEAR(decoder->duration(), 4.0, 0.1);
    const auto reference = allFrames(path, 30);
    ASSERT_GE(reference.size(), 26u);

    Collector collector;
    decoder->asyncFetchImageWithtimes({0, 0.5, 1.0}, collector.block());
    ASSERT_TRUE(QVTest::waitUntil([&] { return collector.count() == 3; }, 20000));
    // Time 0.5 falls at 0.5 * 25 = 12.5, inside frame 12 (0.48 to 0.52 s); time 1.0 is exactly the
    // start of frame 25.
    const size_t frameAt[] = {0, 12, 25}; // 25 fps
    for (size_t i = 0; i < 3; ++i) {
        const Delivery& d = collector.deliveries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(d.index, i);
        EXPECT_FALSE(d.error);
        EXPECT_NE(d.thread, std::this_thread::get_id());
        ASSERT_FALSE(d.image.isNull());
        EXPECT_EQ(d.image.size(), QSize(320, 240));
        EXPECT_EQ(d.image, reference[frameAt[i]]);
        // The next frame must differ, otherwise an off-by-one pick would pass the comparison
        // above.
        EXPECT_NE(d.image, reference[frameAt[i] + 1]);
    }
    // The time handed back is the one asked for: 0.5, not frame 12's start at 0.48.
    EXPECT_FLOAT_EQ(collector.deliveries[1].time, 0.5f);
    EXPECT_FLOAT_EQ(collector.deliveries[2].time, 1.0f);
}

TEST(VideoDecoder, PicturesAreUprightAndFitted)
{
    QV_REQUIRE_FIXTURE(rotated, "rotated90.mp4");
    QV_REQUIRE_FIXTURE(plain, "pattern.mp4");
    auto turned = VideoDecoder::decoderWithVideoPath(rotated);
    auto straight = VideoDecoder::decoderWithVideoPath(plain);
    ASSERT_TRUE(turned && straight);
    Collector a, b;
    turned->asyncFetchImageWithtimes({0}, QSizeF(1024, 768), a.block());
    straight->asyncFetchImageWithtimes({0}, QSizeF(1024, 768), b.block());
    ASSERT_TRUE(QVTest::waitUntil([&] { return a.count() == 1 && b.count() == 1; }, 20000));
    const QImage up = a.deliveries[0].image;
    const QImage flat = b.deliveries[0].image;
    ASSERT_FALSE(up.isNull());
    ASSERT_FALSE(flat.isNull());
    EXPECT_LE(up.width(), 1024);
    EXPECT_LE(up.height(), 768);
    // The same stream shown turned a quarter clockwise: the plain picture turned and fitted.
    EXPECT_LT(up.width(), up.height()) << "turned picture is portrait";
    const QImage expected = VideoDecoder::fitted(flat.transformed(QTransform().rotate(90)), QSizeF(1024, 768));
    EXPECT_EQ(up, expected);

    // Decoded straight at a smaller fitted size: still upright, within the box, the aspect kept.
    Collector small1;
    turned->asyncFetchImageWithtimes({0}, QSizeF(100, 100), small1.block());
    ASSERT_TRUE(QVTest::waitUntil([&] { return small1.count() == 1; }, 20000));
    const QImage smallUp = small1.deliveries[0].image;
    ASSERT_FALSE(smallUp.isNull());
    EXPECT_LE(smallUp.width(), 100);
    EXPECT_LE(smallUp.height(), 100);
    // A portrait picture is limited by the box's height, so it should nearly fill the 100 pixels;
    // 98 leaves room for rounding.
    EXPECT_GE(smallUp.height(), 98);
    // At about 100 pixels high, one pixel of width shifts the ratio by about 0.01, hence the
    // tolerance.
    EXPECT_NEAR(double(smallUp.width()) / smallUp.height(), double(up.width()) / up.height(), 0.03);

    // Fitting only scales down.
    const QImage big(2000, 1000, QImage::Format_ARGB32);
    // The tighter side sets the scale: min(1024/2000, 768/1000) = 0.512, which gives 1024 x 512.
    EXPECT_EQ(VideoDecoder::fitted(big, QSizeF(1024, 768)).size(), QSize(1024, 512));
    const QImage small(100, 50, QImage::Format_ARGB32);
    EXPECT_EQ(VideoDecoder::fitted(small, QSizeF(1024, 768)).size(), QSize(100, 50));
    // 0.05 * 300 = 15, a whole number of steps, so the time is unchanged by the 1/300 grid.
    EXPECT_DOUBLE_EQ(VideoDecoder::requestTime(0.05), 15.0 / 300);
}

TEST(VideoDecoder, EmptyListAndMissingFile)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto decoder = VideoDecoder::decoderWithVideoPath(path);
    ASSERT_TRUE(decoder);
    Collector collector;
    // An empty list must leave the decoder able to serve the next batch.
    decoder->asyncFetchImageWithtimes({}, collector.block());
    decoder->asyncFetchImageWithtimes({0.2}, collector.block()); // a later batch shows the first is done
    ASSERT_TRUE(QVTest::waitUntil([&] { return collector.count() == 1; }, 20000));
    EXPECT_EQ(collector.deliveries[0].index, 0u);
    EXPECT_FALSE(VideoDecoder::decoderWithVideoPath(QStringLiteral("/nonexistent/file.mp4")));
}

} // namespace
