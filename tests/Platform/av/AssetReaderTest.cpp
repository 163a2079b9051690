/*
 * Reads media files through AssetReader and compares what its outputs deliver with known lengths,
 * levels, frequencies, sizes and times. The tests that read share one order: create the reader,
 * add outputs, set a time range if wanted, start, then pull an output until it gives null. Sound
 * goes through drainAudio, which gathers the first channel so that Capture can measure it, while
 * pictures are checked buffer by buffer. Completion is checked after the pulls, since the reader's
 * status stays at Reading while an output still has data to deliver.
 */
#include "av/AssetReader.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>

#include "QVTestSupport.h"

namespace {

// Everything an output delivers, as floats of the first channel, with the buffers' times.
struct Capture {
    std::vector<float> left;
    std::vector<double> times;
    std::vector<int> frames;
    int rate = 0;
    int channels = 0;
    SampleFormat format = SampleFormat::Int16;
    double seconds() const { return rate ? static_cast<double>(left.size()) / rate : 0; }
    float peak() const
    {
        float p = 0;
        for (float v : left) p = std::max(p, std::fabs(v));
        return p;
    }
    // Frequency from the upward crossings, with a hysteresis of a fifth of the peak against coding noise.
    double frequency() const
    {
        // A crossing counts when the signal rises above h after having been below -h; with a peak
        // of 0.05, h is 0.01 and ripples inside 0.01 are ignored. Three seconds of 440 Hz give
        // about 1320 crossings, and dividing by the length gives 440 again. Silence has no value
        // below -h and yields 0.
        const float h = peak() / 5;
        int crossings = 0;
        bool low = false;
        for (float v : left) {
            if (v < -h) low = true;
            if (low && v > h) {
                ++crossings;
                low = false;
            }
        }
        return seconds() > 0 ? crossings / seconds() : 0;
    }
};

// Pulls until null, which also lets the reader reach its end. Rate, channels and format are those
// of the last buffer; times and frames keep one entry per buffer for the check of gaps.
Capture drainAudio(AssetReaderTrackOutput& out)
{
    Capture c;
    while (auto sb = out.copyNextSampleBuffer()) {
        EXPECT_FALSE(sb->isVideo());
        c.rate = sb->sampleRate();
        c.channels = sb->channels();
        c.format = sb->sampleFormat();
        c.times.push_back(sb->presentationTime());
        c.frames.push_back(sb->frameCount());
        for (int i = 0; i < sb->frameCount(); ++i) {
            // Samples are interleaved, so frame i starts at i times the channel count and its
            // first sample is the left one.
            const size_t at = static_cast<size_t>(i) * sb->channels();
            if (sb->sampleFormat() == SampleFormat::Int16) {
                int16_t v;
                std::memcpy(&v, sb->data() + at * 2, 2);
                c.left.push_back(v / 32767.0f);
            } else {
                float v;
                std::memcpy(&v, sb->data() + at * 4, 4);
                c.left.push_back(v);
            }
        }
    }
    return c;
}

struct SoundCase {
    const char* fixture;
    AssetReaderAudioSettings settings;
    double seconds;
    double frequency;
    double peak; // as the ffmpeg program measures the left channel of the same conversion
};

class AssetReaderSound : public ::testing::TestWithParam<SoundCase> {};

} // namespace

TEST_P(AssetReaderSound, DeliversTheTrackAtTheAskedFormat)
{
    const SoundCase& c = GetParam();
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(c.fixture));
    auto reader = AssetReader::create(path);
    ASSERT_TRUE(reader.ok());
    auto out = reader.value()->addAudioOutput(c.settings);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(reader.value()->startReading());
    const Capture cap = drainAudio(*out);
    EXPECT_EQ(reader.value()->status(), AssetReader::Status::Completed);
    EXPECT_EQ(cap.rate, c.settings.sampleRate);
    EXPECT_EQ(cap.channels, c.settings.channels);
    EXPECT_EQ(cap.format, c.settings.sampleFormat);
    EXPECT_NEAR(cap.seconds(), c.seconds, 0.05);
    EXPECT_NEAR(cap.peak(), c.peak, c.peak * 0.1);
    EXPECT_NEAR(cap.frequency(), c.frequency, c.frequency * 0.01);
    // Buffers follow each other without gaps or overlaps.
    for (size_t i = 1; i < cap.times.size(); ++i)
        ASSERT_NEAR(cap.times[i], cap.times[i - 1] + static_cast<double>(cap.frames[i - 1]) / cap.rate, 1e-6) << i;
}

// pattern.mp4 comes twice, at different rates, channel counts and sample formats, with a peak for
// each. Names use the index because the dot in a fixture name is not allowed in a test name.
INSTANTIATE_TEST_SUITE_P(
    Platform, AssetReaderSound,
    ::testing::Values(SoundCase{"tone.m4a", {44100, 2, SampleFormat::Int16}, 3.0, 440, 0.0479},
                      SoundCase{"pattern.mp4", {44100, 2, SampleFormat::Int16}, 4.0, 1000, 0.0525},
                      SoundCase{"pattern.mp4", {22050, 1, SampleFormat::Float32}, 4.0, 1000, 0.0733},
                      SoundCase{"mono.wav", {48000, 2, SampleFormat::Float32}, 2.0, 440, 0.0442},
                      SoundCase{"surround51.wav", {44100, 2, SampleFormat::Int16}, 2.0, 440, 0.0624}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(AssetReader, CutsSoundToTheTimeRange)
{
    QV_REQUIRE_FIXTURE(path, "tone.m4a");
    auto reader = AssetReader::create(path).value();
    auto out = reader->addAudioOutput({44100, 2, SampleFormat::Int16});
    reader->setTimeRange(1.25, 1.0);
    ASSERT_TRUE(reader->startReading());
    const Capture cap = drainAudio(*out);
    ASSERT_FALSE(cap.times.empty());
    // 1.25 s is sample 55125 at 44100 Hz; the first buffer must start within one sample of it, and
    // 1.0 s of sound is 44100 samples, give or take two.
    EXPECT_NEAR(cap.times.front(), 1.25, 1.0 / 44100);
    EXPECT_NEAR(static_cast<double>(cap.left.size()), 44100.0, 2.0);
}

TEST(AssetReader, DeliversPicturesInOrderAtTheAskedSizeAndFormat)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    struct Case {
        AssetReaderVideoSettings settings;
        uint32_t format;
        int width, height;
    };
    // Zero sizes ask for the picture's own 320 by 240 and a zero format for planar 4:2:0; the
    // other values demand scaling, conversion or both.
    for (const Case& c : {Case{{kPixelFormat32BGRA, 0, 0}, kPixelFormat32BGRA, 320, 240},
                          Case{{kPixelFormat32BGRA, 160, 90}, kPixelFormat32BGRA, 160, 90},
                          Case{{0, 0, 0}, kPixelFormat420YpCbCr8Planar, 320, 240},
                          Case{{kPixelFormat420YpCbCr8BiPlanarVideoRange, 100, 50},
                               kPixelFormat420YpCbCr8BiPlanarVideoRange, 100, 50}}) {
        // A new reader for each case, because outputs cannot be added once reading has started.
        auto reader = AssetReader::create(path).value();
        auto out = reader->addVideoOutput(c.settings);
        ASSERT_NE(out, nullptr);
        reader->setTimeRange(2.0);
        ASSERT_TRUE(reader->startReading());
        std::vector<double> times;
        while (auto sb = out->copyNextSampleBuffer()) {
            ASSERT_TRUE(sb->isVideo());
            EXPECT_EQ(sb->imageBuffer()->pixelFormat(), c.format);
            EXPECT_EQ(sb->imageBuffer()->width(), c.width);
            EXPECT_EQ(sb->imageBuffer()->height(), c.height);
            EXPECT_NEAR(sb->duration(), 0.04, 1e-6);
            times.push_back(sb->presentationTime());
        }
        ASSERT_EQ(times.size(), 50u) << "frames from 2.0 s to the end";
        // 25 pictures a second over a 4 s file: from 2.00 to 3.96 s in steps of 0.04.
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 2.0 + 0.04 * i, 1e-6);
    }
}

TEST(AssetReader, OutputsOfOneReaderArePulledIndependently)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto reader = AssetReader::create(path).value();
    auto video = reader->addVideoOutput({kPixelFormat32BGRA, 32, 24});
    auto audio = reader->addAudioOutput({});
    ASSERT_TRUE(reader->startReading());
    EXPECT_EQ(reader->addVideoOutput({}), nullptr) << "no outputs once reading";
    int frames = 0;
    while (video->copyNextSampleBuffer()) ++frames;
    EXPECT_EQ(frames, 100);
    // The video is pulled to its end before the first pull of sound, so the reader must keep the
    // sound available and may not report completion yet.
    EXPECT_EQ(reader->status(), AssetReader::Status::Reading) << "the sound is not read yet";
    EXPECT_NEAR(drainAudio(*audio).seconds(), 4.0, 0.05);
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
}

TEST(AssetReader, CancelEndsEveryOutput)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto reader = AssetReader::create(path).value();
    auto video = reader->addVideoOutput({});
    ASSERT_TRUE(reader->startReading());
    // One picture has to arrive first, so that the null after the cancel comes from the cancel and
    // not from an empty track.
    ASSERT_NE(video->copyNextSampleBuffer(), nullptr);
    reader->cancelReading();
    EXPECT_EQ(video->copyNextSampleBuffer(), nullptr);
    EXPECT_EQ(reader->status(), AssetReader::Status::Cancelled);
}

TEST(AssetReader, TracksAFileLacksGiveNoOutput)
{
    QV_REQUIRE_FIXTURE(sound, "tone.m4a");
    QV_REQUIRE_FIXTURE(silent, "odd161x91.mkv");
    EXPECT_EQ(AssetReader::create(sound).value()->addVideoOutput({}), nullptr);
    EXPECT_EQ(AssetReader::create(silent).value()->addAudioOutput({}), nullptr);
    EXPECT_FALSE(AssetReader::create(QVTest::makeTempDir() + QStringLiteral("/none.mp4")).ok());
}

// A container whose demuxer refuses seeks (SWF): a range that starts later is read forward from the start, the
// pictures before it dropped, and its first picture is the one at the range's start.
TEST(AssetReader, UnseekableFileIsReadForwardToTheRange)
{
    const QString path = QVTest::makeTempDir() + QStringLiteral("/unseekable.swf");
    // Needs the ffmpeg program; execute returns a negative number when it cannot be started, which
    // fails here too. The file holds 6 s at 25 pictures a second.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=6",
                                 "-c:v", "flv1", "-an", path}),
              0);
    auto reader = AssetReader::create(path).value();
    auto out = reader->addVideoOutput({kPixelFormat32BGRA, 0, 0});
    ASSERT_NE(out, nullptr);
    reader->setTimeRange(4.0, 1.0);
    ASSERT_TRUE(reader->startReading());
    std::vector<double> times;
    while (auto sb = out->copyNextSampleBuffer()) times.push_back(sb->presentationTime());
    ASSERT_FALSE(times.empty());
    // One picture lasts 0.04 s, so the first may be off by one at most; 1 s then holds 25, give or
    // take one.
    EXPECT_NEAR(times.front(), 4.0, 0.041);
    EXPECT_NEAR(double(times.size()), 25.0, 1.0);
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
}
