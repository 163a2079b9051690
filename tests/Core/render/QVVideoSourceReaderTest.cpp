#include "render/QVVideoSourceReader.h"

#include <atomic>
#include <cmath>
#include <thread>

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "../decode/DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "RenderTestSupport.h"
#include "decode/QVPixelBufferFrame.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVVideoSource.h"

namespace {

using Reader = QVVideoSourceReader;

std::shared_ptr<Reader> videoReaderFor(const std::shared_ptr<QVSource>& clip, int status = 0)
{
    return std::static_pointer_cast<Reader>(QVSourceReader::sourceReaderForSource(clip, QSizeF(320, 240), status));
}

QVKeyFramesPointList speedPoints(std::initializer_list<std::pair<double, double>> points)
{
    QVKeyFramesPointList list;
    for (const auto& [time, value] : points) {
        auto p = QVKeyFramesPoint::create();
        p->setTime(time);
        p->setValue(value);
        list.append(p);
    }
    return list;
}

// One request; the number drawn in the picture it answered with (-1 when the block did not run).
int pictureNumberAt(Reader& reader, double playTime, int status = 0)
{
    reader.setCurrentTime(playTime);
    int number = -1;
    auto block = [&number](std::shared_ptr<QVMetalImageInput> input, std::shared_ptr<QVMetalImageOutput>) {
        number = RenderTest::drawnNumber(input.get());
    };
    if (status == 1) {
        reader.updateReviewWithComplention(block);
    } else if (status == 2) {
        reader.updateEncoderWithComplention(block);
    } else {
        reader.updateWithComplention(block);
    }
    return number;
}

struct MappingCase {
    const char* name;
    double trim, duration;
    std::vector<std::pair<double, double>> speeds;
    bool reverse;
    double playTime;
    int expected; // the drawn number: media time in hundredths, 4 per frame at 25 fps
};

// numbered.mp4: 4 s at 25 fps, each picture showing its time in hundredths.
const MappingCase kMappingCases[] = {
    {"trim", 1.0, 2.0, {}, false, 0.5, 148},            // media 1.5 s: the frame at 1.48 s covers it
    {"trimAtStart", 1.0, 2.0, {}, false, 0.0, 100},
    {"constantCurve", 0.4, 1.0, {{0, 2.0}}, false, 0.5, 140}, // 0.4 + 2 x 0.5
    {"slowThenNormal", 0.0, 4.0, {{1, 0.5}, {2, 1.0}}, false, 1.5, 124}, // 1 + 0.5 x 0.5 = 1.25
    {"slowThenNormalLate", 0.0, 4.0, {{1, 0.5}, {2, 1.0}}, false, 3.0, 200},
    {"reverseStart", 1.0, 2.0, {}, true, 0.0, 296},     // the clip's last picture (media just before 3 s)
    {"reverseMiddle", 1.0, 2.0, {}, true, 0.5, 248},    // media 2.5 s, from the end
    {"reverseEnd", 1.0, 2.0, {}, true, 2.0, 100},       // the clip's first picture
};

class VideoMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(VideoMappingTest, DeliversThePictureTheMappingPredicts)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    const MappingCase& c = GetParam();
    auto clip = RenderTest::videoClip(path, c.trim, c.duration, 4.0);
    QVKeyFramesPointList points;
    for (const auto& [t, v] : c.speeds) points += speedPoints({{t, v}});
    clip->keyFramesParameter()->setSpeedArray(points);
    clip->setIsRewind(c.reverse);
    auto reader = videoReaderFor(clip);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->isVisiable());
    EXPECT_EQ(reader->isReverse(), c.reverse);
    EXPECT_EQ(pictureNumberAt(*reader, c.playTime), c.expected);
    // A YUV picture gets the converter, linked once at location 0.
    auto input = reader->localInput();
    auto output = reader->localOutput();
    ASSERT_TRUE(input && output);
    ASSERT_EQ(input->targets().size(), 1u);
    EXPECT_EQ(input->textureLocationForTarget(output), 0);
    pictureNumberAt(*reader, c.playTime + 0.3);
    EXPECT_EQ(reader->localOutput(), output);
    EXPECT_EQ(input->targets().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, VideoMappingTest, ::testing::ValuesIn(kMappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QVVideoSourceReaderTest, TimeMappingBothWays)
{
    auto clip = RenderTest::videoClip(QStringLiteral("/nonexistent.mp4"), 10.0, 10.0, 40.0);
    auto reader = videoReaderFor(clip);
    reader->setSpeeds(speedPoints({{0, 2.0}}));
    EXPECT_DOUBLE_EQ(reader->videoTimeForPlayTime(3), 16);
    EXPECT_DOUBLE_EQ(reader->playTimeForVideoTime(16), 3);
    EXPECT_FLOAT_EQ(reader->speedForPlayTime(3), 2.0f);

    clip->setTrimLocation(0);
    clip->keyFramesParameter()->setSpeedArray(speedPoints({{1, 0.5}, {2, 1.0}}));
    reader->updateSource(); // the reader reads its snapshot, not the live clip
    EXPECT_DOUBLE_EQ(reader->videoTimeForPlayTime(3), 13);
    reader->setSourceSnapshot(QVClipSnapshot::take(*clip));
    EXPECT_DOUBLE_EQ(reader->videoTimeForPlayTime(1), 1);
    EXPECT_DOUBLE_EQ(reader->videoTimeForPlayTime(3), 2);
    EXPECT_DOUBLE_EQ(reader->videoTimeForPlayTime(4), 3);
    EXPECT_DOUBLE_EQ(reader->playTimeForVideoTime(2), 3);
    EXPECT_FLOAT_EQ(reader->speedForPlayTime(0.5), 1.0f);
    EXPECT_FLOAT_EQ(reader->speedForPlayTime(2), 0.5f);
    EXPECT_FLOAT_EQ(reader->speedForPlayTime(3.5), 1.0f);
    EXPECT_FLOAT_EQ(reader->speedForVideoTime(1.5), 0.5f);

    // Reverse holds only at constant speed 1.
    reader->setIsReverse(true);
    reader->setSpeeds(speedPoints({{0, 1.0}}));
    EXPECT_TRUE(reader->isReverse());
    reader->setSpeeds(speedPoints({{0, 1.0}, {1, 2.0}}));
    EXPECT_FALSE(reader->isReverse());
}

TEST(QVVideoSourceReaderTest, RepeatedRequestDecodesOnceAndStepsForwardWithoutSeeking)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    reader->setFps(25);
    EXPECT_EQ(pictureNumberAt(*reader, 1.0), 100);
    const uint64_t decoded = reader->decodedFrameCount();
    const uint64_t seeks = reader->seekCount();
    EXPECT_EQ(pictureNumberAt(*reader, 1.0), 100);
    EXPECT_EQ(pictureNumberAt(*reader, 1.02), 100); // still inside the same picture
    EXPECT_EQ(reader->decodedFrameCount(), decoded);

    // Small steps forward decode on (times in the middle of each picture).
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(pictureNumberAt(*reader, 1.01 + 0.04 * k), 100 + 4 * k);
    EXPECT_EQ(reader->seekCount(), seeks);
    EXPECT_LE(reader->decodedFrameCount() - decoded, 12u);

    // 0.03 s behind the last picture (1.40 s) is within a frame interval: no seek; 0.05 s behind seeks.
    pictureNumberAt(*reader, 1.37);
    EXPECT_EQ(reader->seekCount(), seeks);
    EXPECT_EQ(pictureNumberAt(*reader, 1.35), 132);
    EXPECT_EQ(reader->seekCount(), seeks + 1);
}

TEST(QVVideoSourceReaderTest, PreviewStepsOneFrameAndSeeksOnLongJumps)
{
    QV_REQUIRE_FIXTURE(path, "sweep_b.mp4"); // 6 s at 25 fps, numbered like numbered.mp4
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 6, 6), 1);
    reader->setFps(25);
    const int first = pictureNumberAt(*reader, 0.2, 1);
    ASSERT_GE(first, 0);
    const uint64_t seeks = reader->seekCount();
    // 2 s ahead: one frame on.
    EXPECT_EQ(pictureNumberAt(*reader, 2.2, 1), first + 4);
    EXPECT_EQ(reader->seekCount(), seeks);
    // 5 s ahead: a coarse seek, near the time.
    const int far = pictureNumberAt(*reader, 5.5, 1);
    EXPECT_EQ(reader->seekCount(), seeks + 1);
    EXPECT_GE(far, 400);
    EXPECT_LE(far, 552);
    EXPECT_EQ(reader->readerStatus(), 0);
}

TEST(QVVideoSourceReaderTest, RestartSeeksOnceAndExportRequestsAreExact)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    reader->setFps(25);
    EXPECT_EQ(pictureNumberAt(*reader, 2.0), 200);
    const uint64_t seeks = reader->seekCount();
    reader->setCurrentTime(0);
    EXPECT_EQ(reader->seekCount(), seeks + 1);
    reader->setCurrentTime(0.005);
    EXPECT_EQ(reader->seekCount(), seeks + 1);
    EXPECT_EQ(pictureNumberAt(*reader, 0.005), 0);
    EXPECT_EQ(reader->seekCount(), seeks + 1);
    // An export walk, forwards then back to an earlier time.
    EXPECT_EQ(pictureNumberAt(*reader, 0.52, 2), 52);
    EXPECT_EQ(pictureNumberAt(*reader, 3.0, 2), 300);
    EXPECT_EQ(pictureNumberAt(*reader, 0.8, 2), 80);
    // An export request without a block does not leave the reader busy.
    reader->setCurrentTime(1.2);
    reader->updateEncoderWithComplention(nullptr);
    EXPECT_FALSE(reader->isUpdating());
    EXPECT_EQ(pictureNumberAt(*reader, 1.6), 160);
}

TEST(QVVideoSourceReaderTest, ConverterTurnsThePlanesIntoTheColourPicture)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    ASSERT_EQ(pictureNumberAt(*reader, 1.2), 120);
    auto input = reader->localInput();
    auto output = reader->localOutput();
    std::atomic<bool> done{false};
    input->processImageWithHander([&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { done = true; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }));
    const QImage rgb = output->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(rgb.size(), QSize(320, 240));
    // Its luma (limited range, as decoded) shows the same number.
    std::vector<uint8_t> luma(size_t(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            luma[size_t(y) * rgb.width() + x] =
                uint8_t(16 + (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) * 219 / 255);
        }
    }
    EXPECT_EQ(DecodeTest::drawnNumber(luma.data(), rgb.width(), rgb.width(), rgb.height()), 120);
}

TEST(QVVideoSourceReaderTest, RotationTagGivesTheOrientation)
{
    QV_REQUIRE_FIXTURE(rotated, "rotated90.mp4");
    QV_REQUIRE_FIXTURE(upright, "pattern.mp4");
    auto r = videoReaderFor(RenderTest::videoClip(rotated, 0, 4, 4));
    auto u = videoReaderFor(RenderTest::videoClip(upright, 0, 4, 4));
    EXPECT_EQ(r->orientation(), 3);
    EXPECT_EQ(u->orientation(), 1);
    EXPECT_NEAR(r->videoDuration(), 4, 1);
}

// Every request ends, within the bound, with the previous picture or a transparent one.
TEST(QVVideoSourceReaderTest, MissingOrDeletedFileStillAnswers)
{
    auto missing = videoReaderFor(RenderTest::videoClip(QStringLiteral("/nonexistent/clip.mp4"), 0, 4, 4));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isVisiable());
    int calls = 0;
    std::shared_ptr<QVMetalImageInput> answered;
    missing->setCurrentTime(1);
    missing->updateWithComplention([&](auto input, auto) {
        ++calls;
        answered = input;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(answered->isYUVTexture());
    const QByteArray pixels = answered->data();
    EXPECT_EQ(pixels.count('\0'), pixels.size()); // fully transparent

    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    const QString copy = DecodeTest::copyToTemp(path);
    auto reader = videoReaderFor(RenderTest::videoClip(copy, 0, 4, 4));
    EXPECT_EQ(pictureNumberAt(*reader, 0.4), 40);
    ASSERT_TRUE(QFile::remove(copy));
    const int after = pictureNumberAt(*reader, 2.0);
    EXPECT_TRUE(after == 200 || after == 40) << after; // the open file decodes on, or the old picture stays

    // Unreadable bytes: no decoder, not visible, still answered.
    const QString junk = DecodeTest::writeTemp(QStringLiteral("junk.mp4"), QByteArray(4096, 'x'));
    auto broken = videoReaderFor(RenderTest::videoClip(junk, 0, 4, 4));
    EXPECT_FALSE(broken->isVisiable());
    calls = 0;
    broken->updateWithComplention([&](auto, auto) { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(QVVideoSourceReaderTest, StalledDecodeAnswersWithThePreviousPicture)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    EXPECT_EQ(pictureNumberAt(*reader, 0.4), 40);
    reader->setRequestTimeout(0.2);
    // Shared with the queued block, which may still be leaving wait() when the test ends.
    auto gate = std::make_shared<QVTest::Gate>();
    reader->asyncRunDecodeVideoQueue([gate] { gate->wait(); });
    EXPECT_FALSE(reader->lastRequestTimedOut());
    // The decode queue is held: the request gives up after its bound and shows the old picture, marked.
    EXPECT_EQ(pictureNumberAt(*reader, 2.0), 40);
    EXPECT_TRUE(reader->isUpdating());
    EXPECT_TRUE(reader->lastRequestTimedOut());
    // While that step is pending, a new request answers at once, marked too.
    EXPECT_EQ(pictureNumberAt(*reader, 3.0), 40);
    EXPECT_TRUE(reader->lastRequestTimedOut());
    gate->open();
    EXPECT_TRUE(QVTest::waitUntil([&] { return !reader->isUpdating(); }));
    reader->setRequestTimeout(QVVideoSourceReader::kDefaultRequestTimeout);
    EXPECT_EQ(pictureNumberAt(*reader, 3.0), 300);
    EXPECT_FALSE(reader->lastRequestTimedOut());
}

TEST(QVVideoSourceReaderTest, FreeingMidRequestEndsTheRequest)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    EXPECT_EQ(pictureNumberAt(*reader, 0.4), 40);
    reader->setRequestTimeout(60);
    auto gate = std::make_shared<QVTest::Gate>(), started = std::make_shared<QVTest::Gate>();
    reader->asyncRunDecodeVideoQueue([gate, started] {
        started->open();
        gate->wait();
    });
    ASSERT_TRUE(started->wait());
    std::atomic<int> answered{-2};
    std::thread requester([&] {
        reader->setCurrentTime(2.0);
        reader->updateWithComplention([&](auto input, auto) { answered = RenderTest::drawnNumber(input.get()); });
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return reader->isUpdating(); }));
    reader->freeSource();
    ASSERT_TRUE(QVTest::waitUntil([&] { return answered.load() != -2; }));
    EXPECT_EQ(answered.load(), 40);
    gate->open();
    requester.join();
    EXPECT_FALSE(reader->isVisiable());
    // After teardown requests answer at once and the reader can be dropped while its queue drains.
    int calls = 0;
    reader->updateWithComplention([&](auto, auto) { ++calls; });
    EXPECT_EQ(calls, 1);
    reader.reset();
}

} // namespace

namespace {

// Starts the look-ahead after a request, as the source render does, and waits (bounded) until it has
// prepared a picture or ended.
void prepareNext(Reader& reader)
{
    reader.preDecodeNextFrame();
    EXPECT_TRUE(QVTest::waitUntil([&] { return reader.cacheFrameCount() > 0 || !reader.isPreDecoding(); }));
}

} // namespace

// An export-like walk (steps of 1/30 s over a 25 fps file): every request is answered with the picture of
// its own time; those after the first come from the prepared pictures, without a seek.
TEST(QVVideoSourceLookAheadTest, ForwardWalkIsAnsweredFromThePreparedPictures)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    reader->setFps(30);
    EXPECT_EQ(pictureNumberAt(*reader, 0.5, 2), 48);
    const uint64_t seeks = reader->seekCount();
    int fresh = 0; // requests that needed a picture other than the one shown
    int previous = 48;
    for (int k = 1; k <= 30; ++k) {
        prepareNext(*reader);
        const double t = 0.502 + k / 30.0; // clear of the picture boundaries
        const int expected = 4 * int(std::floor(t * 25 + 1e-9));
        const uint64_t hits = reader->cacheHitCount();
        EXPECT_EQ(pictureNumberAt(*reader, t, 2), expected) << t;
        if (expected != previous) {
            ++fresh;
            EXPECT_EQ(reader->cacheHitCount(), hits + 1) << t;
        }
        previous = expected;
    }
    EXPECT_EQ(fresh, 25);
    EXPECT_EQ(reader->seekCount(), seeks);
}

// An export's requests (encoder requests) have fewer pictures prepared ahead than playback's, and the pictures
// they are answered with go on in order from the prepared ones; a display request brings playback's back.
TEST(QVVideoSourceLookAheadTest, EncoderRequestsPrepareFewerPicturesAhead)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    reader->setFps(25);
    EXPECT_EQ(pictureNumberAt(*reader, 1.01, 2), 100);
    reader->preDecodeNextFrame();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !reader->isPreDecoding(); }));
    EXPECT_EQ(reader->cacheFrameCount(), QVVideoSourceReader::kMaxEncoderCacheFrames);
    const uint64_t seeks = reader->seekCount(), hits = reader->cacheHitCount();
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(pictureNumberAt(*reader, 1.01 + 0.04 * k, 2), 100 + 4 * k) << k;
        reader->preDecodeNextFrame();
        ASSERT_TRUE(QVTest::waitUntil([&] { return !reader->isPreDecoding(); }));
        EXPECT_LE(reader->cacheFrameCount(), QVVideoSourceReader::kMaxEncoderCacheFrames);
    }
    EXPECT_EQ(reader->cacheHitCount(), hits + 6);
    EXPECT_EQ(reader->seekCount(), seeks);

    EXPECT_EQ(pictureNumberAt(*reader, 1.29), 128);
    reader->preDecodeNextFrame();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !reader->isPreDecoding(); }));
    EXPECT_EQ(reader->cacheFrameCount(), QVVideoSourceReader::kMaxCacheFrames);
}

// Prepared pictures never answer a request they do not cover: a jump back, a jump past them, and a time
// just after the picture shown once they were dropped each give the picture of the new time.
TEST(QVVideoSourceLookAheadTest, SeeksAfterTheLookAheadGiveThePictureOfTheNewTime)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    reader->setFps(25);
    EXPECT_EQ(pictureNumberAt(*reader, 1.01), 100);
    reader->preDecodeNextFrame();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !reader->isPreDecoding(); }));
    EXPECT_EQ(reader->cacheFrameCount(), QVVideoSourceReader::kMaxCacheFrames);

    const uint64_t seeks = reader->seekCount();
    EXPECT_EQ(pictureNumberAt(*reader, 0.81), 80);
    EXPECT_EQ(reader->seekCount(), seeks + 1);
    EXPECT_EQ(reader->cacheFrameCount(), 0);

    prepareNext(*reader);
    // Past everything prepared and past the key frames at 2 s and 3 s: a seek costs less than decoding on.
    EXPECT_EQ(pictureNumberAt(*reader, 3.01), 300);
    EXPECT_EQ(reader->seekCount(), seeks + 2);

    // The decoder stands past the picture shown once the look-ahead ran; with its pictures dropped, the
    // next time is sought again rather than answered with a later picture.
    reader->preDecodeNextFrame();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !reader->isPreDecoding(); }));
    reader->clearAllCacheFrames();
    ASSERT_TRUE(QVTest::waitUntil([&] { return reader->cacheFrameCount() == 0; }));
    const uint64_t hits = reader->cacheHitCount();
    EXPECT_EQ(pictureNumberAt(*reader, 3.05), 304);
    EXPECT_EQ(reader->cacheHitCount(), hits);
}

// An edit of the clip's timing drops what was prepared; the next request maps its time anew.
TEST(QVVideoSourceLookAheadTest, UpdateDropsThePreparedPictures)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto clip = RenderTest::videoClip(path, 0, 3, 4);
    auto reader = videoReaderFor(clip);
    reader->setFps(25);
    EXPECT_EQ(pictureNumberAt(*reader, 1.01), 100);
    prepareNext(*reader);
    ASSERT_GT(reader->cacheFrameCount(), 0);

    // An update that changes nothing keeps them (the layer updates its current clip every frame).
    reader->updateSource();
    EXPECT_GT(reader->cacheFrameCount(), 0);

    clip->setTrimLocation(0.4);
    reader->setSourceSnapshot(QVClipSnapshot::take(*clip));
    EXPECT_FALSE(reader->isPreDecoding());
    ASSERT_TRUE(QVTest::waitUntil([&] { return reader->cacheFrameCount() == 0; }));
    const uint64_t hits = reader->cacheHitCount();
    EXPECT_EQ(pictureNumberAt(*reader, 1.05), 144);
    EXPECT_EQ(reader->cacheHitCount(), hits);
}

// The look-ahead stops at the clip's end; reversed clips have none; freeing mid-way releases it.
TEST(QVVideoSourceLookAheadTest, BoundsOfTheLookAhead)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 1, 4));
    reader->setFps(25);
    EXPECT_EQ(pictureNumberAt(*reader, 0.9), 88);
    reader->preDecodeNextFrame();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !reader->isPreDecoding(); }));
    EXPECT_EQ(reader->cacheFrameCount(), 2); // 0.92 and 0.96; the clip ends at 1.0
    EXPECT_EQ(pictureNumberAt(*reader, 0.97), 96);

    auto reversed = RenderTest::videoClip(path, 1, 2, 4);
    reversed->setIsRewind(true);
    auto back = videoReaderFor(reversed);
    EXPECT_EQ(pictureNumberAt(*back, 0.5), 248);
    back->preDecodeNextFrame();
    EXPECT_FALSE(back->isPreDecoding());
    EXPECT_EQ(back->cacheFrameCount(), 0);

    auto freed = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    EXPECT_EQ(pictureNumberAt(*freed, 0.2), 20);
    freed->preDecodeNextFrame();
    freed->freeSource();
    EXPECT_EQ(freed->cacheFrameCount(), 0);
    EXPECT_FALSE(freed->isPreDecoding());
    freed.reset();
}

// The asset-reader decode of one picture, beside the decoder.
TEST(QVVideoSourceLookAheadTest, DecodeForTimeReadsOnePicture)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto reader = videoReaderFor(RenderTest::videoClip(path, 0, 4, 4));
    const auto frame = reader->decodeForTime(1.21);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 320);
    EXPECT_EQ(frame->height(), 240);
    EXPECT_NEAR(frame->position(), 1.20, 1e-3);
    ASSERT_TRUE(frame->pixelBuffer());
    EXPECT_FALSE(videoReaderFor(RenderTest::videoClip(QStringLiteral("/nonexistent.mp4"), 0, 4, 4))->decodeForTime(1));
}
