#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioMixFunctions.h"
#include "audio/QVAudioRechannelFilter.h"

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

TEST(QVAudioRechannelFilter, SurroundFoldsWithTheAttenuatingSum)
{
    // Small samples: left = ch0 + ch2 + ch4, right = ch1 + ch3 + ch5, exactly as the attenuating sum gives.
    QVAudioRechannelFilter f;
    const std::vector<float> in = {0.1f, 0.01f, 0.2f, 0.02f, 0.05f, 0.03f};
    std::vector<float> out(2);
    f.rechannelFloatSamples(in.data(), 6, out.data(), 2, 1);
    EXPECT_FLOAT_EQ(out[0], 0.35f);
    EXPECT_FLOAT_EQ(out[1], 0.06f);

    const std::vector<int16_t> in16 = {1000, 100, 2000, 200, 500, 300};
    std::vector<int16_t> out16(2);
    f.rechannelShortSamples(in16.data(), 6, out16.data(), 2, 1);
    EXPECT_NEAR(out16[0], 3500, 1);
    EXPECT_NEAR(out16[1], 600, 1);

    // Loud channels: every output stays in range and the factors of the folded channels adapt and persist.
    std::vector<float> loud(6 * 256, 0.9f), folded(2 * 256);
    f.rechannelFloatSamples(loud.data(), 6, folded.data(), 2, 256);
    for (float v : folded) ASSERT_LE(v, 1.0f);
    EXPECT_LT(f.scale(2), 1.0f);
    EXPECT_LT(f.scale(5), 1.0f);
    EXPECT_EQ(f.scale(0), 1.0f); // channels that are not folded keep theirs

    const std::vector<uint8_t> bytes = {127, 127, 255, 0, 127, 127};
    std::vector<uint8_t> bytesOut(2);
    QVAudioRechannelFilter g;
    g.rechannelByteSamples(bytes.data(), 6, bytesOut.data(), 2, 1);
    EXPECT_EQ(bytesOut[0], 255);
    EXPECT_EQ(bytesOut[1], 0);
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
