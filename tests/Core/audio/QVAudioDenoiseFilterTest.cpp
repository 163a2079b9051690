#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioDenoiseFilter.h"
#include "SignalAnalysis.h"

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

// Suppression across the whole band, at every rate a clip plays at: tone bursts (speech-like) over white
// noise lose the noise below 8 kHz and above it while the tone keeps its level, in each strength. Floor: the
// figures the library's own 48 kHz three-band path gives on this signal, less a tolerance of 2 dB for the
// noise and 0.5 dB for the tone.
TEST(QVAudioDenoiseFilter, SuppressesNoiseInEveryBandAndKeepsTheTone)
{
    struct Case {
        int rate;
        int strength;
        double low, high, tone; // dB, the library's own path
    };
    const Case cases[] = {{48000, 0, -5.72, -5.73, -0.16},   {48000, 2, -12.76, -11.32, -0.06},
                          {48000, 3, -15.26, -12.14, -0.07}, {44100, 2, -14.15, -12.05, -0.05},
                          {32000, 2, -13.06, -10.65, -0.11}, {96000, 2, -11.40, -11.87, -0.05},
                          {16000, 2, -15.71, 0.0, -0.14}};
    for (const Case& c : cases) {
        const int rate = c.rate;
        const int64_t frames = 4 * int64_t(rate);
        std::vector<float> x = sine(1000, rate, frames, 0.3f);
        for (int64_t i = 0; i < frames; ++i)
            if (i % (rate / 2) >= rate * 3 / 10) x[size_t(i)] = 0.0f;
        const std::vector<float> noise = whiteNoise(frames, 0.03f, 5);
        for (int64_t i = 0; i < frames; ++i) x[size_t(i)] += noise[size_t(i)];
        std::vector<float> y = x;
        QVAudioDenoiseFilter f;
        f.setSampleRate(rate);
        for (int64_t at = 0; at < frames; at += 1024)
            ASSERT_TRUE(f.denoiseFloatSamples(y.data() + at, std::min<int64_t>(1024, frames - at), 1, c.strength));
        // The last two seconds, the output aligned to its input.
        const int64_t lag = f.latencyFrames();
        const std::vector<float> in(x.end() - 2 * rate - lag, x.end() - lag);
        const std::vector<float> out(y.end() - 2 * rate, y.end());
        auto floor = [&](const std::vector<float>& v, double lo, double hi) {
            double sum = 0;
            int n = 0;
            for (double fr = lo; fr < hi; fr *= 1.13)
                if (std::fabs(fr - 1000) > 250) sum += toneAmplitude(v, fr, rate), ++n;
            return sum / n;
        };
        const double low = dB(floor(out, 300, 7500) / floor(in, 300, 7500));
        const double toneChange = dB(toneAmplitude(out, 1000, rate) / toneAmplitude(in, 1000, rate));
        const double top = std::min(20000.0, 0.45 * rate);
        const double high = rate > 20000 ? dB(floor(out, 9000, top) / floor(in, 9000, top)) : 0;
        EXPECT_LT(low, c.low + 2.0) << rate << " Hz, strength " << c.strength;
        if (rate > 20000) {
            EXPECT_LT(high, c.high + 2.0) << rate << " Hz, strength " << c.strength;
        }
        EXPECT_GT(toneChange, c.tone - 0.5) << rate << " Hz, strength " << c.strength;
        EXPECT_LT(toneChange, 0.5) << rate << " Hz, strength " << c.strength;
    }
}

// Every sample goes through the FIFO: a stream cut into calls of changing lengths (tails that fit no block
// included) comes out exactly as the same stream in one call, for 16-bit, float and single-channel calls.
TEST(QVAudioDenoiseFilter, CallLengthsDoNotChangeTheStream)
{
    const int lengths[] = {1024, 1000, 441, 2205, 31, 1103};
    for (int rate : {44100, 48000}) {
        const std::vector<float> noisy = [&] {
            std::vector<float> x = sines({440, 1250}, rate, 12000, 0.3f);
            const std::vector<float> n = whiteNoise(x.size(), 0.05f);
            for (size_t i = 0; i < x.size(); ++i) x[i] += n[i];
            return x;
        }();
        const int64_t frames = static_cast<int64_t>(noisy.size()) / 2;

        QVAudioDenoiseFilter whole, pieces, wholeFloat, piecesFloat, mono, monoPieces;
        for (auto* f : {&whole, &pieces, &wholeFloat, &piecesFloat, &mono, &monoPieces}) f->setSampleRate(rate);
        std::vector<int16_t> a = toShort(noisy), b = a;
        std::vector<float> fa = noisy, fb = noisy;
        std::vector<int16_t> ma(a.begin(), a.begin() + frames), mb = ma;
        ASSERT_TRUE(whole.webrtcDenoiseProcessWithAudioBuffer(a.data(), frames * 2, 2, 2));
        ASSERT_TRUE(wholeFloat.denoiseFloatSamples(fa.data(), frames, 2, 2));
        ASSERT_TRUE(mono.webrtcDenoiseProcessWithAudioBuffer(ma.data(), frames, 2, QVAudioDenoiseFilter::ChannelIndex{1}));
        int64_t at = 0;
        for (int k = 0; at < frames; ++k) {
            const int64_t n = std::min<int64_t>(lengths[k % 6], frames - at);
            ASSERT_TRUE(pieces.webrtcDenoiseProcessWithAudioBuffer(b.data() + at * 2, n * 2, 2, 2));
            ASSERT_TRUE(piecesFloat.denoiseFloatSamples(fb.data() + at * 2, n, 2, 2));
            ASSERT_TRUE(monoPieces.webrtcDenoiseProcessWithAudioBuffer(mb.data() + at, n, 2,
                                                                       QVAudioDenoiseFilter::ChannelIndex{1}));
            at += n;
        }
        EXPECT_EQ(a, b) << rate;
        EXPECT_EQ(fa, fb) << rate;
        EXPECT_EQ(ma, mb) << rate;
        // And the tail of the stream was suppressed like the rest (not passed through raw).
        EXPECT_NE(std::vector<float>(fa.end() - 62, fa.end()), std::vector<float>(noisy.end() - 62, noisy.end()));
    }
}

// The reported delay is where a burst lands (within a millisecond), at the rates a clip plays at.
TEST(QVAudioDenoiseFilter, ReportedLatencyMatchesTheOutput)
{
    for (int rate : {16000, 44100, 48000, 96000}) {
        QVAudioDenoiseFilter f;
        f.setSampleRate(rate);
        const int64_t frames = rate;
        std::vector<float> x(static_cast<size_t>(frames), 0.0f);
        const int64_t onset = rate / 2;
        const std::vector<float> burst = whiteNoise(rate / 10, 0.2f); // broadband: one correlation peak
        std::copy(burst.begin(), burst.end(), x.begin() + onset);
        std::vector<float> y = x;
        for (int64_t at = 0; at < frames; at += 1000)
            ASSERT_TRUE(f.denoiseFloatSamples(y.data() + at, std::min<int64_t>(1000, frames - at), 1, 1));
        // Best alignment by cross-correlation.
        int64_t best = 0;
        double bestValue = -1;
        for (int64_t d = 0; d < rate / 20; ++d) {
            double c = 0;
            for (int64_t i = onset; i < onset + rate / 10 && i + d < frames; ++i) c += x[i] * y[i + d];
            if (c > bestValue) bestValue = c, best = d;
        }
        EXPECT_NEAR(static_cast<double>(best), static_cast<double>(f.latencyFrames()), rate / 1000.0) << rate;
    }
    QVAudioDenoiseFilter unsupported;
    unsupported.setSampleRate(22050);
    EXPECT_EQ(unsupported.latencyFrames(), 0);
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

// Channels that carry the same samples share channel 0's suppressor, and what comes out is what each
// channel's own suppressor gives, bit for bit: while they stay alike, when they part within the kept input,
// and when the kept input runs out (they part there). A mono source shares for the whole stream; a reset
// starts sharing again.
TEST(QVAudioDenoiseFilter, AlikeChannelsShareOneSuppressorWithTheSameOutput)
{
    const int rate = 48000;
    const int64_t frames = 3 * rate;
    const int64_t kept = rate * QVAudioDenoiseFilter::kMirrorHistoryMs / 1000;
    const int lengths[] = {1024, 1000, 441, 2205};
    // Tone bursts over noise on channel 0; channel 1 copies it up to `part`, then carries other noise.
    const std::vector<float> left = [&] {
        std::vector<float> x = sine(1000, rate, frames, 0.3f);
        const std::vector<float> n = whiteNoise(frames, 0.03f, 11);
        for (int64_t i = 0; i < frames; ++i) x[i] = ((i % (rate / 2)) < rate * 3 / 10 ? x[i] : 0.0f) + n[i];
        return x;
    }();
    const std::vector<float> other = whiteNoise(frames, 0.05f, 23);
    struct Case {
        const char* what;
        int64_t part; // first frame where the channels differ; `frames`: never
        bool monoSource;
        int64_t sharedUntil; // frames after which the filter no longer shares
    };
    const Case cases[] = {{"mono source", frames, true, frames},
                          {"dual-mono stereo file", frames, false, kept},
                          {"parting after 0.4 s", rate * 2 / 5, false, rate * 2 / 5},
                          {"parting after 2.5 s", rate * 5 / 2, false, kept}};
    for (const Case& c : cases) {
        std::vector<float> stereo(static_cast<size_t>(2 * frames));
        for (int64_t i = 0; i < frames; ++i) {
            stereo[2 * i] = left[i];
            stereo[2 * i + 1] = i < c.part ? left[i] : other[i];
        }
        std::vector<float> ref0 = channel(stereo, 2, 0, 0, frames), ref1 = channel(stereo, 2, 1, 0, frames);
        QVAudioDenoiseFilter shared, own0, own1;
        shared.setMonoSource(c.monoSource);
        int64_t at = 0;
        for (int k = 0; at < frames; ++k) {
            const int64_t n = std::min<int64_t>(lengths[k % 4], frames - at);
            ASSERT_TRUE(shared.denoiseFloatSamples(stereo.data() + 2 * at, n, 2, 2)) << c.what;
            ASSERT_TRUE(own0.denoiseFloatSamples(ref0.data() + at, n, 1, 2));
            ASSERT_TRUE(own1.denoiseFloatSamples(ref1.data() + at, n, 1, 2));
            at += n;
            if (at <= c.sharedUntil) EXPECT_TRUE(shared.sharesChannelZero()) << c.what << " at " << at;
            if (at > c.sharedUntil + 2205) EXPECT_FALSE(shared.sharesChannelZero()) << c.what << " at " << at;
        }
        EXPECT_EQ(channel(stereo, 2, 0, 0, frames), ref0) << c.what;
        EXPECT_EQ(channel(stereo, 2, 1, 0, frames), ref1) << c.what;
    }

    QVAudioDenoiseFilter f;
    std::vector<float> differ = {0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_TRUE(f.denoiseFloatSamples(differ.data(), 2, 2, 1));
    EXPECT_FALSE(f.sharesChannelZero());
    f.reset();
    std::vector<float> alike = {0.1f, 0.1f, 0.3f, 0.3f};
    ASSERT_TRUE(f.denoiseFloatSamples(alike.data(), 2, 2, 1));
    EXPECT_TRUE(f.sharesChannelZero());
}
