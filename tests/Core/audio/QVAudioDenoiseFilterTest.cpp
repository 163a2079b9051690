#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "SignalAnalysis.h"
#include "audio/QVAudioDenoiseFilter.h"

using namespace audiotest;

namespace {

// Mean amplitude of the noise floor: Goertzel levels at frequencies well away from the tone.
double noiseFloor(const std::vector<float>& x, double rate)
{
    double sum = 0;
    int n = 0;
    for (double f = 310; f < 9000; f *= 1.17) {
        if (std::fabs(f - 1000) < 250) continue;
        sum += toneAmplitude(x, f, rate);
        ++n;
    }
    return sum / n;
}

} // namespace

TEST(QVAudioDenoiseFilter, BlockLengthRule)
{
    const std::pair<int64_t, int> cases[] = {{512, 512}, {1024, 512}, {4410, 882}, {1103, 80}, {31, 80},
                                             {1000, 1000}, {441, 441}, {0, 80}, {40000, 1000}};
    for (const auto& [n, length] : cases) EXPECT_EQ(QVAudioDenoiseFilter::denoiseBlockLength(n), length) << n;
}

TEST(QVAudioDenoiseFilter, LowersNoiseUnderAToneWhileTheToneSurvives)
{
    for (int rate : {48000, 44100}) {
        QVAudioDenoiseFilter f;
        f.setSampleRate(rate);
        const int frames = 1024, blocks = 4 * rate / frames;
        // The tone comes in 0.3 s bursts every 0.5 s, as speech does: a tone that never stops is steady
        // background noise to the suppressor and is removed with it.
        std::vector<float> tone = sines({1000, 1000}, rate, int64_t(frames) * blocks, 0.3f);
        for (size_t i = 0; i < tone.size(); ++i)
            if ((i / 2) % (rate / 2) >= size_t(rate) * 3 / 10) tone[i] = 0.0f;
        const std::vector<float> noise = whiteNoise(int64_t(tone.size()), 0.03f);
        std::vector<float> mixed(tone.size());
        for (size_t i = 0; i < tone.size(); ++i) mixed[i] = tone[i] + noise[i];
        std::vector<int16_t> buffer = toShort(mixed);
        for (int b = 0; b < blocks; ++b)
            ASSERT_TRUE(f.webrtcDenoiseProcessWithAudioBuffer(buffer.data() + size_t(b) * frames * 2, frames * 2, 2,
                                                              2));
        EXPECT_EQ(f.blockLength(0), 512);
        EXPECT_EQ(f.blockLength(1), 512);

        // The last two seconds, once the noise estimate has settled.
        const size_t first = size_t(frames) * blocks - 2 * rate;
        for (int c = 0; c < 2; ++c) {
            const std::vector<float> in = channel(mixed, 2, c, first, 2 * rate);
            std::vector<float> out = channel(buffer, 2, c, first, 2 * rate);
            for (float& v : out) v /= 32768.0f;
            const double reduction = dB(noiseFloor(out, rate) / noiseFloor(in, rate));
            const double toneChange = dB(toneAmplitude(out, 1000, rate) / toneAmplitude(in, 1000, rate));
            EXPECT_LT(reduction, -6.0) << rate << " Hz, channel " << c;
            EXPECT_GT(toneChange, -3.0) << rate << " Hz, channel " << c;
        }
    }
}

TEST(QVAudioDenoiseFilter, FullBlocksAreProcessedAndTheTailPassesThrough)
{
    QVAudioDenoiseFilter f;
    f.setSampleRate(44100);
    const std::vector<int16_t> in = toShort(whiteNoise(1103, 0.1f));
    std::vector<int16_t> out = in;
    ASSERT_TRUE(f.webrtcDenoiseProcessWithAudioBuffer(out.data(), 1103, 3));
    EXPECT_EQ(f.blockLength(0), 80);
    EXPECT_TRUE(std::equal(out.begin() + 1040, out.end(), in.begin() + 1040)); // the last 63 samples
    EXPECT_FALSE(std::equal(out.begin(), out.begin() + 1040, in.begin()));

    // 31 samples per channel: block length 80, nothing processed.
    QVAudioDenoiseFilter g;
    std::vector<int16_t> shortBuffer(62, 500);
    ASSERT_TRUE(g.webrtcDenoiseProcessWithAudioBuffer(shortBuffer.data(), 62, 1, 2));
    EXPECT_EQ(g.blockLength(0), 80);
    EXPECT_EQ(shortBuffer, std::vector<int16_t>(62, 500));
}

TEST(QVAudioDenoiseFilter, MultiChannelKeepsItsFirstBlockLength)
{
    QVAudioDenoiseFilter f; // 48000 Hz
    std::vector<int16_t> first = toShort(whiteNoise(2048, 0.1f));
    ASSERT_TRUE(f.webrtcDenoiseProcessWithAudioBuffer(first.data(), 2048, 1, 2));
    const std::vector<int16_t> in = toShort(whiteNoise(882, 0.1f, 3));
    std::vector<int16_t> second = in;
    ASSERT_TRUE(f.webrtcDenoiseProcessWithAudioBuffer(second.data(), 882, 1, 2)); // 441 frames < 512
    EXPECT_EQ(f.blockLength(0), 512);
    EXPECT_EQ(second, in);
}

TEST(QVAudioDenoiseFilter, SingleChannelReplacesItsInstanceForANewLength)
{
    QVAudioDenoiseFilter f;
    std::vector<int16_t> a = toShort(whiteNoise(1024, 0.1f));
    ASSERT_TRUE(f.webrtcDenoiseProcessWithAudioBuffer(a.data(), 1024, 2, QVAudioDenoiseFilter::ChannelIndex{3}));
    EXPECT_EQ(f.blockLength(3), 512);
    std::vector<int16_t> b = toShort(whiteNoise(480, 0.1f));
    ASSERT_TRUE(f.webrtcDenoiseProcessWithAudioBuffer(b.data(), 480, 2, QVAudioDenoiseFilter::ChannelIndex{3}));
    EXPECT_EQ(f.blockLength(3), 480);
    EXPECT_EQ(f.blockLength(0), 0);
}

TEST(QVAudioDenoiseFilter, RefusalsLeaveTheBufferUnchanged)
{
    const std::vector<int16_t> in = toShort(whiteNoise(2048, 0.1f));
    struct Case {
        const char* what;
        int rate, strength, channels;
    };
    const Case cases[] = {{"strength 4", 48000, 4, 2},  {"strength -1", 48000, -1, 2}, {"rate 22050", 22050, 1, 2},
                          {"no channels", 48000, 1, 0}, {"17 channels", 48000, 1, 17}};
    for (const Case& c : cases) {
        QVAudioDenoiseFilter f;
        f.setSampleRate(c.rate);
        std::vector<int16_t> buffer = in;
        EXPECT_FALSE(f.webrtcDenoiseProcessWithAudioBuffer(buffer.data(), 2048, c.strength, c.channels)) << c.what;
        EXPECT_EQ(buffer, in) << c.what;
    }

    QVAudioDenoiseFilter f;
    EXPECT_FALSE(f.webrtcDenoiseProcessWithAudioBuffer(nullptr, 2048, 1, 2));
    EXPECT_TRUE(f.webrtcDenoiseProcessWithAudioBuffer(nullptr, 0, 1, 2)); // nothing to process
    EXPECT_FALSE(f.webrtcDenoiseProcessWithAudioBuffer(nullptr, 10, 1, QVAudioDenoiseFilter::ChannelIndex{16}));

    // An instance that failed to set up is not kept: the next call at a supported rate works.
    f.setSampleRate(11025);
    std::vector<int16_t> buffer = in;
    EXPECT_FALSE(f.webrtcDenoiseProcessWithAudioBuffer(buffer.data(), 2048, 1, 2));
    EXPECT_EQ(f.blockLength(0), 0);
    f.setSampleRate(96000);
    EXPECT_TRUE(f.webrtcDenoiseProcessWithAudioBuffer(buffer.data(), 2048, 1, 2));
    EXPECT_EQ(f.blockLength(0), 512);
}
