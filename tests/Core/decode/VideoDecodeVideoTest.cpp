#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <QFile>

#include "DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "decode/VideoDecode.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {

// The picture number of the current frame: testsrc draws hundredths of a second, so at 25 fps frame n
// shows 4 n, at 100 fps it shows n.
int currentNumber(VideoDecode& d)
{
    DecodeFrame f = d.currentFrame();
    const int n = DecodeTest::drawnNumber(f);
    d.releaseFrame(f);
    return n;
}

std::unique_ptr<VideoDecode> openFixture(const QString& path, double fpsScale = 1.0)
{
    auto d = VideoDecode::create();
    d->fpsScale = fpsScale;
    if (!d->open(path, 2, 44100)) return nullptr;
    return d;
}

// Frame index covering media time t at 25 fps.
int videoFrameAt(double t)
{
    return static_cast<int>(std::floor(t * 25 + 1e-9));
}

class NumberedFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(NumberedFiles, ForwardPlayHandsOutEveryFrameOnceInOrder)
{
    QV_REQUIRE_FIXTURE(path, GetParam());
    auto d = openFixture(path);
    ASSERT_TRUE(d);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(d->nextFrame()) << "frame " << i;
        DecodeFrame f = d->currentFrame();
        EXPECT_EQ(DecodeTest::drawnNumber(f), 4 * i) << "frame " << i;
        EXPECT_NEAR(f.time, i * 0.04, 1e-6);
        EXPECT_NEAR(f.duration, 0.04, 1e-6);
        d->releaseFrame(f);
    }
    EXPECT_EQ(d->decodedFrameCount(), 100u);
    EXPECT_EQ(d->demuxerSeekCount(), 0u);
    // The end: no further frame, the last picture stays current, and asking again does not hang.
    EXPECT_FALSE(d->nextFrame());
    EXPECT_FALSE(d->nextFrame());
    EXPECT_EQ(currentNumber(*d), 396);
}

TEST_P(NumberedFiles, AccurateSeeksShowTheFrameOfTheTimeInBothDirections)
{
    QV_REQUIRE_FIXTURE(path, GetParam());
    auto d = openFixture(path);
    ASSERT_TRUE(d);
    struct Step {
        double t;
        bool demuxerSeek;  // false: reached by decoding forward
    };
    // Positions after each step's extra frame: forward up to 2 s decodes on, further or backwards seeks.
    const Step steps[] = {
        {0.50, false}, {1.99, false}, {0.30, true}, {2.55, true}, {2.58, false}, {0.01, true},
        {3.00, true},  {2.99, true},  {3.96, false}, {1.00, true}, {2.03, false},
    };
    for (const Step& s : steps) {
        const uint64_t seeks = d->demuxerSeekCount();
        ASSERT_TRUE(d->seek(s.t, true)) << s.t;
        EXPECT_EQ(currentNumber(*d), 4 * videoFrameAt(s.t)) << "t " << s.t;
        // Demuxers that seek by timestamp search (MPEG-TS) may need a second, earlier seek.
        if (s.demuxerSeek)
            EXPECT_GE(d->demuxerSeekCount() - seeks, 1u) << "t " << s.t;
        else
            EXPECT_EQ(d->demuxerSeekCount(), seeks) << "t " << s.t;
        EXPECT_EQ(d->currentFrameIndex, videoFrameAt(s.t));
        // Forward play goes on from the sought frame (the last frame has no next one).
        EXPECT_EQ(d->nextFrame(), videoFrameAt(s.t) < 99);
        EXPECT_EQ(currentNumber(*d), 4 * std::min(videoFrameAt(s.t) + 1, 99)) << "after t " << s.t;
    }
}

TEST_P(NumberedFiles, FastSeeksLandOnTheKeyFrameBeforeOrNearTheTime)
{
    QV_REQUIRE_FIXTURE(path, GetParam());
    auto d = openFixture(path);
    ASSERT_TRUE(d);
    for (double t : {2.5, 0.7, 3.9, 1.02, 3.1}) {
        ASSERT_TRUE(d->seek(t, false)) << t;
        DecodeFrame f = d->currentFrame();
        const int n = DecodeTest::drawnNumber(f);
        EXPECT_EQ(n, static_cast<int>(std::lround(f.time * 100))) << "picture and its time agree at " << t;
        EXPECT_TRUE(std::fabs(f.time - t) < 0.2 || (f.time <= t && t - f.time < 1.0)) << t << " got " << f.time;
        EXPECT_EQ(n % 100, 0) << "key frames are whole seconds, t " << t;
        d->releaseFrame(f);
    }
    // Within 0.2 s of the current picture nothing is decoded and the demuxer stays.
    ASSERT_TRUE(d->seek(2.0, false));
    const uint64_t frames = d->decodedFrameCount(), seeks = d->demuxerSeekCount();
    ASSERT_TRUE(d->seek(2.15, false));
    EXPECT_EQ(d->decodedFrameCount(), frames);
    EXPECT_EQ(d->demuxerSeekCount(), seeks);
    EXPECT_EQ(currentNumber(*d), 200);
}

INSTANTIATE_TEST_SUITE_P(Containers, NumberedFiles,
                         ::testing::Values("numbered.mp4", "numbered.ts", "numberedB.mp4"),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

TEST(VideoDecodeVideo, FrameAtTimeDecodesOnlyWhenTheTimeLeavesTheCurrentFrame)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto d = openFixture(path);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->frameAtTime(1.0));
    EXPECT_EQ(currentNumber(*d), 100);
    const uint64_t frames = d->decodedFrameCount();
    ASSERT_TRUE(d->frameAtTime(1.039));
    EXPECT_EQ(d->decodedFrameCount(), frames) << "inside the current frame";
    EXPECT_EQ(d->currentFrameIndex, 25);
    ASSERT_TRUE(d->frameAtTime(1.04));
    EXPECT_EQ(d->decodedFrameCount(), frames + 1) << "exactly at its end: the next one";
    EXPECT_EQ(currentNumber(*d), 104);
    ASSERT_TRUE(d->frameAtTime(1.70));
    EXPECT_EQ(currentNumber(*d), 4 * videoFrameAt(1.70));
}

TEST(VideoDecodeVideo, NextFrameFasterThanTheFileRepeatsFramesWithoutDecoding)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto d = openFixture(path, 2.0);  // 50 steps per second over 25 fps
    ASSERT_TRUE(d);
    ASSERT_DOUBLE_EQ(d->fps, 50);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(d->nextFrame());
        EXPECT_EQ(currentNumber(*d), 4 * (i / 2)) << i;
    }
    // Each frame decoded once; the one after the picture is already out (it tells where the picture ends).
    EXPECT_EQ(d->decodedFrameCount(), 21u);
}

TEST(VideoDecodeVideo, MoreThanARingOfPacketsBetweenKeyFramesIsNotLost)
{
    QV_REQUIRE_FIXTURE(path, "longgop.mp4");  // 100 fps, 1200 frames after one key frame
    auto d = openFixture(path);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->frameRate, 60);
    for (double t : {11.505, 3.335, 10.005, 11.985}) {
        ASSERT_TRUE(d->seek(t, true)) << t;
        EXPECT_EQ(currentNumber(*d), static_cast<int>(std::floor(t * 100))) << t;
    }
}

TEST(VideoDecodeVideo, AccurateSeekBringsTheSoundToThePicture)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto d = openFixture(path);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->currentAudioTime(), 0.0);
    for (double t : {2.5, 0.52, 3.3}) {
        ASSERT_TRUE(d->seek(t, true));
        const double a = d->currentAudioTime();
        const double picture = videoFrameAt(t) * 0.04;
        EXPECT_LE(a, picture + 1e-6) << t;
        EXPECT_GT(a + 1024.0 / 48000 + 1e-6, picture) << t;  // the audio frame reaches the picture's time
    }
}

TEST(VideoDecodeVideo, StopRequestsRefuseSeeks)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto d = openFixture(path);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->seek(1.0, true));
    d->stopRequested = true;
    EXPECT_FALSE(d->seek(3.0, true));
    EXPECT_FALSE(d->seekTo(true, false, 3.0));
    EXPECT_EQ(currentNumber(*d), 100);
    EXPECT_TRUE(d->seekTo(true, true, 3.0)) << "a seek that ignores the request";
    EXPECT_EQ(currentNumber(*d), 300);
    d->stopRequested = false;
    EXPECT_TRUE(d->seek(0.5, true));
    EXPECT_EQ(currentNumber(*d), 48);
}

// Flash video, whose demuxer cannot seek: a later time is decoded on to, an earlier one read again from the
// start, coarse seeks as accurate ones; forward play goes on from where a seek landed.
TEST(VideoDecodeVideo, FlashVideoSeeksByDecoding)
{
    QV_REQUIRE_FIXTURE(swf, "numbered6.swf");
    auto flash = openFixture(swf);
    ASSERT_TRUE(flash);
    EXPECT_FALSE(flash->demuxerSeeks());
    const struct {
        double t;
        bool accurate;
    } seeks[] = {{4.0, true}, {1.0, true}, {5.0, false}, {0.2, false}, {2.5, true}, {2.5, true}, {0.0, true}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.t);
        ASSERT_TRUE(flash->seek(s.t, s.accurate));
        EXPECT_EQ(currentNumber(*flash), 4 * videoFrameAt(s.t));
    }
    ASSERT_TRUE(flash->seek(3.0, true));
    ASSERT_TRUE(flash->nextFrame());
    EXPECT_EQ(currentNumber(*flash), 4 * 76);
    EXPECT_FALSE(flash->videoEnded());
    ASSERT_TRUE(flash->seek(7.0, true)) << "past the end: the last picture";
    EXPECT_EQ(currentNumber(*flash), 4 * 149);
    EXPECT_TRUE(flash->videoEnded());

    QV_REQUIRE_FIXTURE(mp4, "numbered.mp4");
    auto seekable = openFixture(mp4);
    ASSERT_TRUE(seekable);
    EXPECT_TRUE(seekable->demuxerSeeks());
}

// Our planes against the ffmpeg program's conversion of the same pictures to planar 4:2:0.
struct LayoutCase {
    const char* file;
    const char* reference;
    int width, height;
    bool separatePlanes;
    bool fullRange;
    int tolerance;
    ColorMatrix matrix = ColorMatrix::BT601; // untagged: by the picture's size
};

class PictureLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PictureLayouts, PlanesMatchTheReferenceConversion)
{
    const LayoutCase& c = GetParam();
    QV_REQUIRE_FIXTURE(path, c.file);
    QV_REQUIRE_FIXTURE(refPath, c.reference);
    const QByteArray ref = DecodeTest::readAll(refPath);
    const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
    const size_t frameBytes = static_cast<size_t>(c.width) * c.height + 2u * cw * ch;
    ASSERT_EQ(static_cast<size_t>(ref.size()), 3 * frameBytes);
    auto d = openFixture(path);
    ASSERT_TRUE(d);
    // The records are kept while the decoder moves on: a picture handed out stays as it was decoded.
    std::vector<DecodeFrame> held;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(d->nextFrame());
        held.push_back(d->currentFrame());
    }
    for (int more = 0; more < 2; ++more) d->nextFrame();
    for (int i = 0; i < 3; ++i) {
        DecodeFrame& f = held[size_t(i)];
        ASSERT_EQ(f.type, DecodeFrameType::YUV420);
        ASSERT_EQ(f.width, c.width);
        ASSERT_EQ(f.height, c.height);
        ASSERT_TRUE(f.plane0 && f.plane1 && f.plane2);
        EXPECT_TRUE(f.ownsMemory);
        EXPECT_EQ(f.separatePlanes, c.separatePlanes);
        EXPECT_EQ(f.fullRange, c.fullRange);
        EXPECT_EQ(f.colorMatrix, c.matrix);
        const auto* r = reinterpret_cast<const uint8_t*>(ref.constData()) + i * frameBytes;
        struct Plane {
            const uint8_t* data;
            int stride, w, h;
            const uint8_t* expected;
        } planes[3] = {
            {f.plane0, f.lineSize0, c.width, c.height, r},
            {f.plane1, f.lineSize1, cw, ch, r + c.width * c.height},
            {f.plane2, f.lineSize2, cw, ch, r + c.width * c.height + cw * ch},
        };
        for (int p = 0; p < 3; ++p) {
            int worst = 0;
            double sum = 0;
            for (int y = 0; y < planes[p].h; ++y)  // every row, the last chroma row of odd heights included
                for (int x = 0; x < planes[p].w; ++x) {
                    const int diff = std::abs(planes[p].data[static_cast<size_t>(y) * planes[p].stride + x]
                                              - planes[p].expected[static_cast<size_t>(y) * planes[p].w + x]);
                    worst = std::max(worst, diff);
                    sum += diff;
                }
            EXPECT_LE(worst, c.tolerance) << c.file << " frame " << i << " plane " << p;
            EXPECT_LT(sum / (planes[p].w * planes[p].h), 0.5) << c.file << " frame " << i << " plane " << p;
        }
        d->releaseFrame(f);
        EXPECT_EQ(f.plane0, nullptr);
        d->releaseFrame(f);  // a second release gives back nothing
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureLayouts,
                         ::testing::Values(
                             // Padded rows: scaled into one allocation.
                             LayoutCase{"odd161x91.mkv", "odd161x91.yuv", 161, 91, false, false, 3},
                             // Unpadded rows of odd height: copied plane by plane, 46 chroma rows.
                             LayoutCase{"odd320x91.nut", "odd320x91.yuv", 320, 91, true, false, 0},
                             // Full-range 4:2:2: scaled to 4:2:0, still full range.
                             LayoutCase{"mjpeg422.avi", "mjpeg422.yuv", 320, 240, false, true, 4},
                             // 10-bit: brought to 8 bits by a scaler of several threads into pooled buffers.
                             LayoutCase{"hevc10_1440p.mkv", "hevc10_1440p.yuv", 2560, 1440, false, false, 1,
                                        ColorMatrix::BT709}),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param.file);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

TEST(VideoDecodeVideo, ImageToYuvConvertsRgbaWithTheMatrixItTags)
{
    // 5 x 3 pure red: BT.601 limited range gives Y 81, Cb 90, Cr 240.
    const int w = 5, h = 3;
    std::vector<uint8_t> rgba(w * h * 4);
    for (int i = 0; i < w * h; ++i) {
        rgba[i * 4 + 0] = 255;
        rgba[i * 4 + 3] = 255;
    }
    DecodeFrame f = VideoDecode::imageToYUV(rgba.data(), w, h);
    ASSERT_EQ(f.type, DecodeFrameType::YUV420);
    ASSERT_TRUE(f.plane0);
    EXPECT_EQ(f.width, 5);
    EXPECT_EQ(f.height, 3);
    EXPECT_FALSE(f.separatePlanes);
    EXPECT_EQ(f.colorMatrix, ColorMatrix::BT601);
    EXPECT_FALSE(f.fullRange);
    EXPECT_GE(f.lineSize0, 5);
    EXPECT_GE(f.lineSize1, 3);
    EXPECT_EQ(f.plane1, f.plane0 + f.lineSize0 * h) << "one allocation";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_NEAR(f.plane0[y * f.lineSize0 + x], 81, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {  // the last column of an odd width too
            EXPECT_NEAR(f.plane1[y * f.lineSize1 + x], 90, 1) << x << "," << y;
            EXPECT_NEAR(f.plane2[y * f.lineSize2 + x], 240, 1) << x << "," << y;
        }
    av_free(f.plane0);  // the caller frees the one allocation

    DecodeFrame none = VideoDecode::imageToYUV(nullptr, 4, 4);
    EXPECT_EQ(none.plane0, nullptr);
    DecodeFrame zero = VideoDecode::imageToYUV(rgba.data(), 0, 3);
    EXPECT_EQ(zero.plane0, nullptr);
}

TEST(VideoDecodeVideo, ReleaseGivesPixelBuffersBackThroughTheHookOnce)
{
    auto d = VideoDecode::create();
    std::vector<std::pair<void*, int>> calls;
    d->pixelBufferHook = [&calls](void* b, int release) { calls.emplace_back(b, release); };
    int buffer = 0;
    DecodeFrame f;
    f.type = DecodeFrameType::PixelBuffer;
    f.ownsMemory = false;
    f.data = &buffer;
    f.width = 16;
    f.height = 16;
    d->releaseFrame(f);
    d->releaseFrame(f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, &buffer);
    EXPECT_EQ(calls[0].second, 1);

    // Records not owned by the media library's allocator are freed with the system's.
    DecodeFrame planes;
    planes.ownsMemory = false;
    planes.separatePlanes = true;
    planes.width = 2;
    planes.plane0 = static_cast<uint8_t*>(std::malloc(4));
    planes.plane1 = static_cast<uint8_t*>(std::malloc(1));
    planes.plane2 = static_cast<uint8_t*>(std::malloc(1));
    d->releaseFrame(planes);
    EXPECT_EQ(planes.plane0, nullptr);
}

TEST(VideoDecodeVideo, NoPictureBeforeTheFirstDecode)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto d = openFixture(path);
    ASSERT_TRUE(d);
    DecodeFrame f = d->currentFrame();
    EXPECT_EQ(f.plane0, nullptr);
    EXPECT_EQ(f.width, 0);
    d->releaseFrame(f);
    EXPECT_EQ(d->currentFrameIndex, -1);
}

struct SpeedCase {
    double play, media;
};

TEST(VideoDecodeSpeed, PlayAndMediaTimeFollowTheCurveBothWays)
{
    auto d = VideoDecode::create();
    d->stopRequested = true;  // no seek: the object is not open
    // Speed 1 up to 1 s of media, then 2x up to 3 s, then half speed.
    d->setSpeedPoints({{1.0f, 2.0f, 0}, {3.0f, 0.5f, 0}}, 0.5);
    EXPECT_DOUBLE_EQ(d->baseSpeed, 1.0) << "before the first point";
    const SpeedCase cases[] = {
        {0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {1.5, 2.0}, {2.0, 3.0}, {3.0, 3.5}, {4.0, 4.0},
    };
    for (const SpeedCase& c : cases) {
        EXPECT_NEAR(d->mediaTimeForPlayTime(c.play), c.media, 1e-9) << "play " << c.play;
        EXPECT_NEAR(d->playTimeForMediaTime(c.media), c.play, 1e-9) << "media " << c.media;
    }
    EXPECT_DOUBLE_EQ(d->speedAtPlayTime(0.5), 1.0);
    EXPECT_DOUBLE_EQ(d->speedAtPlayTime(1.5), 2.0);
    EXPECT_DOUBLE_EQ(d->speedAtPlayTime(2.5), 0.5);
    EXPECT_DOUBLE_EQ(d->speedAtMediaTime(0.9), 1.0);
    EXPECT_DOUBLE_EQ(d->speedAtMediaTime(2.0), 2.0);
    EXPECT_DOUBLE_EQ(d->speedAtMediaTime(3.0), 0.5);
    d->setSpeedPoints({{1.0f, 2.0f, 0}}, 1.5);
    EXPECT_DOUBLE_EQ(d->baseSpeed, 2.0);
    EXPECT_DOUBLE_EQ(d->currentSpeed, 2.0);

    // A speed of 0 counts as 0.01: time still advances.
    d->setSpeedPoints({{0.0f, 0.0f, 0}}, 0);
    EXPECT_NEAR(d->mediaTimeForPlayTime(100), 1.0, 1e-9);
    EXPECT_NEAR(d->playTimeForMediaTime(1.0), 100, 1e-9);

    d->setSpeedPoints({}, 0);
    EXPECT_DOUBLE_EQ(d->mediaTimeForPlayTime(2.5), 2.5);
    d->fps = 25;
    EXPECT_EQ(d->frameIndexForPlayTime(1.999), 49);
    EXPECT_DOUBLE_EQ(d->playTimeForFrameIndex(50), 2.0);
}

} // namespace
