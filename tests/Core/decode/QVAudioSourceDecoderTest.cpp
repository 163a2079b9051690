/*
 * Checks an audio decoder against known material: tones are judged by frequency and level, WAV
 * samples are compared one by one with the file's own. The sample tests share one path: clip
 * builds a source, a decoder is made from it, and readFrames pulls interleaved 16-bit samples
 * until it has the wanted number or meets a short read. Exact comparisons use step mode, where a
 * read waits for decoding; smooth mode serves the tests of hanging, of threads and of files
 * without sound.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "../audio/SignalAnalysis.h"
#include "DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "decode/QVAudioSourceDecoder.h"
#include "model/QVSource.h"

using namespace std::chrono_literals;

namespace {

constexpr int32_t kTS = QVAudioSourceDecoder::kTimescale;

// The cast drops any fraction of a tick, so a time between two ticks becomes the earlier one.
CMTime at(double s) { return CMTime::make(static_cast<int64_t>(s * kTS), kTS); }

// Trim and duration are in seconds. With a duration of 0 the tests expect the sound to run to the
// end of the file.
std::shared_ptr<QVSource> clip(const QString& path, double trim = 0, double duration = 0)
{
    auto s = QVSource::create();
    s->setFilePath(path);
    s->setTrimLocation(trim);
    s->setDuration(duration);
    return s;
}

// A decoder whose reads wait for decoding (step mode), so every read is filled.
std::shared_ptr<QVAudioSourceDecoder> stepDecoder(std::shared_ptr<QVSource> s, int channels, int rate,
                                                  double from = 0)
{
    auto d = QVAudioSourceDecoder::decoderForSource(std::move(s), channels, rate, at(from));
    d->setDecodeSmooth(false);
    return d;
}

// `frames` frames read in reads of `chunk`; stops at the first short read.
std::vector<int16_t> readFrames(QVAudioSourceDecoder& d, int64_t frames, int64_t chunk = 1024)
{
    const int ch = d.channels();
    std::vector<int16_t> out(static_cast<size_t>(frames * ch), 0);
    int64_t done = 0;
    while (done < frames) {
        // The last read asks for what is left: 30000 frames in chunks of 700 are 42 full reads and
        // one of 600.
        const int64_t n = std::min(chunk, frames - done);
        const int64_t got = d.readShortSamples(out.data() + done * ch, n);
        done += n;
        if (got < n) {
            // The short read was already counted in full, so its request is taken back and the
            // frames it gave are added. A 44100-frame clip in chunks of 1000 ends with 45000 -
            // 1000 + 100 = 44100.
            out.resize(static_cast<size_t>((done - n + got) * ch));
            break;
        }
    }
    return out;
}

// The samples of a 16-bit PCM WAV file.
std::vector<int16_t> wavSamples(const QString& path)
{
    const QByteArray b = DecodeTest::readAll(path);
    // The chunks begin after the 12 bytes of RIFF header. The format chunk is passed over like
    // others, so the caller must know that the samples are 16-bit.
    qsizetype pos = 12;
    while (pos + 8 <= b.size()) {
        const quint32 size = qFromLittleEndian<quint32>(b.constData() + pos + 4);
        if (b.mid(pos, 4) == "data") {
            // Limited to the bytes present, in case the stated size runs past the end of the file.
            const qsizetype n = std::min<qsizetype>(size, b.size() - pos - 8) / 2;
            const auto* p = reinterpret_cast<const int16_t*>(b.constData() + pos + 8);
            return std::vector<int16_t>(p, p + n);
        }
        // RIFF pads a chunk of odd size with one byte that its size does not count.
        pos += 8 + size + (size & 1);
    }
    return {};
}

// Largest sample difference between `got` and `ref` starting at frame `refFirst` (mono).
int maxDiff(const std::vector<int16_t>& got, const std::vector<int16_t>& ref, size_t refFirst)
{
    int m = 0;
    // Only the overlap is compared, and an empty `got` gives 0, so a test has to check the number
    // of samples before it trusts this result.
    for (size_t i = 0; i < got.size() && refFirst + i < ref.size(); ++i)
        m = std::max(m, std::abs(got[i] - ref[refFirst + i]));
    return m;
}

} // namespace

TEST(QVAudioSourceDecoder, BlocksComeAtTheRequestedFormatAndKeepTheTonesFrequency)
{
    struct Case {
        const char* file;
        int channels, rate;           // asked for (0: the file's own)
        int wantChannels, wantRate;
        double tone;
    } cases[] = {
        {"tone.m4a", 0, 0, 2, 44100, 440},      {"tone.m4a", 2, 48000, 2, 48000, 440},
        {"mono.wav", 0, 0, 2, 44100, 440},      {"mono.wav", 0, 22050, 2, 22050, 440},
        {"surround51.wav", 0, 0, 6, 48000, 440}, {"surround51.wav", 2, 44100, 2, 44100, 440},
        {"pattern.mp4", 0, 0, 2, 48000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.rate));
        QV_REQUIRE_FIXTURE(path, c.file);
        auto d = stepDecoder(clip(path), c.channels, c.rate, 0.5);
        ASSERT_TRUE(d->isVisiable());
        EXPECT_EQ(d->channels(), c.wantChannels);
        EXPECT_EQ(d->sampleRate(), c.wantRate);
        // A quarter of a second per case. Samples delivered at the wrong rate would shift the
        // tone: 440 Hz material at 44100 taken for 48000 reads as about 479 Hz, far outside the 1
        // Hz tolerance.
        const int64_t frames = c.wantRate / 4;
        std::vector<int16_t> s = readFrames(*d, frames);
        ASSERT_EQ(s.size(), static_cast<size_t>(frames * c.wantChannels));
        for (int ch = 0; ch < c.wantChannels; ++ch) {
            std::vector<float> x = audiotest::channel(s, c.wantChannels, ch, 0, frames);
            EXPECT_NEAR(audiotest::dominantFrequency(x, c.wantRate, c.tone - 50, c.tone + 50), c.tone, 1.0)
                << "channel " << ch;
        }
    }
}

TEST(QVAudioSourceDecoder, ConsecutiveReadsAreTheFilesSamplesInOrder)
{
    QV_REQUIRE_FIXTURE(path, "chirp.wav");
    const std::vector<int16_t> ref = wavSamples(path);
    // 700 is no divisor of 30000, so the last read is a partial one.
    ASSERT_GT(ref.size(), 44100u);
    // Many small reads from the start: exactly the file's samples, nothing lost or repeated between reads.
    auto d = stepDecoder(clip(path), 1, 44100);
    std::vector<int16_t> got = readFrames(*d, 30000, 700);
    ASSERT_EQ(got.size(), 30000u);
    EXPECT_LE(maxDiff(got, ref, 0), 1);
    // The level survives: the decoded stretch has the file's own loudness.
    std::vector<float> g = audiotest::toFloat(got), r = audiotest::toFloat(std::vector<int16_t>(ref.begin(), ref.begin() + 30000));
    // 0.05 dB allows a level error of about 0.6 percent.
    EXPECT_NEAR(audiotest::dB(audiotest::rms(g) / audiotest::rms(r)), 0.0, 0.05);
    // The clock follows the frames handed out: 30000 / 44100 is about 0.68 s.
    EXPECT_NEAR(d->currentTime().seconds(), 30000.0 / 44100, 1e-6);
}

TEST(QVAudioSourceDecoder, MonoIsDecodedAsStereoAtTheFilesLevel)
{
    QV_REQUIRE_FIXTURE(path, "mono.wav");
    const std::vector<int16_t> ref = wavSamples(path);
    auto d = stepDecoder(clip(path), 0, 0, 0.5);
    ASSERT_EQ(d->channels(), 2);
    std::vector<int16_t> s = readFrames(*d, 11025);
    ASSERT_EQ(s.size(), 22050u);
    // The decoder starts at 0.5 s, which is frame 22050 of the file, so both measurements cover
    // the same 11025 frames. Neither is scaled to 1, as only their ratio counts.
    const double want = audiotest::toneAmplitude(audiotest::channel(ref, 1, 0, 22050, 11025), 440, 44100);
    for (int ch = 0; ch < 2; ++ch) {
        const double a = audiotest::toneAmplitude(audiotest::channel(s, 2, ch, 0, 11025), 440, 44100);
        // A tolerance of 0.5 dB is about 6 percent, so a mono signal spread over two channels at
        // 0.707 each (-3 dB) would fail.
        EXPECT_NEAR(audiotest::dB(a / want), 0.0, 0.5) << "channel " << ch;
    }
}

TEST(QVAudioSourceDecoder, TrimAndSpeedCurveDeliverTheMappedMediaSamples)
{
    QV_REQUIRE_FIXTURE(path, "chirp.wav");
    const std::vector<int16_t> ref = wavSamples(path);
    // Trim 0.2 s; from 0.5 s of media after the trim the media runs twice as fast.
    auto s = clip(path, 0.2, 2.0);
    auto d = QVAudioSourceDecoder::decoderForSource(s, 1, 44100);
    d->setDecodeSmooth(false);
    // Each pair is a media time after the trim and the speed from there on.
    d->setSpeeds({{0, 1}, {0.5, 2}});
    EXPECT_DOUBLE_EQ(d->videoTimeForPlayTime(0.3), 0.5);
    // The first 0.5 s of play use 0.5 s of media, the other 0.5 s use 1.0 s at double speed; with
    // the trim that is 1.7 s.
    EXPECT_DOUBLE_EQ(d->videoTimeForPlayTime(1.0), 0.2 + 0.5 + 1.0);
    EXPECT_NEAR(d->playTimeForVideoTime(1.7), 1.0, 1e-9);
    // Counts media samples, not played ones: play time 0.5 to 1.0 runs at double speed and takes
    // 1.0 s of media.
    EXPECT_EQ(d->sampleCountForRange(CMTimeRange::make(at(0.5), at(0.5))), 44100);
    EXPECT_FLOAT_EQ(d->speedForPlayTime(0.2f), 1.0f);
    EXPECT_FLOAT_EQ(d->speedForPlayTime(0.8f), 2.0f);
    struct Case { double play, media; } cases[] = {{0.0, 0.2}, {0.3, 0.5}, {1.0, 1.7}, {0.75, 1.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        d->seekTime(at(c.play));
        std::vector<int16_t> got = readFrames(*d, 2000);
        ASSERT_EQ(got.size(), 2000u);
        // Reads give consecutive media samples even where the speed is 2, so they match the file
        // one to one from the mapped position. Rounding keeps a product just below a whole number
        // from landing one sample early.
        EXPECT_LE(maxDiff(got, ref, static_cast<size_t>(std::lround(c.media * 44100))), 1);
    }
}

TEST(QVAudioSourceDecoder, SpeedMapEdges)
{
    // The time mapping needs no source, so none is given.
    auto d = QVAudioSourceDecoder::decoderForSource(nullptr);
    d->setTrimTime(1.0);
    EXPECT_DOUBLE_EQ(d->videoTimeForPlayTime(2.5), 3.5);  // no curve: media = trim + play
    EXPECT_DOUBLE_EQ(d->playTimeForVideoTime(3.5), 2.5);
    d->setSpeeds({{0.5, 0}, {1.0, 3}});                    // speed 0 counts as 0.01
    // Before the first pair the speed is 1, so 0.5 s of play reach media 0.5; the next 10 s at
    // 0.01 add 0.1 s. The pair at 1.0 is not reached yet, which shows that its times are media
    // times.
    EXPECT_NEAR(d->videoTimeForPlayTime(0.5 + 10), 1.0 + 0.5 + 0.1, 1e-9);
    EXPECT_FLOAT_EQ(d->speedForVideoTime(1.7f), 0.01f);
    // The slow stretch lasts 0.5 / 0.01 = 50 s, so 50.0 lies inside it and 52.5 in the part at
    // speed 3. The way back divides by 0.01 and enlarges rounding errors a hundredfold, hence the
    // wider tolerance.
    for (double p : {0.0, 0.3, 0.5, 7.0, 50.0, 52.5}) EXPECT_NEAR(d->playTimeForVideoTime(d->videoTimeForPlayTime(p)), p, 1e-4);
}

TEST(QVAudioSourceDecoder, TheClipsEndCutsTheLastRead)
{
    QV_REQUIRE_FIXTURE(path, "chirp.wav");
    auto d = stepDecoder(clip(path, 0.5, 1.0), 1, 44100);  // media 0.5 .. 1.5 s
    // Asks for 3 s of a 1 s clip in chunks that do not divide 44100, so the end falls inside a
    // read.
    std::vector<int16_t> got = readFrames(*d, 3 * 44100, 1000);
    EXPECT_NEAR(static_cast<double>(got.size()), 44100.0, 1.0);
}

TEST(QVAudioSourceDecoder, ReadsAfterSeeksNeverHang)
{
    QV_REQUIRE_FIXTURE(path, "tone.m4a");
    auto d = QVAudioSourceDecoder::decoderForSource(clip(path), 2, 44100);  // smooth mode
    std::vector<int16_t> buf(2048 * 2);
    // Runs on another thread so that a stuck read shows as a timeout. The task uses d and buf by
    // reference; declared before the future, they are destroyed after it.
    auto finished = std::async(std::launch::async, [&] {
        // Past the end of the sound no block can come; in-range seeks are followed by reads at once.
        for (double t : {10.0, 0.5, 2.95, 30.0, 1.0}) {
            d->seekTime(at(t));
            // Results are ignored here: in smooth mode a read need not be filled, it just has to
            // return.
            for (int i = 0; i < 5; ++i) d->readShortSamples(buf.data(), 1024);
        }
        // Step mode waits for blocks, so past the end it must notice that none will come and
        // return 0.
        d->setDecodeSmooth(false);
        d->seekTime(at(20.0));
        return d->readShortSamples(buf.data(), 1024);
    });
    ASSERT_EQ(finished.wait_for(30s), std::future_status::ready) << "a read waited forever";
    EXPECT_EQ(finished.get(), 0);
    // And after all that it still reads from where it is sent.
    d->setDecodeSmooth(false);
    d->seekTime(at(1.0));
    EXPECT_EQ(d->readShortSamples(buf.data(), 1024), 1024);
}

TEST(QVAudioSourceDecoder, ConcurrentReadsAndSeeksStayConsistent)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto d = QVAudioSourceDecoder::decoderForSource(clip(path), 2, 48000);
    std::atomic<bool> stop{false};
    // No ASSERT may leave the test before the join below, since destroying a joinable std::thread
    // ends the program.
    std::thread seeker([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Targets cycle through 0 to 3 s in steps of 0.5. Reverse is switched on and straight
            // off again in each eleventh round, so over 77 rounds the switch meets each target.
            d->seekTime(at((i % 7) * 0.5));
            d->setIsReverse(i % 11 == 0);
            d->setIsReverse(false);
            std::this_thread::sleep_for(3ms);
        }
    });
    std::vector<int16_t> buf(1024 * 2);
    int64_t over = 0;
    for (int i = 0; i < 300; ++i) {
        const int64_t got = d->readShortSamples(buf.data(), 1024);
        // Seeks land at unpredictable moments, so the samples cannot be compared; only the
        // returned count is held to 0..1024.
        if (got < 0 || got > 1024) ++over;
    }
    // Has to come before the join, as the seeker loops until it sees the flag.
    stop.store(true);
    seeker.join();
    EXPECT_EQ(over, 0);
}

TEST(QVAudioSourceDecoder, ASoundlessFileIsOpenedOnce)
{
    for (const char* name : {"picture.png", "odd161x91.mkv"}) {
        SCOPED_TRACE(name);
        QV_REQUIRE_FIXTURE(path, name);
        auto d = QVAudioSourceDecoder::decoderForSource(clip(path), 0, 44100);
        EXPECT_FALSE(d->isVisiable());
        // Filled with 7 and not 0, so that writing silence would be noticed too.
        std::vector<int16_t> buf(441 * 2, 7);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(d->readShortSamples(buf.data(), 441), 0);
        EXPECT_EQ(d->openAttempts(), 1);
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](int16_t v) { return v == 7; })) << "nothing written";
        // 20 reads of 441 frames are 8820 frames, or 0.2 s at 44100, although each read returned
        // 0.
        EXPECT_NEAR(d->currentTime().seconds(), 0.2, 1e-6) << "the clock moves on";
    }
}

TEST(QVAudioSourceDecoder, ATruncatedFileEndsItsSoundWithoutACrash)
{
    // An MP4 cut in half loses its index and does not open; a WAV cut in half ends its sound after 1 s.
    struct Case { const char* file; double seconds; } cases[] = {{"tone.m4a", 0}, {"mono.wav", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QV_REQUIRE_FIXTURE(src, c.file);
        const QByteArray bytes = DecodeTest::readAll(src);
        const QString path = DecodeTest::writeTemp(QString("cut-") + c.file, bytes.left(bytes.size() / 2));
        auto d = stepDecoder(clip(path), 2, 44100);
        std::vector<int16_t> got = readFrames(*d, 3 * 44100);
        // Two channels, so half the samples are frames. A file that does not open gives a short
        // first read, an empty vector and thus 0 s.
        EXPECT_NEAR(got.size() / 2.0 / 44100, c.seconds, 0.05);
    }
}
