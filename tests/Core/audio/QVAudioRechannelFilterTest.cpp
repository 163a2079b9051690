#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/AudioMixFunctions.h"
#include "Core/audio/QVAudioRechannelFilter.h"

TEST(QVAudioRechannelFilter, MoreOutputChannelsRepeatInputChannels)
{
    QVAudioRechannelFilter f;
    const std::vector<int16_t> mono = {1, -2, 3};
    std::vector<int16_t> stereo(6, 99);
    f.rechannelShortSamples(mono.data(), 1, stereo.data(), 2, 3);
    EXPECT_EQ(stereo, (std::vector<int16_t>{1, 1, -2, -2, 3, 3}));

    const std::vector<float> lr = {0.1f, 0.2f, 0.3f, 0.4f};
    std::vector<float> six(12);
    f.rechannelFloatSamples(lr.data(), 2, six.data(), 6, 2);
    EXPECT_EQ(six, (std::vector<float>{0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f, 0.3f, 0.4f, 0.3f, 0.4f, 0.3f, 0.4f}));

    std::vector<float> copy(4);
    f.rechannelFloatSamples(lr.data(), 2, copy.data(), 2, 2);
    EXPECT_EQ(copy, lr);
}

TEST(QVAudioRechannelFilter, SurroundComesDownThroughTheStandardMatrixWithoutClipping)
{
    // 5.1 (FL FR FC LFE BL BR) to stereo: left = (FL + 0.707 FC + 0.707 BL) / 2.414, right likewise with FR and
    // BR; the LFE is left out.
    const double k = 1.0 / (1.0 + 2.0 * M_SQRT1_2);
    const double c = M_SQRT1_2 * k;
    QVAudioRechannelFilter f;
    const std::vector<float> in = {0.1f, 0.01f, 0.2f, 0.9f, 0.05f, 0.03f};
    std::vector<float> out(2);
    f.rechannelFloatSamples(in.data(), 6, out.data(), 2, 1);
    EXPECT_NEAR(out[0], 0.1 * k + 0.2 * c + 0.05 * c, 1e-6);
    EXPECT_NEAR(out[1], 0.01 * k + 0.2 * c + 0.03 * c, 1e-6);

    const std::vector<int16_t> in16 = {10000, 1000, 20000, 32767, 5000, 3000};
    std::vector<int16_t> out16(2);
    f.rechannelShortSamples(in16.data(), 6, out16.data(), 2, 1);
    EXPECT_NEAR(out16[0], 10000 * k + 20000 * c + 5000 * c, 1);
    EXPECT_NEAR(out16[1], 1000 * k + 20000 * c + 3000 * c, 1);

    // Full-scale channels stay within full scale, in place too, and no gain adapts.
    std::vector<float> loud(6 * 256);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 ? -1.0f : 1.0f;
    f.rechannelFloatSamples(loud.data(), 6, loud.data(), 2, 256);
    for (size_t i = 0; i < 2 * 256; ++i) ASSERT_LE(std::fabs(loud[i]), 1.0f + 1e-6f) << i;
    EXPECT_NEAR(loud[0], 1.0f, 1e-6f);
    EXPECT_EQ(f.scale(2), 1.0f);

    const std::vector<uint8_t> bytes = {255, 0, 255, 255, 255, 0};
    std::vector<uint8_t> bytesOut(2);
    f.rechannelByteSamples(bytes.data(), 6, bytesOut.data(), 2, 1);
    EXPECT_EQ(bytesOut[0], 255);
    EXPECT_EQ(bytesOut[1], 75); // -128 x 0.414 + 127 x 0.293 - 128 x 0.293 = -53.3 around 128

    // Stereo to mono at half of each; stereo to stereo untouched, bit for bit.
    const std::vector<float> lr = {0.5f, 0.25f, 0.123456789f, -0.987654321f};
    std::vector<float> mono(2), same(4);
    f.rechannelFloatSamples(lr.data(), 2, mono.data(), 1, 2);
    EXPECT_NEAR(mono[0], 0.375f, 1e-6f);
    f.rechannelFloatSamples(lr.data(), 2, same.data(), 2, 2);
    EXPECT_EQ(std::memcmp(same.data(), lr.data(), sizeof(float) * 4), 0);
}

TEST(QVAudioRechannelFilter, CountsWithoutADefaultOrderFoldWithTheAttenuatingSum)
{
    // Ten channels to two: left = the even channels, right = the odd ones, each fold attenuating on overflow.
    QVAudioRechannelFilter f;
    std::vector<float> in(10, 0.01f), out(2);
    f.rechannelFloatSamples(in.data(), 10, out.data(), 2, 1);
    EXPECT_NEAR(out[0], 0.05f, 1e-6f);
    EXPECT_NEAR(out[1], 0.05f, 1e-6f);
    std::vector<float> loud(10 * 256, 0.9f), folded(2 * 256);
    f.rechannelFloatSamples(loud.data(), 10, folded.data(), 2, 256);
    for (float v : folded) ASSERT_LE(v, 1.0f);
    EXPECT_LT(f.scale(2), 1.0f);
    EXPECT_EQ(f.scale(0), 1.0f);
}

TEST(QVAudioRechannelFilter, RefusalsWriteNothing)
{
    QVAudioRechannelFilter f;
    const std::vector<float> in(130, 0.5f);
    std::vector<float> out(130, 7.0f);
    f.rechannelFloatSamples(nullptr, 1, out.data(), 2, 4);
    f.rechannelFloatSamples(in.data(), 0, out.data(), 2, 4);
    f.rechannelFloatSamples(in.data(), 1, out.data(), 0, 4);
    f.rechannelFloatSamples(in.data(), 1, out.data(), 2, 0);
    f.rechannelFloatSamples(in.data(), 65, out.data(), 2, 1); // beyond the 64 gain factors
    for (float v : out) ASSERT_EQ(v, 7.0f);
}
