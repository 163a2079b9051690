/*
 * Checks that the volume filter scales samples in place for rates from 0 to 1, and reports false
 * without touching them for other rates.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioVolumeFilter.h"

TEST(QVAudioVolumeFilter, RatesOutsideZeroToOneChangeNothing)
{
    QVAudioVolumeFilter f; // 2 channels
    // NaN is included because it fails every comparison, so a test for "below 0 or above 1" alone
    // would let it through.
    for (float rate : {1.5f, -0.1f, std::nanf("")}) {
        std::vector<int16_t> s = {3, 5, 7, 9};
        std::vector<float> x = {0.5f, -0.5f, 0.25f, 1.0f};
        EXPECT_FALSE(f.applyShortSamples(s.data(), 2, rate)) << rate;
        EXPECT_FALSE(f.applyFloatSamples(x.data(), 2, rate)) << rate;
        EXPECT_EQ(s, (std::vector<int16_t>{3, 5, 7, 9}));
        EXPECT_EQ(x, (std::vector<float>{0.5f, -0.5f, 0.25f, 1.0f}));
    }
}

TEST(QVAudioVolumeFilter, ScalesFramesTimesChannels)
{
    QVAudioVolumeFilter f;
    f.setChannels(1);
    std::vector<int16_t> s = {3, 5, -3, 32767, -32768};
    ASSERT_TRUE(f.applyShortSamples(s.data(), 5, 0.5f));
    // 1.5 and 2.5 both become 2, which neither truncation nor rounding halves upward would give.
    EXPECT_EQ(s, (std::vector<int16_t>{2, 2, -2, 16384, -16384})); // ties to even

    f.setChannels(2);
    std::vector<float> x = {0.5f, -0.5f, 0.25f, 1.0f, 0.9f};
    ASSERT_TRUE(f.applyFloatSamples(x.data(), 2, 0.5f));
    EXPECT_EQ(x, (std::vector<float>{0.25f, -0.25f, 0.125f, 0.5f, 0.9f})); // only frames x channels

    std::vector<int16_t> silent = {100, -100};
    ASSERT_TRUE(f.applyShortSamples(silent.data(), 1, 0.0f));
    EXPECT_EQ(silent, (std::vector<int16_t>{0, 0}));

    EXPECT_FALSE(f.applyFloatSamples(nullptr, 4, 0.5f));
    // Null is refused only when there are frames to scale.
    EXPECT_TRUE(f.applyFloatSamples(nullptr, 0, 0.5f));
}
