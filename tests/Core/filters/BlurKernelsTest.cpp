// The whole-texel fast path of the step-tap kernels against their sampling path, over an odd-sized picture
// whose tiles and edges fall in awkward places.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FilterKernelTestSupport.h"

namespace {

constexpr uint32_t kW = 37, kH = 23;

std::vector<uint8_t> run(const char* kernel, const std::vector<uint8_t>& in, float stepX, float stepY)
{
    const float step[2] = {stepX, stepY};
    const float distance = 2.0f;
    return filterkerneltest::run(kernel, in, kW, kH,
                                 {{0, kerneltest::asBytes(step, 2)}, {1, kerneltest::asBytes(&distance, 1)}});
}

} // namespace

TEST(BlurKernelsTest, WholeTexelStepsMatchTheSampledTaps)
{
    const auto in = filterkerneltest::detailed(kW, kH, true);
    const struct {
        int dx, dy;
    } steps[] = {{4, 0}, {0, 4}, {1, 0}, {0, 1}, {-4, 0}, {0, -1}, {12, 0}, {2, 3}};
    for (const char* kernel : {"kBilateralFilter", "kSingleComponentGaussianBlurFilter"})
        for (const auto& s : steps) {
            // A hundredth of a texel more takes the sampling path; the results differ by that shift only.
            const auto exact = run(kernel, in, float(s.dx) / kW, float(s.dy) / kH);
            const auto sampled = run(kernel, in, (s.dx + 0.01f * (s.dx != 0)) / kW, (s.dy + 0.01f * (s.dy != 0)) / kH);
            ASSERT_EQ(exact.size(), sampled.size());
            int worst = 0;
            for (size_t i = 0; i < exact.size(); ++i) worst = std::max(worst, std::abs(int(exact[i]) - int(sampled[i])));
            EXPECT_LE(worst, 4) << kernel << " step " << s.dx << "," << s.dy;
            EXPECT_NE(exact, in) << kernel << " blurs";
        }
}
