/*
 * Tests an audio source reader on short fixture clips. Each test gets a reader for a clip, a track
 * and an output rate, reads or seeks through it, and checks the samples together with the reader's
 * clock. Released readers leave their decoders in one shared cache, so the tests that count or
 * compare decoders clear it first and again at the end; leftovers would otherwise change the
 * result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "QVTestSupport.h"
#include "decode/QVAudioSourceDecoder.h"
#include "decode/QVAudioSourceDecoderCache.h"
#include "decode/QVAudioSourceReader.h"
#include "model/QVSource.h"

namespace {

constexpr int32_t kReaderTS = QVAudioSourceDecoder::kTimescale;

// The cast drops any fraction of a tick towards zero, so the result can lie up to one tick short
// of the seconds given.
CMTime readerAt(double s) { return CMTime::make(static_cast<int64_t>(s * kReaderTS), kReaderTS); }

// Makes a new source on every call, so two readers built from the same path share the file but not
// the source object.
std::shared_ptr<QVSource> readerClip(const QString& path, double duration)
{
    auto s = QVSource::create();
    s->setFilePath(path);
    s->setDuration(duration);
    return s;
}

} // namespace

TEST(QVAudioSourceReader, ShortAndFloatReadsAgreeAtTheDecodersFormat)
{
    QV_REQUIRE_FIXTURE(path, "surround51.wav");
    auto r = QVAudioSourceReader::sourceReaderForSource(readerClip(path, 2.0), 0, 48000, readerAt(0.5));
    ASSERT_TRUE(r->audioDecoder());
    EXPECT_EQ(r->channels(), 6);
    EXPECT_EQ(r->sampleRate(), 48000);
    r->audioDecoder()->setDecodeSmooth(false);
    // Reads are counted in frames, buffers in single samples: 1000 frames of 6 channels need 6000
    // values.
    std::vector<int16_t> s(1000 * 6);
    ASSERT_EQ(r->readShortSamples(s.data(), 1000), 1000);
    // The same stretch again as float.
    r->setCurrentTime(readerAt(0.5));
    // The fill value lies far outside the range of sound, so a sample the read left untouched
    // would fail the comparison below.
    std::vector<float> f(1000 * 6, 5.0f);
    ASSERT_EQ(r->readFloatSamples(f.data(), 1000), 1000);
    EXPECT_EQ(r->lastReadCount(), 1000);
    double worst = 0;
    for (size_t i = 0; i < s.size(); ++i) worst = std::max(worst, std::fabs(f[i] - s[i] / 32767.0));
    EXPECT_LT(worst, 3 / 32767.0) << "the resampler restarts readerAt the seek: readerAt most a step or two apart";
    // The clock has moved by the frames read since the seek: 0.5 + 1000 / 48000 is about 0.520833
    // s.
    EXPECT_NEAR(r->currentTime().seconds(), 0.5 + 1000.0 / 48000, 1e-6);
}

TEST(QVAudioSourceReader, ClockClampsToTheClipAndRangeReadsEndAtTheRange)
{
    QV_REQUIRE_FIXTURE(path, "tone.m4a");
    auto r = QVAudioSourceReader::sourceReaderForSource(readerClip(path, 2.0), 0, 44100);
    // Seeks outside the clip are pulled to its nearest end: -1 becomes 0, and 9 becomes the clip's
    // 2.0.
    r->setCurrentTime(readerAt(-1));
    EXPECT_EQ(r->currentTime().seconds(), 0);
    r->setCurrentTime(readerAt(9));
    EXPECT_NEAR(r->currentTime().seconds(), 2.0, 1e-6);

    // A tenth of a second at 44100 Hz is exactly the 4410 frames requested below.
    const CMTimeRange range = CMTimeRange::make(readerAt(1.0), readerAt(0.1));
    // The last argument matches the bytes per sample: 2 gives 16-bit values and 4 gives floats.
    // With 1 the result is empty, yet the clock still moves to the end of the range.
    EXPECT_TRUE(r->dataForSampleFrames(4410, range, 1).isEmpty()) << "no such data type";
    EXPECT_NEAR(r->currentTime().seconds(), 1.1, 1e-6);
    const QByteArray shorts = r->dataForSampleFrames(4410, range, 2);
    EXPECT_EQ(shorts.size(), 4410 * 2 * 2);
    const QByteArray floats = r->dataForSampleFrames(4410, range, 4);
    ASSERT_EQ(floats.size(), 4410 * 2 * 4);
    // This overload takes a channel count after the frame count; one channel halves the size to
    // 8820 bytes.
    const QByteArray mono = r->dataForSampleFrames(4410, 1, range, 2);
    ASSERT_EQ(mono.size(), 4410 * 2);
    // Mono keeps the first channel; the float form carries the same sound.
    const auto* s = reinterpret_cast<const int16_t*>(shorts.constData());
    const auto* m = reinterpret_cast<const int16_t*>(mono.constData());
    const auto* fl = reinterpret_cast<const float*>(floats.constData());
    int peak = 0;
    for (int i = 0; i < 4410; ++i) {
        // Each range read seeks again and restarts the resampler: a step or two apart readerAt most.
        EXPECT_NEAR(m[i], s[2 * i], 2) << i;
        EXPECT_NEAR(fl[2 * i], s[2 * i] / 32767.0, 3 / 32767.0) << i;
        peak = std::max(peak, std::abs(static_cast<int>(s[2 * i])));
        // Stops at the first bad frame instead of printing thousands of failures.
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(peak, 300) << "the range holds the tone, not silence";
}

TEST(QVAudioSourceReader, AReleasedReadersDecoderServesTheNextReaderOfTheSameFileAndRate)
{
    QV_REQUIRE_FIXTURE(path, "mono.wav");
    QVAudioSourceDecoderCache::defaultCache().clearAllDecoder();
    auto first = QVAudioSourceReader::sourceReaderForSource(readerClip(path, 2.0), 0, 44100);
    auto second = QVAudioSourceReader::sourceReaderForSource(readerClip(path, 2.0), 0, 44100);
    QVAudioSourceDecoder* firstDecoder = first->audioDecoder().get();
    EXPECT_NE(firstDecoder, second->audioDecoder().get()) << "two live readers, two decoders";
    // The order of release matters: the third reader below is expected to get the decoder that was
    // given back first.
    first.reset();
    second.reset();
    EXPECT_EQ(QVAudioSourceDecoderCache::defaultCache().decodersInfo().size(), 2);

    // Neither cached decoder runs at 22050 Hz, so the count of idle ones stays at 2.
    auto other = QVAudioSourceReader::sourceReaderForSource(readerClip(path, 2.0), 0, 22050);
    EXPECT_EQ(QVAudioSourceDecoderCache::defaultCache().decodersInfo().size(), 2) << "other rate, own decoder";
    auto third = QVAudioSourceReader::sourceReaderForSource(readerClip(path, 2.0), 0, 44100, readerAt(1.0));
    EXPECT_EQ(third->audioDecoder().get(), firstDecoder) << "the one released first";
    EXPECT_EQ(third->audioDecoder()->openAttempts(), 1) << "not reopened";
    third->audioDecoder()->setDecodeSmooth(false);
    std::vector<int16_t> buf(1024 * 2);
    EXPECT_EQ(third->readShortSamples(buf.data(), 1024), 1024);
    EXPECT_NEAR(third->audioDecoder()->currentTime().seconds(), 1.0 + 1024.0 / 44100, 1e-6);
    QVAudioSourceDecoderCache::defaultCache().clearAllDecoder();
}

TEST(QVAudioSourceReader, ASmoothReaderBindsInTheBackgroundAndReportsItsFormat)
{
    QV_REQUIRE_FIXTURE(path, "surround51.wav");
    QVAudioSourceDecoderCache::defaultCache().clearAllDecoder();
    // Declared before the reader, so they are destroyed after it; the callback writes to them by
    // reference.
    std::atomic<int> channels{0}, rate{0};
    auto r = QVAudioSourceReader::sourceReaderForSource(readerClip(path, 2.0), 0, 32000, readerAt(0), true,
                                                        [&](QVAudioSourceReader*, int c, int sr) {
                                                            // The channel count is stored before the rate. The
                                                            // wait below watches the rate, so once that is set
                                                            // the channels are set too.
                                                            channels = c;
                                                            rate = sr;
                                                        });
    ASSERT_TRUE(QVTest::waitUntil([&] { return rate.load() != 0; }, 10000));
    EXPECT_EQ(channels.load(), 6);
    EXPECT_EQ(rate.load(), 32000);
    EXPECT_TRUE(r->hasMagicSpeed());
    // Only the length of the range counts: 0.25 s at 32000 Hz is 8000.
    EXPECT_EQ(r->sampleCountForRange(CMTimeRange::make(readerAt(0.5), readerAt(0.25))), 8000);
    r.reset();
    QVAudioSourceDecoderCache::defaultCache().clearAllDecoder();
}

TEST(QVAudioSourceReader, AClipWithoutSoundReadsSilence)
{
    QV_REQUIRE_FIXTURE(path, "picture.png");
    auto r = QVAudioSourceReader::sourceReaderForSource(readerClip(path, 5.0), 0, 44100);
    std::vector<float> f(512 * 2, 3.0f);
    // The return value counts frames of real sound, not frames written: it is 0 here, although the
    // buffer is filled with zeros and the clock advances by 512 frames.
    EXPECT_EQ(r->readFloatSamples(f.data(), 512), 0);
    EXPECT_EQ(r->lastReadCount(), 0);
    EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](float v) { return v == 0.0f; }));
    EXPECT_NEAR(r->currentTime().seconds(), 512.0 / 44100, 1e-6);
}
