/*
 * Checks how VideoDecode opens, probes and decodes media files, against tables of expected values
 * and against damaged input. A table row names a fixture and becomes a test of its own, whose body
 * compares the object's fields with the row's columns after one open or probe. Opening leads on to
 * nextFrame, currentFrame, releaseFrame, seek and close, while probe fills separate fields and
 * reports failure as a text, empty on success. Tests create fresh objects, because one opens only
 * once and counting its frames uses up its packets. The damaged files are written at run time by
 * badInputs.
 */
#include <gtest/gtest.h>

#include <random>

#include <QFile>
#include <QFileInfo>

#include "DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "decode/VideoDecode.h"
#include "decode/QVMediaProbe.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
}

namespace {

// One row of expectations for open. When opens is false the remaining columns are not compared,
// because the test returns right after checking the result.
struct OpenCase {
    const char* file;
    bool opens;
    bool videoFailed;
    bool noAudio;
    double frameRate;  // of the video stream (0 without video)
    // Differs from frameRate for sound-only files: that one is 0 there, while this stays at 25 so
    // that stepping through time still has a rate.
    double fps;
    float width, height, rotation;
    double duration;   // whole seconds
};

class OpenFixtures : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFixtures, OpenTellsWhichSidesOpenedAndTheStreamTiming)
{
    const OpenCase& c = GetParam();
    QV_REQUIRE_FIXTURE(path, c.file);
    auto d = VideoDecode::create();
    // ASSERT rather than EXPECT: the fields below mean nothing if the result of open is not the
    // expected one.
    ASSERT_EQ(d->open(path, 2, 44100), c.opens);
    if (!c.opens) return;
    EXPECT_EQ(d->videoFailed, c.videoFailed);
    EXPECT_EQ(d->noAudio, c.noAudio);
    EXPECT_DOUBLE_EQ(d->frameRate, c.frameRate);
    EXPECT_DOUBLE_EQ(d->fps, c.fps);
    EXPECT_EQ(d->width, c.width);
    EXPECT_EQ(d->height, c.height);
    EXPECT_EQ(d->videoSize(), QSizeF(c.width, c.height));
    // The angle is reported apart from the size: rotated90.mp4 expects 90 beside 320 x 240, the
    // same size as the unrotated pattern.mp4.
    EXPECT_EQ(d->rotation, c.rotation);
    EXPECT_DOUBLE_EQ(d->duration(), c.duration);
    EXPECT_EQ(d->extension, QFileInfo(path).suffix());
    // The refusal must hold although the first open succeeded and the path is the same.
    EXPECT_FALSE(d->open(path, 2, 44100)) << "an object is opened once";
    d->close();
    // The second close runs on an object already closed and must do no harm; afterwards the size
    // reads as zero again.
    d->close();
    EXPECT_EQ(d->videoSize(), QSizeF(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, OpenFixtures,
    ::testing::Values(OpenCase{"pattern.mp4", true, false, false, 25, 25, 320, 240, 0, 4},
                      OpenCase{"pattern.mkv", true, false, false, 25, 25, 320, 240, 0, 4},
                      OpenCase{"pattern.ts", true, false, false, 25, 25, 320, 240, 0, 4},
                      OpenCase{"rotated90.mp4", true, false, false, 25, 25, 320, 240, 90, 4},
                      OpenCase{"odd161x91.mkv", true, false, true, 25, 25, 161, 91, 0, 2},
                      OpenCase{"fps120.mp4", true, false, true, 60, 60, 320, 240, 0, 2},
                      OpenCase{"mjpeg422.avi", true, false, true, 25, 25, 320, 240, 0, 2},
                      // A file shorter than one second has duration 0 (its owner counts frames instead).
                      OpenCase{"short.mp4", true, false, false, 25, 25, 320, 240, 0, 0},
                      // Sound only: the duration comes from the sound side; fps stays 25.
                      OpenCase{"tone.m4a", true, true, false, 0, 25, 0, 0, 0, 3},
                      OpenCase{"mono.wav", true, true, false, 0, 25, 0, 0, 0, 2},
                      // A picture in the video role is refused; without sound nothing opens.
                      OpenCase{"picture.png", false, true, true, 0, 25, 0, 0, 0, 0}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in test names, so the dot has to
        // go: "pattern.mp4" becomes "pattern_mp4". Names must also be unique, so a file can have
        // only one row in this table.
        QString n = QString::fromLatin1(info.param.file);
        return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
    });

TEST(VideoDecodeOpen, CountVideoFramesEstimatesTheDurationFromPackets)
{
    QV_REQUIRE_FIXTURE(shortClip, "short.mp4");
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(shortClip, 1, 44100));
    EXPECT_NEAR(d->countVideoFrames(), 0.4, 1e-9);  // 10 packets at 25 fps
    // The first call read the packets to the end and nothing rewinds them, so a second count finds
    // none. A caller has to keep the first result.
    EXPECT_DOUBLE_EQ(d->countVideoFrames(), 0) << "the demuxer is consumed";

    QV_REQUIRE_FIXTURE(tone, "tone.m4a");
    auto sound = VideoDecode::create();
    ASSERT_TRUE(sound->open(tone, 1, 44100));
    EXPECT_DOUBLE_EQ(sound->countVideoFrames(), 0) << "no video: no division by a zero rate";
}

TEST(VideoDecodeOpen, StreamTimingPrefersTheRealFrameRateAndCapsItAt60)
{
    // streamTiming is static and reads only the stream's rates and time base here, so a zeroed
    // AVStream filled by hand is enough and no file is needed.
    AVStream st{};
    st.time_base = AVRational{1, 12800};
    st.r_frame_rate = AVRational{120, 1};
    st.avg_frame_rate = AVRational{30, 1};
    double rate = 0, timeBase = 0;
    VideoDecode::streamTiming(&st, &rate, &timeBase, 0.04);
    // The real rate of 120 wins over the average of 30 and is then cut to the cap of 60.
    EXPECT_DOUBLE_EQ(rate, 60);
    EXPECT_DOUBLE_EQ(timeBase, 1.0 / 12800);
    // A zero numerator marks the real rate as absent, so the average of 30 is used. The null
    // pointer shows that the time base output is optional.
    st.r_frame_rate = AVRational{0, 1};
    VideoDecode::streamTiming(&st, &rate, nullptr, 0.04);
    EXPECT_DOUBLE_EQ(rate, 30);
    // No rate at all: one frame per tick; no time base: the default.
    st.avg_frame_rate = AVRational{0, 0};
    st.time_base = AVRational{1, 50};
    VideoDecode::streamTiming(&st, &rate, &timeBase, 0.04);
    // With both rates absent the rate is the inverse of the time base: 1 / (1/50) = 50.
    EXPECT_DOUBLE_EQ(rate, 50);
    st.time_base = AVRational{0, 1};
    VideoDecode::streamTiming(&st, &rate, &timeBase, 0.04);
    // A zero time base is replaced by the default passed in, and the rate then follows from that
    // default: 1 / 0.04 = 25.
    EXPECT_DOUBLE_EQ(timeBase, 0.04);
    EXPECT_DOUBLE_EQ(rate, 25);
}

// One row of expectations for probe. Rates are in kbit/s, and codec ids of 0 stand for a stream
// that is absent or not probed.
struct ProbeCase {
    const char* file;
    bool audioOnly;
    int videoCodecId;
    float width, height;
    // A negative value allows 10 percent either way: -80 accepts 72 to 88. A value of zero or more
    // must match exactly.
    int64_t videoBitRate;
    double frameRate;
    // Counted in pictures, not seconds, and not affected by the cap on the frame rate: fps120.mp4
    // expects 120 here beside a frame rate of 60.
    double keyFrameInterval;
    int audioCodecId;
    int sampleRate, channels;
    // Equal bounds demand an exact rate; a wider range is for rates measured from packets, such as
    // 110 to 145 for pattern.mkv.
    int64_t audioBitRateMin, audioBitRateMax;
    int angle;
    double durationMin, durationMax;
};

class ProbeFixtures : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeFixtures, ProbeReadsTheMediaFacts)
{
    const ProbeCase& c = GetParam();
    QV_REQUIRE_FIXTURE(path, c.file);
    auto d = VideoDecode::create();
    // Must be set before probe: it makes the probe skip the video side. Without it a sound-only
    // file ends with "Find not video stream" and its audio fields stay unfilled.
    d->videoFailed = c.audioOnly;
    // An empty text means success; Qt compares a null and an empty QString as equal, so either
    // passes.
    EXPECT_EQ(d->probe(path), QString());
    EXPECT_EQ(d->videoCodecId, c.videoCodecId);
    EXPECT_EQ(d->videoWidth, c.width);
    EXPECT_EQ(d->videoHeight, c.height);
    // A negative figure is a rate measured from the packets: about that many kbit/s.
    if (c.videoBitRate < 0)
        EXPECT_NEAR(double(d->videoBitRate), double(-c.videoBitRate), -c.videoBitRate * 0.1);
    else
        EXPECT_EQ(d->videoBitRate, c.videoBitRate);
    EXPECT_DOUBLE_EQ(d->probeFrameRate, c.frameRate);
    EXPECT_DOUBLE_EQ(d->keyFrameInterval, c.keyFrameInterval);
    EXPECT_EQ(d->audioCodecId, c.audioCodecId);
    EXPECT_EQ(d->hasAudio, c.audioCodecId != 0);
    EXPECT_EQ(d->sampleRate, c.sampleRate);
    EXPECT_EQ(d->channels, c.channels);
    EXPECT_GE(d->audioBitRate, c.audioBitRateMin);
    EXPECT_LE(d->audioBitRate, c.audioBitRateMax);
    EXPECT_EQ(d->videoAngle, c.angle);
    EXPECT_GE(d->probeDuration, c.durationMin);
    EXPECT_LE(d->probeDuration, c.durationMax);
}

// The PCM rows show that rates are cut down to whole kbit/s: mono.wav has 44100 x 16 bits x 1
// channel = 705.6, expected as 705; surround51.wav has 48000 x 16 x 6 = 4608 exactly.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ProbeFixtures,
    ::testing::Values(
        ProbeCase{"pattern.mp4", false, AV_CODEC_ID_H264, 320, 240, 80, 25, 25, AV_CODEC_ID_AAC, 48000, 2, 127, 127, 0, 4.0, 4.1},
        // No stated bit rates: both measured from the packets (the same video stream as pattern.mp4's).
        ProbeCase{"pattern.mkv", false, AV_CODEC_ID_H264, 320, 240, -80, 25, 25, AV_CODEC_ID_AAC, 48000, 2, 110, 145, 0, 4.0, 4.1},
        ProbeCase{"pattern.ts", false, AV_CODEC_ID_H264, 320, 240, -80, 25, 25, AV_CODEC_ID_AAC, 48000, 2, 125, 132, 0, 4.0, 4.1},
        ProbeCase{"rotated90.mp4", false, AV_CODEC_ID_H264, 320, 240, 80, 25, 25, AV_CODEC_ID_AAC, 48000, 2, 127, 127, 90, 4.0, 4.1},
        // Reordered frames do not lengthen the interval.
        ProbeCase{"numberedB.mp4", false, AV_CODEC_ID_H264, 320, 240, 73, 25, 25, 0, 0, 0, 0, 0, 0, 4.0, 4.0},
        ProbeCase{"fps120.mp4", false, AV_CODEC_ID_H264, 320, 240, 112, 60, 120, 0, 0, 0, 0, 0, 0, 2.0, 2.0},
        ProbeCase{"odd161x91.mkv", false, AV_CODEC_ID_MPEG4, 161, 91, -156, 25, 12, 0, 0, 0, 0, 0, 0, 2.0, 2.0},
        ProbeCase{"mjpeg422.avi", false, AV_CODEC_ID_MJPEG, 320, 240, 1964, 25, 1, 0, 0, 0, 0, 0, 0, 2.0, 2.0},
        // One key frame only: the interval runs to the end.
        ProbeCase{"short.mp4", false, AV_CODEC_ID_H264, 320, 240, 116, 25, 10, AV_CODEC_ID_AAC, 48000, 1, 71, 71, 0, 0.4, 0.45},
        ProbeCase{"tone.m4a", true, 0, 0, 0, 0, 0, 0, AV_CODEC_ID_AAC, 44100, 2, 128, 128, 0, 3.0, 3.1},
        ProbeCase{"mono.wav", true, 0, 0, 0, 0, 0, 0, AV_CODEC_ID_PCM_S16LE, 44100, 1, 705, 705, 0, 2.0, 2.0},
        ProbeCase{"surround51.wav", true, 0, 0, 0, 0, 0, 0, AV_CODEC_ID_PCM_S16LE, 48000, 6, 4608, 4608, 0, 2.0, 2.0}),
    [](const auto& info) {
        QString n = QString::fromLatin1(info.param.file);
        return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
    });

// The interval comes from the packets' key flags (or an index of every packet): B-frames do not change it,
// and a file whose first key frame is followed by a long run is read over ten seconds of its stream, not to its
// end. Where the index gives the interval only the packets up to the first picture are read.
TEST(VideoDecodeProbe, KeyFrameIntervalIsCountedOnBoundedPackets)
{
    struct Case {
        const char* file;
        double interval;
        // An upper bound that tells how the interval was found. In gop12.mkv the second key frame
        // is the 13th packet, so 13 allows reading up to it. The 11 for gop12.mp4 ends before that
        // packet, so the 12 has to come from the index.
        int maxPacketsRead;
    };
    // longgop: 1200 pictures at 100 fps, one key frame; ten seconds of them are 1000.
    for (const Case& c : {Case{"gop12.mp4", 12, 11}, Case{"gop12B.mp4", 12, 11}, Case{"gop12.mkv", 12, 13},
                          Case{"gop12B.mkv", 12, 13}, Case{"longgop.mp4", 1000, 11}, Case{"longgop.mkv", 1000, 1000}}) {
        SCOPED_TRACE(c.file);
        QV_REQUIRE_FIXTURE(path, c.file);
        auto d = VideoDecode::create();
        ASSERT_EQ(d->probe(path), QString());
        EXPECT_DOUBLE_EQ(d->keyFrameInterval, c.interval);
        EXPECT_TRUE(d->videoDecodable);
        // Even with an index some packet must be read, as the probe also decodes a first picture.
        EXPECT_GE(d->probePacketsRead, 1);
        EXPECT_LE(d->probePacketsRead, c.maxPacketsRead);
    }
}

TEST(VideoDecodeProbe, FailingStepsReturnTheirTexts)
{
    auto missing = VideoDecode::create();
    EXPECT_EQ(missing->probe(QStringLiteral("/nonexistent/clip.mp4")), QStringLiteral("FFmpeg open input failed"));
    // An empty path takes the same failure route as a missing file and needs no check by the
    // caller.
    EXPECT_EQ(missing->probe(QString()), QStringLiteral("FFmpeg open input failed"));

    // A video probe of a file without video stops before the sound.
    QV_REQUIRE_FIXTURE(tone, "tone.m4a");
    auto noVideo = VideoDecode::create();
    EXPECT_EQ(noVideo->probe(tone), QStringLiteral("Find not video stream"));
    // The audio fields keep their initial values although the file does have sound, because the
    // video side is probed first and its failure ends the probe.
    EXPECT_FALSE(noVideo->hasAudio);
    EXPECT_EQ(noVideo->sampleRate, 0);
    EXPECT_DOUBLE_EQ(noVideo->probeDuration, 0);

    // A file without sound is a success without audio.
    QV_REQUIRE_FIXTURE(odd, "odd161x91.mkv");
    auto silent = VideoDecode::create();
    EXPECT_EQ(silent->probe(odd), QString());
    EXPECT_FALSE(silent->hasAudio);
}

// Damaged and foreign input: every operation ends with an error or an empty result, never a crash or a hang.
struct BadInput {
    const char* name;
    QString path;
    bool opens;
    QString probeError;  // null: any of the probe's texts, or success
};

// Builds the damaged files and their expected results. It reads numbered.mp4 and tone.m4a without
// checking that they exist, so the calling test must require both fixtures first.
std::vector<BadInput> badInputs()
{
    std::vector<BadInput> list;
    const QString numbered = QVTest::fixture(QStringLiteral("numbered.mp4"));
    const QByteArray bytes = DecodeTest::readAll(numbered);
    list.push_back({"missing", QStringLiteral("/nonexistent/x.mp4"), false, QStringLiteral("FFmpeg open input failed")});
    list.push_back({"zero bytes", DecodeTest::writeTemp(QStringLiteral("empty.mp4"), {}), false,
                    QStringLiteral("FFmpeg open input failed")});
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    for (char& c : noise) c = static_cast<char>(rng());
    list.push_back({"random bytes", DecodeTest::writeTemp(QStringLiteral("noise.mp4"), noise), false, QString()});
    for (int percent : {2, 30, 60, 95}) {
        // The percentage is part of the name because all four cut files are listed before the
        // first is used; a shared name would let one replace another.
        const QString name = QStringLiteral("cut%1.mp4").arg(percent);
        // The 2 percent cut must not open, and its probe text is left free. The longer cuts must
        // open and probe with success: their expected text is empty but not null, so it is
        // compared.
        list.push_back({"cut", DecodeTest::writeTemp(name, bytes.left(bytes.size() * percent / 100)), percent > 2,
                        percent > 2 ? QStringLiteral("") : QString()});
    }
    // Opens, since its sound is enough for open, yet fails the probe, which was not told to skip
    // the video.
    list.push_back({"no video stream", DecodeTest::copyToTemp(QVTest::fixture(QStringLiteral("tone.m4a")),
                                                              QStringLiteral("novideo.mp4")),
                    true, QStringLiteral("Find not video stream")});
    return list;
}

TEST(VideoDecodeBadInput, EveryOperationEndsWithoutCrashOrHang)
{
    QV_REQUIRE_FIXTURE(numbered, "numbered.mp4");
    QV_REQUIRE_FIXTURE(tone, "tone.m4a");
    // The closed list of texts probe may return; the empty one is success. A new failure text in
    // probe has to be added here too.
    const QStringList probeTexts = {
        QString(), QStringLiteral("FFmpeg open input failed"), QStringLiteral("FFmpeg find stream info failed"),
        QStringLiteral("Find not video stream"), QStringLiteral("FFmpeg findn't video decoder"),
        QStringLiteral("FFmpeg open video decoder failed"), QStringLiteral("FFmpeg findn't audio decoder"),
        QStringLiteral("FFmpeg open audio decoder failed")};
    for (const BadInput& in : badInputs()) {
        SCOPED_TRACE(std::string(in.name) + " " + in.path.toStdString());
        auto probe = VideoDecode::create();
        const QString text = probe->probe(in.path);
        EXPECT_TRUE(probeTexts.contains(text)) << text.toStdString();
        // isNull, not isEmpty: an empty expected text still demands success, and only a null one
        // skips the comparison.
        if (!in.probeError.isNull()) {
            EXPECT_EQ(text, in.probeError);
        }

        auto d = VideoDecode::create();
        // The result is not asserted as fatal: the calls below also run on objects that failed to
        // open and must cope with that.
        EXPECT_EQ(d->open(in.path, 2, 44100), in.opens);
        int frames = 0;
        // The limit of 200 ends a loop that would otherwise run on if nextFrame kept returning
        // true. It lies above the 100 checked below, so such a run shows as a failure instead of a
        // hang.
        while (frames < 200 && d->nextFrame()) {
            DecodeFrame f = d->currentFrame();
            // The record has no planes when there is no picture, as after a failed open or with
            // sound only; it is still released.
            if (f.plane0) {
                EXPECT_GE(DecodeTest::drawnNumber(f), 0);
            }
            d->releaseFrame(f);
            ++frames;
        }
        EXPECT_LE(frames, 100);
        // Mixes forward, backward and far too late targets. The results of seek are ignored, since
        // they differ between inputs; only returning matters. The first element names std::pair so
        // that the list's type can be deduced.
        for (auto [t, accurate] : {std::pair{3.5, true}, {0.5, false}, {0.2, true}, {60.0, true}, {60.0, false}}) {
            d->seek(t, accurate);
            DecodeFrame f = d->currentFrame();
            d->releaseFrame(f);
        }
        d->close();

        QVariantMap info;
        // The lambda fills a local by reference and the map is checked on the next line, so the
        // callback must have run before the call returns. The size key is expected even for
        // unreadable files.
        QVMediaProbe::fetchFileEncodeInfoFromPath(in.path, [&info](const QVariantMap& m) { info = m; });
        EXPECT_TRUE(info.contains(QString::fromLatin1(kBaseInfoVideoSize)));
    }
}

TEST(VideoDecodeBadInput, CutFilesDecodeWhatTheyHold)
{
    QV_REQUIRE_FIXTURE(numbered, "numbered.mp4");
    const QByteArray bytes = DecodeTest::readAll(numbered);
    const QString cut = DecodeTest::writeTemp(QStringLiteral("half.mp4"), bytes.left(bytes.size() / 2));
    auto d = VideoDecode::create();
    ASSERT_TRUE(d->open(cut, 2, 44100));
    int last = -1;
    while (d->nextFrame()) {
        DecodeFrame f = d->currentFrame();
        const int n = DecodeTest::drawnNumber(f);
        d->releaseFrame(f);
        if (n == last) break;  // the last picture stays current at the cut
        // The drawn numbers are hundredths of a second, so at 25 fps they go 0, 4, 8 and so on; a
        // skipped picture would show as a step of 8.
        EXPECT_EQ(n, last < 0 ? 0 : last + 4);
        last = n;
    }
    // Half the file must give more than the first eleven pictures (0 to 40) but not reach the
    // whole file's last one, 396.
    EXPECT_GT(last, 40);
    EXPECT_LT(last, 396);
    // A seek past the cut keeps a picture and returns.
    EXPECT_TRUE(d->seek(3.9, true));
    // Going back after the failed reach past the cut shows that the decoder recovers: 0.2 s x 25
    // is picture 5, which draws 20.
    EXPECT_TRUE(d->seek(0.2, true));
    EXPECT_EQ([&] { DecodeFrame f = d->currentFrame(); int n = DecodeTest::drawnNumber(f); d->releaseFrame(f); return n; }(), 20);
}

} // namespace
