/*
 * Feeds tones and constant blocks through the resampler and checks what comes out by pitch, level
 * and silence rather than sample by sample, except where a plain copy is expected. The input and
 * output frame counts, set against the two sample rates, decide whether a call copies, converts
 * the rate or changes the tempo. The filter carries state between calls, so the signal tests feed
 * many consecutive blocks to one object, drop the early output and measure the rest.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioResampleFilter.h"
#include "SignalAnalysis.h"

using namespace audiotest;

namespace {

// Longest run of equal consecutive samples in one channel (padding shows up as a long run).
template <class T>
int longestRun(const std::vector<T>& x, int channels, int c)
{
    // Runs count from 1, so input of one frame or none gives 1. The loop starts at the second
    // frame because it looks one frame back: for stereo and c = 0 it first compares x[2] with
    // x[0].
    int best = 1, run = 1;
    for (size_t i = channels + c; i < x.size(); i += channels) {
        run = (x[i] == x[i - channels]) ? run + 1 : 1;
        best = std::max(best, run);
    }
    return best;
}

} // namespace

TEST(QVAudioResampleFilter, DefaultsAndCopyPath)
{
    QVAudioResampleFilter f;
    EXPECT_EQ(f.channels(), 2);
    EXPECT_EQ(f.sampleRate(), 48000);
    EXPECT_EQ(f.tempo(0), 1.0);
    EXPECT_EQ(f.rate(1), 1.0);
    EXPECT_EQ(f.tempo(2), 0.0);

    const std::vector<int16_t> in = toShort(sines({440, 660}, 48000, 1024, 0.5f));
    std::vector<int16_t> out(in.size(), 7);
    // Equal frame counts and no separate output rate leave nothing to convert, so the samples must
    // come through exactly.
    f.resampleShortSamples(in.data(), 1024, out.data(), 1024);
    EXPECT_EQ(out, in);
    EXPECT_EQ(f.tempo(0), 1.0); // no processor touched
}

TEST(QVAudioResampleFilter, RefusalsWriteNothing)
{
    QVAudioResampleFilter f;
    const std::vector<float> in(2048, 0.25f);
    // The 9s mark untouched output: even a block padded with silence would be noticed.
    std::vector<float> out(2048, 9.0f);
    f.resampleFloatSamples(nullptr, 1024, out.data(), 512, 44100);
    f.resampleFloatSamples(in.data(), 0, out.data(), 512, 44100);
    f.resampleFloatSamples(in.data(), 1024, out.data(), 0, 44100);
    f.resampleFloatSamples(in.data(), 1024, out.data(), 512, 0);
    f.setSampleRate(384000); // above what the processors take
    f.resampleFloatSamples(in.data(), 1024, out.data(), 512, 44100);
    for (float v : out) ASSERT_EQ(v, 9.0f);
    EXPECT_EQ(f.tempo(0), 1.0);

    f.setChannels(65); // beyond the data model: refused
    EXPECT_EQ(f.channels(), 2);
}

TEST(QVAudioResampleFilter, RateConversionSetsRateAndTempo)
{
    QVAudioResampleFilter f;
    f.setChannels(1);
    f.setSampleRate(44100);
    std::vector<float> collected;
    // 441 frames at 44100 Hz and 480 at 48000 Hz both last 10 ms. The rate therefore becomes
    // 0.91875 and nothing is left for the tempo, which stays 1.
    for (int call = 0; call < 150; ++call) {
        const std::vector<int16_t> in = toShort(sine(1000, 44100, 441, 0.5f, int64_t(call) * 441));
        std::vector<int16_t> out(480);
        f.resampleShortSamples(in.data(), 441, out.data(), 480, 48000);
        // The first 50 calls, half a second of output, are left out so that start-up padding
        // cannot distort the measurements.
        if (call >= 50) collected.insert(collected.end(), out.begin(), out.end());
    }
    EXPECT_DOUBLE_EQ(f.rate(0), 44100.0 / 48000.0);
    EXPECT_DOUBLE_EQ(f.tempo(0), 1.0);
    for (float& v : collected) v /= 32768.0f;
    EXPECT_NEAR(dominantFrequency(collected, 48000, 500, 2000), 1000.0, 2.0);
    EXPECT_NEAR(toneAmplitude(collected, 1000, 48000), 0.5, 0.05);
}

TEST(QVAudioResampleFilter, StretchPadsThenKeepsPitchPerChannel)
{
    QVAudioResampleFilter f; // stereo, 48000 Hz
    std::vector<int16_t> first;
    std::vector<float> left, right;
    for (int call = 0; call < 120; ++call) {
        const std::vector<int16_t> in = toShort(sines({440, 660}, 48000, 1024, 0.5f, int64_t(call) * 1024));
        // Half as many frames leave as enter at an unchanged rate, hence a tempo of 1024 / 512 =
        // 2. The 123s prove that the zeros expected in the first block were really written.
        std::vector<int16_t> out(1024, 123);
        f.resampleShortSamples(in.data(), 1024, out.data(), 512);
        if (call == 0) first = out;
        if (call >= 40) {
            // Processed output: no padded stretches inside a call.
            EXPECT_LT(longestRun(out, 2, 0), 4) << "call " << call;
            for (size_t i = 0; i < 512; ++i) {
                left.push_back(out[2 * i] / 32768.0f);
                right.push_back(out[2 * i + 1] / 32768.0f);
            }
        }
    }
    EXPECT_DOUBLE_EQ(f.tempo(0), 2.0);
    EXPECT_DOUBLE_EQ(f.rate(1), 1.0);
    // Fresh processors return nothing at first: the call is padded with silence.
    for (int16_t v : first) ASSERT_EQ(v, 0);
    // Twice as fast, same pitch, channels kept apart.
    EXPECT_NEAR(dominantFrequency(left, 48000, 200, 1000), 440.0, 4.0);
    EXPECT_NEAR(dominantFrequency(right, 48000, 200, 1000), 660.0, 6.0);
    EXPECT_LT(toneAmplitude(left, 660, 48000), 0.02);
    EXPECT_LT(toneAmplitude(right, 440, 48000), 0.02);
}

TEST(QVAudioResampleFilter, FloatAndBytePathsKeepLevelAndFrequency)
{
    QVAudioResampleFilter f;
    f.setChannels(1);
    std::vector<float> floats;
    for (int call = 0; call < 100; ++call) {
        const std::vector<float> in = sine(1000, 48000, 1024, 0.8f, int64_t(call) * 1024);
        // 1024 x 44100 / 48000 = 940.8, rounded up to a whole frame.
        std::vector<float> out(941);
        f.resampleFloatSamples(in.data(), 1024, out.data(), 941, 44100);
        if (call >= 40) floats.insert(floats.end(), out.begin(), out.end());
    }
    EXPECT_NEAR(dominantFrequency(floats, 44100, 500, 2000), 1000.0, 3.0);
    EXPECT_NEAR(dB(toneAmplitude(floats, 1000, 44100) / 0.8), 0.0, 0.5);

    QVAudioResampleFilter b;
    b.setChannels(1);
    std::vector<float> bytes;
    for (int call = 0; call < 100; ++call) {
        const std::vector<float> s = sine(1000, 48000, 1024, 0.5f, int64_t(call) * 1024);
        std::vector<uint8_t> in(s.size()), out(941);
        // Silence sits at 127 here, so a peak of 0.5 spans 63 to 190; the collecting loop below
        // undoes the same mapping.
        for (size_t i = 0; i < s.size(); ++i) in[i] = static_cast<uint8_t>(127 + s[i] * 127);
        b.resampleByteSamples(in.data(), 1024, out.data(), 941, 44100);
        if (call >= 40)
            for (uint8_t v : out) bytes.push_back((static_cast<int>(v) - 127) / 127.0f);
    }
    EXPECT_NEAR(dominantFrequency(bytes, 44100, 500, 2000), 1000.0, 3.0);
    EXPECT_NEAR(toneAmplitude(bytes, 1000, 44100), 0.5, 0.05);
}
