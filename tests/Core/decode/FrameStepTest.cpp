// Frame stepping at the common film and video rates, in Matroska (timestamps rounded to milliseconds), MP4
// and AVI (one tick per picture): every picture once, in order, at the time ffprobe gives it, also after a
// seek and for requests at the frame rate's exact times.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "decode/VideoDecode.h"

namespace {

using DecodeTest::kProbeTolerance;

using DecodeTest::probedTimes;

class FrameStep : public ::testing::TestWithParam<const char*> {};

TEST_P(FrameStep, NextFrameGivesEveryPictureOnceAtItsProbedTime)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam()));
    const std::vector<double> times = probedTimes(path);
    ASSERT_GE(times.size(), 20u) << "no .times beside the fixture";
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(path, 2, 44100));
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_TRUE(d->nextFrame()) << "step " << i;
        DecodeFrame f = d->currentFrame();
        ASSERT_NEAR(f.time, times[i], kProbeTolerance) << "step " << i << " of " << times.size();
        d->releaseFrame(f);
    }
    EXPECT_FALSE(d->nextFrame()) << "no picture after the last";
}

TEST_P(FrameStep, SteppingGoesOnFromASeekAndRequestsAtFrameTimesFindTheirPicture)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam()));
    const std::vector<double> times = probedTimes(path);
    ASSERT_GE(times.size(), 20u);
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(path, 2, 44100));
    // A seek to a picture's own (rounded) time, then steps: the pictures after it, none twice.
    for (size_t at : {times.size() / 2, size_t(5), times.size() - 10}) {
        ASSERT_TRUE(d->seek(times[at], true)) << at;
        for (size_t i = at; i < at + 6; ++i) {
            if (i > at) {
                ASSERT_TRUE(d->nextFrame()) << "step to " << i;
            }
            DecodeFrame f = d->currentFrame();
            EXPECT_NEAR(f.time, times[i], kProbeTolerance) << "seek to picture " << at << ", step to " << i;
            d->releaseFrame(f);
        }
    }
    // A request at each index's exact time (what a project at the file's rate asks for) shows that index's
    // picture, whichever way its timestamp was rounded.
    ASSERT_TRUE(d->seek(0, true));
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_TRUE(d->frameAtTime(static_cast<double>(i) / d->fps)) << i;
        DecodeFrame f = d->currentFrame();
        EXPECT_NEAR(f.time, times[i], kProbeTolerance) << "request for index " << i;
        d->releaseFrame(f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FrameStep,
    ::testing::Values("step_h264_23.976.mkv", "step_h264_24.mkv", "step_h264_25.mkv", "step_h264_29.97.mkv",
                      "step_h264_30.mkv", "step_h264_50.mkv", "step_h264_60.mkv", "step_hevc_23.976.mkv",
                      "step_hevc_24.mkv", "step_hevc_25.mkv", "step_hevc_29.97.mkv", "step_hevc_30.mkv",
                      "step_hevc_50.mkv", "step_hevc_60.mkv", "step_h264_23.976.mp4", "step_h264_24.mp4",
                      "step_h264_25.mp4", "step_h264_29.97.mp4", "step_h264_30.mp4", "step_h264_50.mp4",
                      "step_h264_60.mp4", "step_hevc_23.976.mp4", "step_hevc_24.mp4", "step_hevc_25.mp4",
                      "step_hevc_29.97.mp4", "step_hevc_30.mp4", "step_hevc_50.mp4", "step_hevc_60.mp4",
                      "numbered_mpeg4.avi"),
    [](const auto& info) {
        QString n = QString::fromLatin1(info.param);
        return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
    });

} // namespace
