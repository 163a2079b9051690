// The video reader's requests over the seek-sweep files (every container and group-of-pictures structure
// users bring): back, far ahead and stepping on, each answered with the picture of its time; requests at
// random times on one tick per picture (AVI, 1/25) and on Matroska's milliseconds answered with the last
// picture that starts at or before them; and preview stepping over 24 fps Matroska (millisecond timestamps)
// and the AVI showing every picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../decode/DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "RenderTestSupport.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVVideoSource.h"
#include "render/QVVideoSourceReader.h"

namespace {

using Reader = QVVideoSourceReader;

std::shared_ptr<Reader> readerFor(const std::shared_ptr<QVSource>& clip, int status = 0)
{
    return std::static_pointer_cast<Reader>(QVSourceReader::sourceReaderForSource(clip, QSizeF(320, 240), status));
}

// One request; the number drawn in the picture it answered with (-1 when the block did not run).
int pictureAt(Reader& reader, double playTime, bool preview = false)
{
    reader.setCurrentTime(playTime);
    int number = -1;
    auto block = [&number](std::shared_ptr<QVMetalImageInput> input, std::shared_ptr<QVMetalImageOutput>) {
        number = RenderTest::drawnNumber(input.get());
    };
    if (preview) {
        reader.updateReviewWithComplention(block);
    } else {
        reader.updateWithComplention(block);
    }
    return number;
}

// The sweep files: 6 s at 25 fps; the picture of time t (the one ffprobe shows then) draws 4 x its index.
int expectedAt(double t)
{
    return 4 * std::min(149, static_cast<int>(std::floor(t / 0.04 + 1e-9)));
}

class ReaderSeekSweep : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderSeekSweep, BackFarAheadAndStepsShowThePictureOfEachTime)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam()));
    auto reader = readerFor(RenderTest::videoClip(path, 0, 6, 6));
    ASSERT_TRUE(reader && reader->isVisiable());
    reader->setFps(25);
    struct Leg {
        double start;
        int steps;    // display requests one frame apart after the first
        bool jumps;   // the first request lies past the next key frame: a seek, not a long decode
    };
    // Middles of pictures and exact frame starts; jumps from early pictures to late ones, back, and ahead
    // again across group boundaries.
    const Leg legs[] = {{3.3, 4, true}, {0.5, 6, false}, {5.1, 8, true}, {1.22, 3, false},
                        {4.04, 6, true}, {0.0, 2, false}, {2.62, 5, true}, {5.9, 3, true}};
    for (const Leg& leg : legs) {
        const uint64_t seeks = reader->seekCount();
        for (int k = 0; k <= leg.steps; ++k) {
            const double t = leg.start + 0.04 * k;
            EXPECT_EQ(pictureAt(*reader, t), expectedAt(t)) << "leg from " << leg.start << ", step " << k;
            if (k == 0 && leg.jumps) {
                EXPECT_GT(reader->seekCount(), seeks) << "far ahead to " << t;
            }
        }
        // Stepping on decodes on.
        if (!leg.jumps) EXPECT_LE(reader->seekCount(), seeks + 1) << "leg from " << leg.start;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderSeekSweep,
                         ::testing::Values("sweep_b.mp4", "sweep_b.mkv", "sweep_gop10.ts", "sweep_open.m2ts",
                                           "sweep_mpeg2.mpg", "sweep_mpeg2_nopts.mpg", "sweep_hevc.mkv"),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

TEST(ReaderSeekCost, AJumpPastTheNextKeyFrameSeeksAndOneWithinItsGroupDecodesOn)
{
    // sweep_b.mp4: key frames every 2 s, in the file's index.
    QV_REQUIRE_FIXTURE(path, "sweep_b.mp4");
    auto reader = readerFor(RenderTest::videoClip(path, 0, 6, 6));
    reader->setFps(25);
    EXPECT_EQ(pictureAt(*reader, 2.3), expectedAt(2.3));
    uint64_t seeks = reader->seekCount();
    EXPECT_EQ(pictureAt(*reader, 3.9), expectedAt(3.9)); // 1.6 s on, inside the group: decoded on
    EXPECT_EQ(reader->seekCount(), seeks);
    EXPECT_EQ(pictureAt(*reader, 5.1), expectedAt(5.1)); // 1.2 s on, past the key frame at 4 s: a seek
    EXPECT_EQ(reader->seekCount(), seeks + 1);
    for (double t = 5.14; t < 5.5; t += 0.04) EXPECT_EQ(pictureAt(*reader, t), expectedAt(t)) << t;
    EXPECT_EQ(reader->seekCount(), seeks + 1);
}

TEST(ReaderCoveringPicture, RequestsAtRandomTimesShowThePictureThatStartsAtOrBeforeThem)
{
    struct Case {
        const char* fixture;
        int rate; // testsrc draws the time in hundredths, truncated: index x 100 / rate
    };
    for (const Case& c : {Case{"numbered_mpeg4.avi", 25}, Case{"step_h264_24.mkv", 24}}) {
        SCOPED_TRACE(c.fixture);
        QV_REQUIRE_FIXTURE(path, QString::fromLatin1(c.fixture));
        const std::vector<double> starts = DecodeTest::probedTimes(path);
        ASSERT_GE(starts.size(), 20u) << "no .times beside the fixture";
        const double end = starts.back() + 1.0 / c.rate;
        auto reader = readerFor(RenderTest::videoClip(path, 0, end, end));
        ASSERT_TRUE(reader && reader->isVisiable());
        reader->setFps(c.rate);
        std::mt19937 gen(87);
        std::uniform_real_distribution<double> dist(0.0, end);
        int shown = -1; // index of the picture the last request showed
        for (int i = 0; i < 200; ++i) {
            const double t = dist(gen);
            const auto after = std::upper_bound(starts.begin(), starts.end(), t + 1e-9);
            int k = after == starts.begin() ? 0 : int(after - starts.begin()) - 1;
            // Less than a frame interval behind the picture shown, that picture stands (no seek back).
            if (shown >= 0 && t < starts[shown] && t >= starts[shown] - 1.0 / c.rate) k = shown;
            EXPECT_EQ(pictureAt(*reader, t), k * 100 / c.rate) << "request at " << t;
            shown = k;
        }
    }
}

TEST(ReaderFrameStep, PreviewStepsShowEveryPictureOfA24FpsMatroskaFile)
{
    // 3 s of 1280x720 HEVC 10-bit at 24 fps: 72 pictures, their starts rounded to milliseconds.
    QV_REQUIRE_FIXTURE(path, "step_hevc_24.mkv");
    auto reader = readerFor(RenderTest::videoClip(path, 0, 3, 3), 1);
    ASSERT_TRUE(reader && reader->isVisiable());
    reader->setFps(24);
    std::vector<int> numbers;
    for (int i = 0; i < 72; ++i) numbers.push_back(pictureAt(*reader, i / 24.0, true));
    for (int i = 0; i < 72; ++i) {
        // testsrc draws the time in hundredths, truncated.
        EXPECT_EQ(numbers[i], i * 100 / 24) << "preview step " << i;
    }
}

TEST(ReaderFrameStep, PreviewStepsShowEveryPictureOfOneTickPerPicture)
{
    // One second of MPEG-4 in AVI at 25 fps, time base 1/25: 25 pictures, the picture k drawing 4 x k.
    QV_REQUIRE_FIXTURE(path, "numbered_mpeg4.avi");
    auto reader = readerFor(RenderTest::videoClip(path, 0, 1, 1), 1);
    ASSERT_TRUE(reader && reader->isVisiable());
    reader->setFps(25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(pictureAt(*reader, i / 25.0, true), 4 * i) << "preview step " << i;
}

// Backward play: display requests stepping back from the end down to the start show the picture of each
// time across every group; the pictures come from the backward cache, with no seek of the reader's decoder,
// and a forward request afterwards shows its own picture again.
TEST(ReaderBackwardPlay, StepsBackShowThePictureOfEachTimeWithoutASeekPerPicture)
{
    for (const char* fixture : {"sweep_b.mp4", "sweep_open.m2ts", "sweep_hevc.mkv"}) {
        SCOPED_TRACE(fixture);
        QV_REQUIRE_FIXTURE(path, QString::fromLatin1(fixture));
        auto reader = readerFor(RenderTest::videoClip(path, 0, 6, 6));
        ASSERT_TRUE(reader && reader->isVisiable());
        reader->setFps(25);
        EXPECT_EQ(pictureAt(*reader, 5.98), expectedAt(5.98));
        // Two pictures back: the backward cache starts there (one seek of its own).
        const uint64_t seeks = reader->seekCount();
        EXPECT_EQ(pictureAt(*reader, 5.90), expectedAt(5.90));
        // Steps of more than two pictures: each more than a frame interval behind the picture shown (within
        // one, that picture stands).
        for (double t = 5.81; t > 0; t -= 0.09) EXPECT_EQ(pictureAt(*reader, t), expectedAt(t)) << t;
        EXPECT_EQ(reader->seekCount(), seeks + 1);
        EXPECT_EQ(pictureAt(*reader, 3.02), expectedAt(3.02));
    }
}

} // namespace
