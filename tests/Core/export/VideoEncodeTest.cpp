// The media-library encoder: codec names, the files it writes, its failures and cancel.
#include "export/VideoEncode.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <QDir>
#include <QFile>

#include "EncoderTestSupport.h"

namespace {

using encodertest::ClipRequest;

// Lookup is by exact spelling and case: "H264" resolves while "h264" gives AV_CODEC_ID_NONE, and
// "AAC Audio" resolves while "aac" does not. An empty name also gives AV_CODEC_ID_NONE.
TEST(VideoEncodeNames, CodecTableIsExactAndOrdered)
{
    struct Case {
        const char* name;
        AVCodecID id;
    };
    // Names and ids are not one to one. Both ProRes names share an id, "OGG" stands for FLAC, and
    // the two PCM names differ in byte order: "Linear PCM" is little-endian, "AIFF" big-endian.
    const Case cases[] = {
        {"H264", AV_CODEC_ID_H264},        {"H265", AV_CODEC_ID_HEVC},           {"AAC Audio", AV_CODEC_ID_AAC},
        {"aac", AV_CODEC_ID_NONE},         {"MPEG Audio", AV_CODEC_ID_MP2},      {"Apple ProRes 422 HQ", AV_CODEC_ID_PRORES},
        {"Apple ProRes", AV_CODEC_ID_PRORES}, {"OGG", AV_CODEC_ID_FLAC},          {"AMR", AV_CODEC_ID_AMR_NB},
        {"MPEG2", AV_CODEC_ID_MPEG2VIDEO}, {"MPEG1VIDEO", AV_CODEC_ID_MPEG1VIDEO}, {"Linear PCM", AV_CODEC_ID_PCM_S16LE},
        {"AIFF", AV_CODEC_ID_PCM_S16BE},   {"", AV_CODEC_ID_NONE},               {"h264", AV_CODEC_ID_NONE},
    };
    // The name is streamed into the failure text because the ids alone would not tell which entry
    // broke.
    for (const Case& c : cases) EXPECT_EQ(VideoEncode::codecIdForName(QString::fromLatin1(c.name)), c.id) << c.name;
}

// SetUp runs before each test body, so dir_ is filled by the time path() is called. path() only
// joins names and creates nothing, which lets the tests assert that a file is absent.
class VideoEncodeTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = QVTest::makeTempDir(QStringLiteral("videoencode")); }
    QString path(const QString& name) const { return QDir(dir_).filePath(name); }
    QString dir_;
};

// One row per catalogue format (its first pair), plus the frame rates whose steps collide with the export's
// 1/30 s project step; every file is read back whole.
TEST_F(VideoEncodeTest, WritesEachFormatWithRisingTimestampsAndFullSound)
{
    struct Row {
        const char* ext;
        const char* video;
        const char* audio;
        int width, height;
        float fps;
        int sampleRate;
        const char* channel;
    };
    // Rates that are not whole, such as 29.97, sit beside whole ones because their frame times
    // fall unevenly on a time base. Several sounds appear under two names, AC-3 and AC3 or MPEG
    // Audio and MP2, so both spellings are put through a real encode.
    const Row rows[] = {
        {"mkv", "H264", "AAC", 320, 240, 24, 44100, "Stereo"},
        {"mkv", "MPEG-4", "AC-3", 320, 240, 29.97f, 48000, "Stereo"},
        {"avi", "H264", "MPEG Audio", 320, 240, 24, 44100, "Stereo"},
        {"avi", "MPEG-4", "MPEG Audio", 320, 240, 29.97f, 22050, "Stereo"},
        {"mov", "H265", "MP3", 320, 240, 25, 44100, "Mono"},
        {"wmv", "WMV2", "WMAV2", 320, 240, 25, 44100, "Stereo"},
        {"flv", "FLV1", "AAC", 320, 240, 30, 44100, "Stereo"},
        {"ts", "MPEG2", "MPEG Audio", 320, 240, 25, 48000, "Stereo"},
        {"mpeg", "MPEG2", "MPEG Audio", 320, 240, 25, 44100, "Stereo"},
        {"avi", "H263", "AAC", 352, 288, 25, 44100, "Mono"},
        {"3gp", "MPEG-4", "AAC", 176, 144, 16, 16000, "Mono"},
        {"vob", "MPEG2", "AC3", 320, 240, 25, 48000, "Stereo"},
        {"swf", "MJPEG", "MP3", 320, 240, 25, 44100, "Stereo"},
        {"mpg", "MPEG1VIDEO", "MP2", 320, 240, 24, 44100, "Stereo"},
        // Sides that are even but no multiple of 4 or 16 are kept by every codec.
        {"mkv", "H264", "AAC", 182, 322, 25, 44100, "Stereo"},
        {"wmv", "WMV2", "WMAV2", 182, 322, 25, 44100, "Stereo"},
        {"flv", "FLV1", "AAC", 182, 322, 25, 44100, "Stereo"},
        {"ts", "MPEG2", "MPEG Audio", 182, 322, 25, 48000, "Stereo"},
        {"mpg", "MPEG1VIDEO", "MP2", 182, 322, 25, 44100, "Stereo"},
        {"swf", "MJPEG", "MP3", 182, 322, 25, 44100, "Stereo"},
        {"mts", "H264", "AC3", 320, 240, 30, 48000, "Stereo"},
        {"mov", "Apple ProRes 422 LT", "Linear PCM", 320, 240, 25, 48000, "Stereo"},
        {"m4v", "MPEG-4", "AAC", 1000, 562, 25, 44100, "Stereo"},
    };
    for (const Row& row : rows) {
        // A fresh request for each row keeps settings from leaking into the next. Length and bit
        // rates are not set here and stay at the request's defaults.
        ClipRequest r;
        r.extension = QString::fromLatin1(row.ext);
        r.videoCodec = QString::fromLatin1(row.video);
        r.audioCodec = QString::fromLatin1(row.audio);
        r.width = row.width;
        r.height = row.height;
        r.fps = row.fps;
        r.sampleRate = row.sampleRate;
        r.channel = QString::fromLatin1(row.channel);
        // Spaces become underscores over the whole name, so the ProRes row writes
        // Apple_ProRes_422_LT_Linear_PCM.mov. Rows that differ only in size share a name: both mkv
        // H264/AAC rows write H264_AAC.mkv. That works because each file is checked before the
        // next row runs.
        const QString out = path(QStringLiteral("%1_%2.%3").arg(row.video, row.audio, row.ext).replace(QLatin1Char(' '), QLatin1Char('_')));
        const QString label = QStringLiteral("%1 %2/%3 at %4 fps").arg(row.ext, row.video, row.audio).arg(row.fps);
        const QString error = encodertest::encodeWithVideoEncode(r, out);
        // A failed encode ends the test, since there is no finished file to read back. Problems
        // found in a written file only mark the row, and the later rows still run.
        ASSERT_TRUE(error.isEmpty()) << qPrintable(label) << ": " << qPrintable(error);
        // Sides kept, odd ones down to even; never padded.
        const int width = r.videoCodec == QLatin1String("H263") ? r.width : r.width / 2 * 2;
        // Integer division does the rounding: 323 / 2 * 2 would give 322. Every row has even
        // sides, so the expected size here equals the requested one.
        const QString problems = encodertest::checkWritten(r, out, width, r.height / 2 * 2);
        EXPECT_TRUE(problems.isEmpty()) << qPrintable(label) << ": " << qPrintable(problems);
    }
}

TEST_F(VideoEncodeTest, SoundOnlyOutputsIncludingAmrNb)
{
    // The expected rate and channels have their own columns because narrow-band AMR is 8000 Hz
    // mono by definition: that row asks for 44100 Hz stereo and must come back converted. The
    // other rows must keep what they asked for.
    const struct {
        const char* ext;
        const char* codec;
        int rate;
        const char* channel;
        int expectRate;
        int expectChannels;
    } rows[] = {
        {"amr", "AMR", 44100, "Stereo", 8000, 1},
        {"flac", "FLAC", 44100, "Stereo", 44100, 2},
        {"wav", "WAV", 22050, "Mono", 22050, 1},
        {"m4a", "M4A", 48000, "Stereo", 48000, 2},
        {"wma", "WMA", 44100, "Stereo", 44100, 2},
        {"wv", "WavPack", 32000, "Stereo", 32000, 2},
    };
    for (const auto& row : rows) {
        ClipRequest r;
        r.extension = QString::fromLatin1(row.ext);
        r.audioCodec = QString::fromLatin1(row.codec);
        r.sampleRate = row.rate;
        r.channel = QString::fromLatin1(row.channel);
        r.seconds = 0.7;
        const QString out = path(QStringLiteral("sound.%1").arg(row.ext));
        const QString error = encodertest::encodeWithVideoEncode(r, out);
        ASSERT_TRUE(error.isEmpty()) << row.codec << ": " << qPrintable(error);
        const encodertest::WrittenFile f = encodertest::readWritten(out);
        // This has to stop the test when there is no sound stream, because the checks below read
        // through the optional.
        ASSERT_TRUE(f.audio.has_value()) << row.codec;
        EXPECT_FALSE(f.video.has_value()) << row.codec;
        EXPECT_EQ(f.audio->sampleRate, row.expectRate) << row.codec;
        EXPECT_EQ(f.audio->channels, row.expectChannels) << row.codec;
        // Samples divided by the rate give seconds: 5600 samples at 8000 Hz are 0.7 s. Only a
        // lower bound is checked, since a codec working in whole blocks may pad the end.
        EXPECT_GE(double(f.audio->decodedSamples) / row.expectRate, r.seconds - encodertest::audioTolerance(r)) << row.codec;
        EXPECT_TRUE(f.audio->rising) << row.codec;
    }
}

// A slot is 1024 / 48000 s, about 0.02133 s. The time 0.0213 s works out at 0.998 slots and still
// counts as slot 1, while 1 s works out at 46.875 and belongs to slot 46.
TEST_F(VideoEncodeTest, AudioBlockIndexFollowsTheCallersClock)
{
    // Blocks at 0, 0.0213 and 0.0426 s take slots 0, 1, 2; a block at 1 s leaves silence up to slot 46.
    ClipRequest r;
    const QString out = path(QStringLiteral("gap.m4a"));
    // Declared before the encoder, so it is destroyed after it and the address given to openOutput
    // stays valid for the encoder's whole life.
    encodertest::CallbackState state;
    VideoEncode enc;
    // An empty video codec name, with zero bit rate, size and frame rate, opens an output with
    // sound only.
    ASSERT_TRUE(enc.openOutput(out, QString(), 0, QStringLiteral("AAC"), 48000, 0, 0, 0, QStringLiteral("Mono"), 96,
                               encodertest::recordCallback, &state));
    const std::vector<int16_t> block = encodertest::toInt16(encodertest::tone(0, 1024, 1, 48000));
    for (float t : {0.0f, 0.0213f, 0.0426f, 1.0f}) enc.writeAudioSamples(block.data(), 1024, 48000, 1, t);
    ASSERT_TRUE(enc.finish()) << qPrintable(state.message);
    const encodertest::WrittenFile f = encodertest::readWritten(out);
    ASSERT_TRUE(f.audio.has_value());
    // 47 blocks of 1024 samples (slot 46 is the last), all present.
    EXPECT_GE(f.audio->decodedSamples, 47 * 1024);
    // If the gap were dropped, only the four written blocks would remain, about 4096 samples
    // instead of at least 48128. The upper bound of 50176 leaves two blocks for the codec's own
    // padding.
    EXPECT_LE(f.audio->decodedSamples, 49 * 1024);
}

TEST_F(VideoEncodeTest, MpegRatesAboveTheSmallBufferStillEncode)
{
    // 12000 kbit/s at 25 fps is 480 kbit a frame, twice the old fixed buffer: the buffer follows the rate.
    const struct {
        const char* ext;
        const char* video;
        const char* audio;
        int kbps;
    } rows[] = {
        {"ts", "MPEG2", "MPEG Audio", 12000},
        {"mpeg", "MPEG2", "MPEG Audio", 12000},
        {"mpg", "MPEG1VIDEO", "MP2", 12000},
        {"ts", "MPEG2", "MPEG Audio", 40000},
    };
    // At 25 fps the 40000 kbit/s row comes to 1600 kbit a frame, over three times the 480 kbit of
    // the other rows.
    for (const auto& row : rows) {
        ClipRequest r;
        r.extension = QString::fromLatin1(row.ext);
        r.videoCodec = QString::fromLatin1(row.video);
        r.audioCodec = QString::fromLatin1(row.audio);
        r.videoKbps = row.kbps;
        r.sampleRate = 48000;
        // The rate is part of the name because MPEG2 in ts appears twice, giving
        // rate12000_MPEG2.ts and rate40000_MPEG2.ts.
        const QString out = path(QStringLiteral("rate%1_%2.%3").arg(row.kbps).arg(row.video, row.ext));
        const QString error = encodertest::encodeWithVideoEncode(r, out);
        ASSERT_TRUE(error.isEmpty()) << row.ext << " " << row.video << " at " << row.kbps << ": " << qPrintable(error);
        const QString problems = encodertest::checkWritten(r, out, 320, 240);
        EXPECT_TRUE(problems.isEmpty()) << row.ext << " " << row.kbps << ": " << qPrintable(problems);
    }
}

TEST_F(VideoEncodeTest, OpenFailuresReportTheLibrarysReasonAndLeaveNoFile)
{
    struct Row {
        const char* file;
        const char* video;
        const char* audio;
        int width, height;
        const char* expect;
    };
    // Each row fails at a different stage: the container, the video encoder lookup, the audio
    // encoder lookup, opening the encoder, and writing the header. The texts are compared letter
    // for letter as prefixes, so rewording a message in the encoder means changing it here too.
    const Row rows[] = {
        {"x.unknownext", "H264", "AAC", 320, 240, "FFmpeg output format error"},
        {"x.mp4", "NOPE", "AAC", 320, 240, "FFmpeg findn't video encoder"},
        {"x.mp4", "H264", "aac", 320, 240, "FFmpeg findn't audio encoder"},
        // H.263 takes its fixed sizes only: the encoder's own text follows.
        {"x.avi", "H263", "AAC", 300, 200, "FFmpeg open video encoder failed"},
        // The FLV muxer takes no AC-3: the header is refused.
        {"x.flv", "H264", "AC-3", 320, 240, "FFmpeg write header failed"},
    };
    for (const Row& row : rows) {
        const QString out = path(QString::fromLatin1(row.file));
        // New state and a new encoder for each row, so an error recorded by one row cannot satisfy
        // the checks of the next.
        encodertest::CallbackState state;
        VideoEncode enc;
        EXPECT_FALSE(enc.openOutput(out, QString::fromLatin1(row.video), 1000, QString::fromLatin1(row.audio), 44100, row.width,
                                    row.height, 25, QStringLiteral("Stereo"), 128, encodertest::recordCallback, &state));
        EXPECT_TRUE(state.error) << row.expect;
        EXPECT_TRUE(state.message.startsWith(QLatin1String(row.expect))) << qPrintable(state.message);
        // The message must run more than two characters past the prefix, so a bare separator such
        // as ": " does not count as a reason. "FFmpeg write header failed" has 26 characters, so
        // at least 29 are needed.
        EXPECT_GT(state.message.size(), qsizetype(std::strlen(row.expect)) + 2) << "no reason in " << qPrintable(state.message);
        EXPECT_FALSE(QFile::exists(out)) << row.file;
        EXPECT_FALSE(enc.finish()); // nothing to finish, nothing freed twice
    }
    // The muxer's own reason names the codec it refused.
    encodertest::CallbackState state;
    VideoEncode enc;
    // The result is not checked because the x.flv row above already covers this refusal; only the
    // wording matters here.
    enc.openOutput(path(QStringLiteral("y.flv")), QStringLiteral("H264"), 1000, QStringLiteral("AC-3"), 44100, 320, 240, 25,
                   QStringLiteral("Stereo"), 128, encodertest::recordCallback, &state);
    EXPECT_TRUE(state.message.contains(QLatin1String("ac3"), Qt::CaseInsensitive) ||
                state.message.contains(QLatin1String("codec"), Qt::CaseInsensitive))
        << qPrintable(state.message);
}

TEST_F(VideoEncodeTest, FullDiskIsReportedAndTheFileRemoved)
{
    // A file-size limit stands in for a full disk: writes past it fail with EFBIG instead of killing us.
    struct sigaction ignore {}, previous {};
    // The default action of SIGXFSZ ends the process, so it must be ignored before the limit is
    // lowered.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit drops. The hard limit stays as it was, which lets an unprivileged
    // process raise the soft one again afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    ClipRequest r;
    r.extension = QStringLiteral("mp4");
    r.videoCodec = QStringLiteral("MPEG-4");
    r.audioCodec = QStringLiteral("AAC");
    // 8000 kbit/s over 2 s asks for about 2,000,000 bytes, some thirty times the 65536 allowed, so
    // the limit is reached well before the clip ends.
    r.videoKbps = 8000;
    r.seconds = 2.0;
    const QString out = path(QStringLiteral("full.mp4"));
    const QString error = encodertest::encodeWithVideoEncode(r, out);
    // The limit covers the whole process, so it is lifted before the checks and later tests write
    // anything. The signal handler comes back last, so SIGXFSZ stays ignored for as long as the
    // low limit holds.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("too large"), Qt::CaseInsensitive) ||
                error.contains(QLatin1String("File too large"), Qt::CaseInsensitive))
        << qPrintable(error);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(VideoEncodeTest, CancelStopsWritingAndRemovesThePartialOutput)
{
    const QString out = path(QStringLiteral("cancel.mkv"));
    encodertest::CallbackState state;
    VideoEncode enc;
    ASSERT_TRUE(enc.openOutput(out, QStringLiteral("H264"), 1000, QStringLiteral("AAC"), 44100, 320, 240, 25,
                               QStringLiteral("Stereo"), 128, encodertest::recordCallback, &state));
    std::vector<uint8_t> y, u, v;
    encodertest::fillPlanes(y, u, v, 320, 240, 0);
    // The record holds plain pointers into y, u and v, so those vectors must stay alive and must
    // not be resized while frames are written. The same picture serves every frame; only the time
    // changes.
    DecodeFrame rec;
    rec.width = 320;
    rec.height = 240;
    rec.plane0 = y.data();
    rec.plane1 = u.data();
    rec.plane2 = v.data();
    for (int i = 0; i < 5; ++i) {
        // The times are 0, 0.04, 0.08, 0.12 and 0.16 s, one step of 25 fps apart.
        rec.time = i / 25.0;
        enc.writeVideoFrame(rec);
    }
    // Shows that the output is already on disk, so its absence after cancel() proves a removal and
    // not a file that was never made.
    EXPECT_TRUE(QFile::exists(out));
    enc.cancel();
    EXPECT_FALSE(QFile::exists(out));
    // Later than every frame before it, so time order gives no reason to refuse this frame; only
    // the cancel does.
    rec.time = 1;
    enc.writeVideoFrame(rec); // ignored
    EXPECT_FALSE(enc.finish());
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(state.error); // a cancel is not a failure
}

TEST_F(VideoEncodeTest, ProbeReadsTheFixturesParameters)
{
    QV_REQUIRE_FIXTURE(file, QStringLiteral("pattern.mp4"));
    VideoEncode enc;
    // probeInput returns an empty string on success and the reason as text on failure.
    ASSERT_EQ(enc.probeInput(file, false), QString());
    EXPECT_EQ(enc.width(), 320);
    EXPECT_EQ(enc.height(), 240);
    EXPECT_FLOAT_EQ(enc.frameRate(), 25);
    EXPECT_FLOAT_EQ(enc.duration(), 4);
    EXPECT_FLOAT_EQ(enc.sourceKeyFrameInterval(), 25); // the fixture's GOP
    EXPECT_EQ(enc.sampleRate(), 48000);
    EXPECT_EQ(enc.channels(), 2);
    EXPECT_EQ(enc.audioCodecId(), AV_CODEC_ID_AAC);
    // 4 s at 25 fps make 100 frames.
    EXPECT_EQ(enc.estimatedTotalFrames(), 100);

    QV_REQUIRE_FIXTURE(fast, QStringLiteral("fps120.mp4"));
    VideoEncode capped;
    ASSERT_EQ(capped.probeInput(fast, true), QString());
    // With true as the second argument this fixture must read 60 fps.
    EXPECT_FLOAT_EQ(capped.frameRate(), 60);

    QV_REQUIRE_FIXTURE(rotated, QStringLiteral("rotated90.mp4"));
    VideoEncode turned;
    ASSERT_EQ(turned.probeInput(rotated, true), QString());
    EXPECT_EQ(turned.rotation(), 90);

    VideoEncode missing;
    EXPECT_EQ(missing.probeInput(QDir(dir_).filePath(QStringLiteral("none.mp4")), true), QStringLiteral("File path not exist"));
    QV_REQUIRE_FIXTURE(tone, QStringLiteral("tone.m4a"));
    VideoEncode noVideo;
    EXPECT_EQ(noVideo.probeInput(tone, true), QStringLiteral("Find not video stream"));
    // The same object is probed again after its failure: with video switched off, a file with
    // sound only is accepted and its sample rate can be read.
    noVideo.setNoVideo(true);
    EXPECT_EQ(noVideo.probeInput(tone, true), QString());
    EXPECT_EQ(noVideo.sampleRate(), 44100);
}

} // namespace
