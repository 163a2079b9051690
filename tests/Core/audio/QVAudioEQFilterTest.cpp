#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioEQFilter.h"
#include "SignalAnalysis.h"

using namespace audiotest;

namespace {

// Level change in dB of a sine at `freq` through the equaliser (after the filters have settled).
double gainAt(QVAudioEQFilter& eq, double freq, int rate)
{
    std::vector<float> x = sine(freq, rate, rate, 0.25f); // one second
    eq.doTenBandProcess(x.data(), static_cast<int64_t>(x.size()), 1);
    const std::vector<float> settled(x.begin() + rate / 2, x.end());
    return dB(toneAmplitude(settled, freq, rate) / 0.25);
}

} // namespace

TEST(QVAudioEQFilter, BuildsTenBandsForTheDefaultRate)
{
    QVAudioEQFilter eq;
    EXPECT_EQ(eq.sampleRate(), 44100);
    EXPECT_EQ(eq.channels(), 1);
    EXPECT_EQ(eq.peakEffectType(), 0);
    EXPECT_FALSE(eq.shouldInitEqFilter());
    const QVAudioEQBandSet* set = eq.bands();
    ASSERT_NE(set, nullptr);
    for (int b = 0; b < kEQBandCount; ++b) {
        EXPECT_EQ((*set)[b].frequency, kEQBandFrequencies[b]);
        EXPECT_EQ((*set)[b].q, 1.0f);
        EXPECT_EQ((*set)[b].z1[0], 0.0f);
    }
    EXPECT_EQ(set->peakS1K.w0, static_cast<float>(6.283185307179586 * 1000 / 44100.0));
    EXPECT_EQ(set->peakS1K.alpha, std::sin(set->peakS1K.w0) / 2.0f);
}

TEST(QVAudioEQFilter, ZeroDecibelsPassesInputUnchanged)
{
    QVAudioEQFilter eq;
    eq.setChannels(2);
    const std::vector<float> in = whiteNoise(2 * 4096, 0.3f);
    std::vector<float> block = in;
    ASSERT_TRUE(eq.doTenBandProcess(block.data(), 4096, 2));
    EXPECT_EQ(block, in);
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(eq.doTenBandProcess(in[i]), in[i]);
}

TEST(QVAudioEQFilter, BoostedBandRaisesThatBandsLevel)
{
    QVAudioEQFilter eq; // 44100 Hz
    eq.selectCoefientsWithS31Gain(0, 0, 0, 0, 0, 6, 0, 0, 0, 0);
    EXPECT_EQ(eq.gains().s1kGain, 6.0f);
    EXPECT_NEAR(gainAt(eq, 1000, 44100), 6.0, 0.3);
    QVAudioEQFilter far;
    far.selectCoefientsWithS31Gain(0, 0, 0, 0, 0, 6, 0, 0, 0, 0);
    EXPECT_NEAR(gainAt(far, 62, 44100), 0.0, 0.3);

    QVAudioEQFilter cut;
    cut.selectCoefientsWithS31Gain(0, 0, 0, 0, 0, 0, 0, -9, 0, 0);
    EXPECT_NEAR(gainAt(cut, 4000, 44100), -9.0, 0.3);

    // At another rate the band centres stay put once setSampleRate() has moved w0.
    QVAudioEQFilter moved;
    moved.setSampleRate(48000);
    moved.selectCoefientsWithS31Gain(0, 0, 0, 0, 0, 6, 0, 0, 0, 0);
    EXPECT_NEAR(gainAt(moved, 1000, 48000), 6.0, 0.4);
}

TEST(QVAudioEQFilter, EachChannelKeepsItsOwnState)
{
    // Left carries a tone, right silence: the right channel must stay exactly silent, and the left channel
    // must come out exactly as the same signal filtered alone.
    QVAudioEQFilter stereo, mono;
    stereo.setChannels(2);
    stereo.setPeakEffectType(8);
    mono.setPeakEffectType(8);
    const std::vector<float> tone = sine(1000, 44100, 4096, 0.5f);
    std::vector<float> lr(2 * 4096, 0.0f);
    for (size_t i = 0; i < tone.size(); ++i) lr[2 * i] = tone[i];
    std::vector<float> alone = tone;
    ASSERT_TRUE(stereo.doTenBandProcess(lr.data(), 4096, 2));
    ASSERT_TRUE(mono.doTenBandProcess(alone.data(), 4096, 1));
    for (size_t i = 0; i < tone.size(); ++i) {
        ASSERT_EQ(lr[2 * i], alone[i]) << i;
        ASSERT_EQ(lr[2 * i + 1], 0.0f) << i;
    }

    // Six channels: channel 5 runs on its own state, equal to the per-sample form for that channel.
    QVAudioEQFilter six, perSample;
    six.setChannels(6);
    six.setPeakEffectType(3);
    perSample.setPeakEffectType(3);
    const std::vector<float> noise = whiteNoise(6 * 512, 0.2f);
    std::vector<float> block = noise;
    ASSERT_TRUE(six.doTenBandProcess(block.data(), 512, 6));
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(block[6 * i + 5], perSample.doTenBandProcess(noise[6 * i + 5], 5));
    EXPECT_NE(six.bands(5), six.bands(0));
    EXPECT_EQ(six.bands(4), six.bands(5));
}

TEST(QVAudioEQFilter, PresetsByNumber)
{
    QVAudioEQFilter eq;
    eq.setPeakEffectType(3);
    EXPECT_EQ(eq.peakEffectType(), 3);
    const float blue[kEQBandCount] = {3, 6, 8, 3, -2, 0, 4, 7, 9, 10};
    for (int b = 0; b < kEQBandCount; ++b) EXPECT_EQ(eq.gains()[b], blue[b]) << b;
    eq.setPeakEffectType(9);
    EXPECT_EQ(eq.gains().s62Gain, 4.5f);
    EXPECT_EQ(eq.gains().s16kGain, 4.5f);
    eq.setPeakEffectType(11);
    EXPECT_EQ(eq.gains().s16kGain, -8.0f);

    for (int bad : {12, -1}) {
        eq.setPeakEffectType(bad);
        EXPECT_EQ(eq.peakEffectType(), bad);
        EXPECT_EQ(eq.gains().s16kGain, -8.0f); // unchanged
    }
    eq.setPeakEffectType(0);
    for (int b = 0; b < kEQBandCount; ++b) EXPECT_EQ(eq.gains()[b], 0.0f);
    EXPECT_EQ(QVAudioEQFilter::presetGains(12), nullptr);
}

TEST(QVAudioEQFilter, SampleRateMovesOmegaButKeepsBandwidth)
{
    QVAudioEQFilter eq;
    const float alpha = eq.bands()->peakS1K.alpha;
    eq.setSampleRate(48000);
    EXPECT_EQ(eq.bands()->peakS1K.w0, static_cast<float>(6.283185307179586 * 1000 / 48000.0));
    EXPECT_EQ(eq.bands()->peakS1K.alpha, alpha);
    EXPECT_FLOAT_EQ(alpha, std::sin(static_cast<float>(6.283185307179586 * 1000 / 44100.0)) / 2.0f);

    // A centre above half the rate is neither skipped nor clamped.
    eq.setSampleRate(22050);
    EXPECT_EQ(eq.bands()->peakS16K.w0, static_cast<float>(6.283185307179586 * 16000 / 22050.0));
    eq.setSampleRate(0); // refused
    EXPECT_EQ(eq.sampleRate(), 22050);
}

TEST(QVAudioEQFilter, GainChangeKeepsState)
{
    QVAudioEQFilter eq;
    eq.selectCoefientsWithS31Gain(0, 0, 0, 0, 0, 9, 0, 0, 0, 0);
    const std::vector<float> x = sine(1000, 44100, 300, 0.5f);
    for (float v : x) eq.doTenBandProcess(v);
    const QVAudioGraphicFilter band = eq.bands()->peakS1K;
    ASSERT_NE(band.z1[1], 0.0f);
    // The first nine bands are flat (identity), so the 1 kHz band sees the sample unchanged; at 0 dB its
    // output is x + z1 of the running state.
    eq.selectCoefientsWithS31Gain(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const float y = eq.doTenBandProcess(0.125f);
    const QVAudioEQBandSet* set = eq.bands();
    EXPECT_EQ(set->peakS1K.y, 0.125f + band.z1[1]);
    EXPECT_EQ(set->peakS1K.A, 1.0f);
    EXPECT_NE(y, 0.125f);
}

TEST(QVAudioGraphicFilter, BadSlotsAndBadBlocksTouchNothing)
{
    QVAudioEQFilter eq;
    QVAudioGraphicFilter band = eq.bands()->peakS1K;
    EXPECT_EQ(graphic_filter_peaking(band, 2, 0.5f, 6.0f), 0.5f);
    EXPECT_EQ(graphic_filter_peaking(band, -1, 0.5f, 6.0f), 0.5f);
    EXPECT_EQ(band.z1[0], 0.0f);
    EXPECT_EQ(band.z1[1], 0.0f);

    // The per-clip chain sets two channels; the one-sample form never reaches past slot 1.
    eq.setChannels(2);
    eq.selectCoefientsWithS31Gain(0, 0, 0, 0, 0, 6, 0, 0, 0, 0);
    eq.doTenBandProcess(0.5f);
    EXPECT_NE(eq.bands()->peakS1K.z1[1], 0.0f);
    EXPECT_EQ(eq.bands()->peakS1K.z1[0], 0.0f);

    std::vector<float> x(8, 0.5f);
    EXPECT_FALSE(eq.doTenBandProcess(nullptr, 4, 2));
    EXPECT_FALSE(eq.doTenBandProcess(x.data(), 4, 0));
    EXPECT_FALSE(eq.doTenBandProcess(x.data(), 1, 65));
    EXPECT_EQ(x, std::vector<float>(8, 0.5f));
}

TEST(QVAudioGraphicFilter, ShelvesShapeTheEnds)
{
    // Low shelf +6 dB at 250 Hz: +6 dB far below, 0 dB far above; the high shelf the other way round.
    auto level = [](bool low, double freq) {
        QVAudioGraphicFilter f;
        graphic_filter_set_q(f, 0.7071f);
        graphic_filter_set_omega(f, 250, 44100.0f);
        graphic_filter_set_bandwidth(f, f.w0, f.q);
        std::vector<float> x = sine(freq, 44100, 44100, 0.25f);
        for (float& v : x)
            v = low ? graphic_filter_low_shelf(f, 0, v, 6.0f) : graphic_filter_high_shelf(f, 0, v, 6.0f);
        return dB(toneAmplitude(std::vector<float>(x.begin() + 22050, x.end()), freq, 44100) / 0.25);
    };
    EXPECT_NEAR(level(true, 40), 6.0, 0.5);
    EXPECT_NEAR(level(true, 5000), 0.0, 0.3);
    EXPECT_NEAR(level(false, 40), 0.0, 0.5);
    EXPECT_NEAR(level(false, 5000), 6.0, 0.3);
}

// Block calls of every short and odd length (shorter than the ten-band cascade, equal to it, longer), with the
// gains changed between calls, give exactly the per-sample result and leave the same state behind: flat
// bands left out (Classic), every band (Rock), a band turned flat while it still rings (Dance), all flat.
TEST(QVAudioEQFilter, BlocksOfAnyLengthMatchThePerSampleStep)
{
    QVAudioEQFilter block, perSample;
    for (QVAudioEQFilter* eq : {&block, &perSample}) {
        eq->setSampleRate(48000);
        eq->setChannels(2);
    }
    const int64_t lengths[] = {1, 2, 9, 10, 11, 3, 37, 1024, 5, 300, 7};
    const int presets[] = {4, 4, 8, 8, 2, 2, 2, 0, 0, 4, 4};
    const std::vector<float> noise = whiteNoise(2 * 4096, 0.3f);
    size_t at = 0;
    int round = 0;
    for (int64_t n : lengths) {
        const int preset = presets[round++];
        block.setPeakEffectType(preset);
        perSample.setPeakEffectType(preset);
        std::vector<float> buf(noise.begin() + static_cast<std::ptrdiff_t>(at),
                               noise.begin() + static_cast<std::ptrdiff_t>(at + 2 * static_cast<size_t>(n)));
        ASSERT_TRUE(block.doTenBandProcess(buf.data(), n, 2));
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(buf[static_cast<size_t>(2 * i + c)],
                          perSample.doTenBandProcess(noise[at + static_cast<size_t>(2 * i + c)], c))
                    << "length " << n << " frame " << i << " channel " << c;
        at += 2 * static_cast<size_t>(n);
    }
    for (int b = 0; b < kEQBandCount; ++b) {
        EXPECT_EQ((*block.bands(0))[b].z1[1], (*perSample.bands(0))[b].z1[1]) << b;
        EXPECT_EQ((*block.bands(0))[b].z2[0], (*perSample.bands(0))[b].z2[0]) << b;
    }
}
