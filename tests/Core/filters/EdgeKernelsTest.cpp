// The row-wise Sobel, non-maximum suppression and neighbourhood-maximum kernels against per-texel definitions,
// over an odd-sized picture so that tiles, SIMD vectors and picture edges fall in awkward places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "FilterKernelTestSupport.h"

namespace {

// Recomputes three neighbourhood kernels with plain loops and compares the results texel by texel.
// Each test feeds a generated picture to a kernel and reads the same input through texel(), which
// repeats the border outside the picture. Results are stored as blue, green, red, alpha bytes: the
// edge tests keep a size in red and a direction in green and blue, with signed values shifted so
// that 0 sits at mid-scale.
constexpr int kEdgeW = 37, kEdgeH = 23;

// The texel at (x, y) clamped into the picture.
const uint8_t* texel(const std::vector<uint8_t>& p, int x, int y)
{
    // Column -1 reads column 0 and column 37 reads column 36. The pointer stays valid only while
    // the picture's vector is alive and unchanged.
    return &p[(size_t(std::clamp(y, 0, kEdgeH - 1)) * kEdgeW + size_t(std::clamp(x, 0, kEdgeW - 1))) * 4];
}

float luma(const uint8_t* p)
{
    return (0.11f * p[0] + 0.59f * p[1] + 0.3f * p[2]) / 255.0f;
}

uint8_t unorm(float v)
{
    // Rounds half up after clamping, so 0.5 becomes 128.
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

TEST(EdgeKernelsTest, NeighbourhoodMaximumMatchesItsDefinition)
{
    const auto in = filterkerneltest::detailed(kEdgeW, kEdgeH, false);
    const auto out = filterkerneltest::run("kNearbyTexelSamplingFilter", in, kEdgeW, kEdgeH);
    for (int y = 0; y < kEdgeH; ++y)
        for (int x = 0; x < kEdgeW; ++x)
            for (int c = 0; c < 4; ++c) {
                // Starting at 0 is enough for unsigned bytes, and repeated border texels cannot
                // change a maximum. Alpha is treated like the colours.
                uint8_t m = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) m = std::max(m, texel(in, x + dx, y + dy)[c]);
                ASSERT_EQ(out[(size_t(y) * kEdgeW + x) * 4 + c], m) << x << "," << y << " channel " << c;
            }
}

TEST(EdgeKernelsTest, SobelMatchesItsDefinition)
{
    const auto in = filterkerneltest::detailed(kEdgeW, kEdgeH, false);
    const auto out = filterkerneltest::run("kDirectionalSobelEdgeDetection", in, kEdgeW, kEdgeH);
    for (int y = 0; y < kEdgeH; ++y)
        for (int x = 0; x < kEdgeW; ++x) {
            const auto L = [&](int dx, int dy) { return luma(texel(in, x + dx, y + dy)); };
            // Right column minus left, then bottom row minus top, with the middle sample counted
            // twice. A vertical step from 0 to 1 gives gx = 4 and gy = 0: the size is clamped to
            // 255, and the direction is stored as 255 in green and 128 in blue.
            const float gx = (L(1, -1) + 2 * L(1, 0) + L(1, 1)) - (L(-1, -1) + 2 * L(-1, 0) + L(-1, 1));
            const float gy = (L(-1, 1) + 2 * L(0, 1) + L(1, 1)) - (L(-1, -1) + 2 * L(0, -1) + L(1, -1));
            const float size = std::sqrt(gx * gx + gy * gy);
            // Flat areas have no direction; zero avoids the division and is stored as 128.
            const float dx = size > 1e-6f ? gx / size : 0.0f, dy = size > 1e-6f ? gy / size : 0.0f;
            const uint8_t* o = &out[(size_t(y) * kEdgeW + x) * 4];
            EXPECT_NEAR(o[0], unorm(dy * 0.5f + 0.5f), 1) << x << "," << y;
            EXPECT_NEAR(o[1], unorm(dx * 0.5f + 0.5f), 1) << x << "," << y;
            EXPECT_NEAR(o[2], unorm(size), 1) << x << "," << y;
            EXPECT_EQ(o[3], 255);
        }
}

TEST(EdgeKernelsTest, NonMaximumSuppressionMatchesItsDefinition)
{
    // Any picture reads as a Sobel map: red the size, green and blue the direction.
    const auto in = filterkerneltest::detailed(kEdgeW, kEdgeH, false);
    // The second pair has its upper threshold below the lower one, which selects the hard cut-off
    // instead of the ramp.
    for (const auto& [upper, lower] : {std::pair{0.4f, 0.1f}, std::pair{0.2f, 0.6f}, std::pair{1.0f, 0.0f}}) {
        const auto out = filterkerneltest::run("kDirectionalNonmaximumSuppression", in, kEdgeW, kEdgeH,
                                               {{0, kerneltest::asBytes(&upper, 1)}, {1, kerneltest::asBytes(&lower, 1)}});
        for (int y = 0; y < kEdgeH; ++y)
            for (int x = 0; x < kEdgeW; ++x) {
                const uint8_t* c = texel(in, x, y);
                const float size = c[2] / 255.0f;
                // The direction rounded to the nearest of the eight neighbours (halves away from zero).
                const int sx = int(std::lround(c[1] / 127.5f - 1.0f)), sy = int(std::lround(c[0] / 127.5f - 1.0f));
                // At the border, or with a zero direction, a neighbour can be the texel itself;
                // that is a tie, and ties survive.
                const float ahead = texel(in, x + sx, y + sy)[2] / 255.0f, behind = texel(in, x - sx, y - sy)[2] / 255.0f;
                float v = 0;
                // The size must exceed the lower threshold strictly. With 0.1 and 0.4, a surviving
                // size of 0.25 gives 0.5.
                if (size >= ahead && size >= behind && size > lower)
                    v = upper > lower ? std::clamp((size - lower) / (upper - lower), 0.0f, 1.0f) : 1.0f;
                const uint8_t* o = &out[(size_t(y) * kEdgeW + x) * 4];
                for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(o[ch], unorm(v), 1) << x << "," << y << " thresholds " << lower << ".." << upper;
                ASSERT_EQ(o[3], 255);
            }
    }
}
