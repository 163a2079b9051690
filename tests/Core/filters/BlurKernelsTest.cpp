// The whole-texel fast path of the step-tap kernels against their sampling path, over an odd-sized picture
// whose tiles and edges fall in awkward places.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../metal/kernels/KernelRig.h"

namespace {

constexpr uint32_t kW = 37, kH = 23;

std::vector<uint8_t> detailed()
{
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            uint8_t* p = &px[(size_t(y) * kW + x) * 4];
            p[0] = uint8_t((x * 37 + y * 11) % 256), p[1] = uint8_t((y * 29 + x * 5) % 256);
            p[2] = uint8_t((x * y * 7) % 256), p[3] = 255;
        }
    return px;
}

std::vector<uint8_t> run(const char* kernel, const std::vector<uint8_t>& in, float stepX, float stepY)
{
    auto src = kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, kW, kH, in.data(), kW * 4);
    auto dst = kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, kW, kH);
    const float step[2] = {stepX, stepY};
    const float distance = 2.0f;
    kerneltest::Dispatch d;
    d.textures = {{0, dst}, {1, src}};
    d.buffers = {{0, kerneltest::asBytes(step, 2)}, {1, kerneltest::asBytes(&distance, 1)}};
    d.gridW = kW, d.gridH = kH;
    EXPECT_TRUE(d.run(kernel)) << kernel;
    return kerneltest::bytes(*dst);
}

} // namespace

TEST(BlurKernelsTest, WholeTexelStepsMatchTheSampledTaps)
{
    const auto in = detailed();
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
