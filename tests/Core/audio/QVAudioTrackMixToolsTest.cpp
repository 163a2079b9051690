/*
 * Pins down the arithmetic of mixing two tracks, from the sample conversions up to whole buffers.
 * There are two ways to mix. The attenuating one adds the samples and multiplies by a factor that
 * drops on overflow and creeps back to 1; the mixer object keeps that factor between buffers. The
 * stateless one derives each output from its two inputs alone. In both, the destination buffer is
 * also the second input and receives the result.
 */
#include <cstdint>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "Core/audio/AudioMixFunctions.h"
#include "Core/audio/QVAudioTrackMixTools.h"

TEST(AudioSampleConversion, IntegerHalvesMapWithTheirOwnSteps)
{
    // The centre is 127: values below it move in steps of 1/127 and values above it in steps of
    // 1/128, so 191 gives 64/128 = 0.5 and both ends reach full scale.
    EXPECT_EQ(byte_to_float_sample(127), 0.0f);
    EXPECT_EQ(byte_to_float_sample(255), 1.0f);
    EXPECT_EQ(byte_to_float_sample(0), -1.0f);
    EXPECT_FLOAT_EQ(byte_to_float_sample(191), 0.5f);
    EXPECT_EQ(float_to_byte_sample(0.0f), 127);
    EXPECT_EQ(float_to_byte_sample(1.0f), 255);
    EXPECT_EQ(float_to_byte_sample(-1.0f), 0);
    EXPECT_EQ(float_to_byte_sample(-0.004f), 126); // the whole sum is truncated: 126.49 -> 126

    // Negative values use 32767 and positive ones 32768, in both directions. That is why -32768
    // reads slightly below -1, and why 1.0 must be limited on the way back.
    EXPECT_EQ(short_to_float_sample(0), 0.0f);
    EXPECT_EQ(short_to_float_sample(-32767), -1.0f);
    EXPECT_FLOAT_EQ(short_to_float_sample(-32768), -32768.0f / 32767.0f);
    EXPECT_EQ(short_to_float_sample(32767), 32767.0f / 32768.0f);
    EXPECT_EQ(short_to_float_sample(16384), 0.5f);
    EXPECT_EQ(float_to_short_sample(1.0f), 32767);  // 32768 limited
    EXPECT_EQ(float_to_short_sample(-1.0f), -32767);
    EXPECT_EQ(float_to_short_sample(-2.0f), -32768);
    EXPECT_EQ(float_to_short_sample(0.5f), 16384);
    EXPECT_EQ(float_to_short_sample(-0.00001f), 0); // toward zero
}

TEST(AudioTrackMix, AttenuatingStepWorkedValues)
{
    float f = 1.0f;
    EXPECT_EQ(mix_float_samples_scaled(f, 0.8f, 0.6f), 1.0f);
    // The sum 1.4 is limited to 1, the factor becomes 1 / 1.4 = 0.7142857, and then 1/32 of its
    // distance to 1 is added: 0.7142857 + 0.0089286 = 0.7232143.
    EXPECT_FLOAT_EQ(f, 0.7232143f);
    EXPECT_EQ(mix_float_samples_scaled(f, 0.8f, 0.6f), 1.0f); // 1.4 x 0.7232143 still overflows
    EXPECT_FLOAT_EQ(f, 0.9880401f);

    f = 1.0f;
    EXPECT_EQ(mix_float_samples_scaled(f, -0.8f, -0.6f), -1.0f);
    EXPECT_FLOAT_EQ(f, 0.7232143f);

    f = 1.0f;
    EXPECT_EQ(mix_float_samples_scaled(f, 0.5f, 0.5f), 1.0f); // exactly on the limit: no change
    EXPECT_EQ(f, 1.0f);
    EXPECT_FLOAT_EQ(mix_float_samples_scaled(f, 0.25f, -0.5f), -0.25f);
    EXPECT_EQ(f, 1.0f);

    f = 1.0f;
    EXPECT_EQ(mix_short_samples_scaled(32767, 32767, f), 32767);
    EXPECT_NEAR(f, 0.5156, 0.0001);
    f = 1.0f;
    // 127 is silence for bytes, so two silent samples stay silent and do not count as overflow.
    EXPECT_EQ(mix_byte_samples_scaled(127, 127, f), 127);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(mix_byte_samples_scaled(255, 255, f), 255);
}

TEST(AudioTrackMix, FactorRecoversThroughSilence)
{
    QVAudioTrackMixTools mixer;
    // Each sample shrinks the distance to 1 by 31/32. Starting from 0.5 it is about 0.01007 after
    // 123 samples and 0.00976 after 124, so 0.99 is crossed exactly there.
    mixer.setScale(0.5f);
    std::vector<float> silence(200, 0.0f), mix(200, 0.0f);
    mixer.mixFloatBuffer(silence.data(), mix.data(), 123);
    EXPECT_LT(mixer.scale(), 0.99f);
    mixer.mixFloatBuffer(silence.data(), mix.data(), 1);
    EXPECT_GT(mixer.scale(), 0.99f); // after 124 samples
    for (float v : mix) EXPECT_EQ(v, 0.0f);
}

TEST(AudioTrackMix, OverflowingTracksStayInRange)
{
    // Two full-scale tracks, in phase, across several buffers: every output sample stays within the range and
    // the factor keeps its value from one buffer to the next.
    QVAudioTrackMixTools floatMixer, shortMixer;
    for (int buffer = 0; buffer < 4; ++buffer) {
        std::vector<float> a(1024), b(1024);
        std::vector<int16_t> sa(1024), sb(1024);
        for (int i = 0; i < 1024; ++i) {
            const float v = (i % 64 < 32) ? 0.95f : -0.95f;
            a[i] = b[i] = v;
            // Each sample is 31128 in size; a plain 16-bit sum of 62256 would wrap to -3280, which
            // the sign checks below would catch.
            sa[i] = sb[i] = static_cast<int16_t>(v * 32767);
        }
        const float before = floatMixer.scale();
        floatMixer.mixFloatBuffer(a.data(), b.data(), 1024);
        shortMixer.mixShortBuffer(sa.data(), sb.data(), 1024);
        for (int i = 0; i < 1024; ++i) {
            ASSERT_LE(b[i], 1.0f);
            ASSERT_GE(b[i], -1.0f);
            // Loud, and never wrapped around to the other sign.
            if (a[i] > 0) {
                ASSERT_GT(sb[i], 30000) << i;
            } else {
                ASSERT_LT(sb[i], -30000) << i;
            }
        }
        if (buffer > 0) {
            EXPECT_LT(before, 1.0f); // the factor carried over from the last buffer
        }
        EXPECT_LT(floatMixer.scale(), 1.0f);
    }
}

TEST(AudioTrackMix, StatelessMix)
{
    // The product of the inputs is taken off the sum, 1 - 0.25 = 0.75, but added when both are
    // negative, -1 + 0.25 = -0.75. Opposite signs follow the first form: 0 + 0.25.
    EXPECT_FLOAT_EQ(mix_float_samples(0.5f, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(mix_float_samples(-0.5f, -0.5f), -0.75f);
    EXPECT_FLOAT_EQ(mix_float_samples(0.5f, -0.5f), 0.25f);
    EXPECT_EQ(mix_float_samples(1.0f, 1.0f), 1.0f);

    std::vector<int16_t> dst = {16384, -16384}, src = {16384, -16384};
    QVAudioTrackMixTools::mixShortBuffer(QVAudioTrackMixTools::kStateless, src.data(), dst.data(), 2);
    EXPECT_EQ(dst[0], 24576);
    EXPECT_EQ(dst[1], -24575); // negative half maps with 1/32767
    mix_short_buffers(nullptr, src.data(), 2);
    mix_short_buffers(dst.data(), src.data(), 0);
    EXPECT_EQ(dst[0], 24576);
}

TEST(AudioTrackMix, DataLengthsAndTypes)
{
    // 4000-byte source into a 2000-byte destination as 16-bit: 1000 samples.
    QByteArray source(4000, 0), destination(2000, 0);
    auto* s = reinterpret_cast<int16_t*>(source.data());
    for (int i = 0; i < 2000; ++i) s[i] = 1000;
    QVAudioTrackMixTools mixer;
    mixer.mixData(source, destination, 2);
    ASSERT_EQ(destination.size(), 2000);
    const auto* d = reinterpret_cast<const int16_t*>(destination.constData());
    EXPECT_EQ(d[0], 1000);
    EXPECT_EQ(d[999], 1000);

    QByteArray untouched(2000, 0);
    // Type 3 selects no sample format here, so both the member and the static form must leave the
    // destination alone.
    mixer.mixData(source, untouched, 3);
    EXPECT_EQ(untouched, QByteArray(2000, 0));
    QVAudioTrackMixTools::mixData(QVAudioTrackMixTools::kStateless, source, untouched, 3);
    EXPECT_EQ(untouched, QByteArray(2000, 0));

    QByteArray bytes(4, char(127)), addBytes(4, char(255));
    QVAudioTrackMixTools::mixData(QVAudioTrackMixTools::kStateless, addBytes, bytes, 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 255);

    mixer.mixFloatBuffer(nullptr, nullptr, 10);
    mixer.mixShortBuffer(s, nullptr, 10);
    EXPECT_EQ(mixer.scale(), 1.0f);
}
