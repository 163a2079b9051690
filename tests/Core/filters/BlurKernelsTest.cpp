// The whole-texel fast path of the step-tap kernels against their sampling path, and the mask's one-direction
// blur against its rule, over an odd-sized picture whose tiles and edges fall in awkward places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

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

namespace {

// The mask's one-direction blur by its rule, in floats: tap k (of the weights up to the last non-zero one)
// reads the input texel under the output texel centre moved by k - (taps - 1) / 2 along the direction,
// clamped into the picture.
std::vector<uint8_t> linearBlurByRule(const std::vector<uint8_t>& in, uint32_t inW, uint32_t inH, uint32_t outW,
                                      uint32_t outH, const std::vector<float>& weights, bool horizontal)
{
    const int taps = int(weights.size()), first = -(taps - 1) / 2;
    std::vector<uint8_t> out(size_t(outW) * outH * 4);
    for (uint32_t y = 0; y < outH; ++y)
        for (uint32_t x = 0; x < outW; ++x) {
            const int cx = std::min(int((x + 0.5) * inW / outW), int(inW) - 1);
            const int cy = std::min(int((y + 0.5) * inH / outH), int(inH) - 1);
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = 0; k < taps; ++k) {
                    const int sx = horizontal ? std::clamp(cx + first + k, 0, int(inW) - 1) : cx;
                    const int sy = horizontal ? cy : std::clamp(cy + first + k, 0, int(inH) - 1);
                    sum += weights[size_t(k)] * in[(size_t(sy) * inW + sx) * 4 + c];
                }
                out[(size_t(y) * outW + x) * 4 + c] = uint8_t(std::min(255.0, std::floor(sum + 0.5)));
            }
        }
    return out;
}

} // namespace

TEST(BlurKernelsTest, MaskLinearBlurFollowsItsTaps)
{
    // Odd and even tap counts (an even count leans one texel to the right or down), a table that sums to
    // more than one (clamped at 255), at the input's size and resized, across and down.
    const std::vector<float> tables[] = {{0.02f, 0.06f, 0.12f, 0.2f, 0.2f, 0.2f, 0.12f, 0.06f, 0.02f},
                                         {0.1f, 0.4f, 0.3f, 0.2f},
                                         {1.0f},
                                         {0.5f, 0.9f, 0.4f}};
    const auto in = filterkerneltest::detailed(kW, kH, false);
    for (const auto& table : tables)
        for (const bool horizontal : {true, false})
            for (const auto& [outW, outH] : {std::pair{kW, kH}, std::pair{53u, 17u}}) {
                std::vector<uint8_t> record(208, 0);
                std::memcpy(record.data(), table.data(), table.size() * sizeof(float));
                record[204] = horizontal;
                auto src = kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, kW, kH, in.data(), kW * 4);
                auto dst = kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, outW, outH);
                kerneltest::Dispatch d;
                d.textures = {{0, dst}, {1, src}};
                d.buffers = {{0, record}};
                d.gridW = outW, d.gridH = outH;
                ASSERT_TRUE(d.run("MetalImageGaussianLinearBlurFilter"));
                const auto got = kerneltest::bytes(*dst);
                const auto want = linearBlurByRule(in, kW, kH, outW, outH, table, horizontal);
                ASSERT_EQ(got.size(), want.size());
                int worst = 0;
                for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
                EXPECT_LE(worst, 1) << table.size() << " taps, horizontal " << horizontal << ", " << outW << "x" << outH;
            }
}

TEST(BlurKernelsTest, BilateralFollowsItsRule)
{
    // Each of nine taps along the step weighs its Gaussian weight times 1 - min(1, colour distance x
    // factor / 255); the output is the weighted mean. Wide enough for whole SIMD vectors and a tail.
    constexpr uint32_t w = 45, h = 7;
    constexpr uint32_t gauss[9] = {7, 16, 31, 46, 56, 46, 31, 16, 7};
    const auto in = filterkerneltest::detailed(w, h, false);
    for (const float factor : {2.0f, 0.5f, 0.0f, 40.0f})
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 2}}) {
            const float step[2] = {float(dx) / w, float(dy) / h};
            const auto got = filterkerneltest::run("kBilateralFilter", in, w, h,
                                                   {{0, kerneltest::asBytes(step, 2)}, {1, kerneltest::asBytes(&factor, 1)}});
            int worst = 0;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* c = &in[(size_t(y) * w + x) * 4];
                    double sum[4] = {0, 0, 0, 0}, total = 0;
                    for (int k = -4; k <= 4; ++k) {
                        const int sx = std::clamp(int(x) + k * dx, 0, int(w) - 1), sy = std::clamp(int(y) + k * dy, 0, int(h) - 1);
                        const uint8_t* p = &in[(size_t(sy) * w + sx) * 4];
                        const double d = std::sqrt(double((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1])
                                                          + (p[2] - c[2]) * (p[2] - c[2])));
                        const double weight = gauss[k + 4] * (1.0 - std::min(1.0, d * factor / 255.0));
                        total += weight;
                        for (int ch = 0; ch < 4; ++ch) sum[ch] += weight * p[ch];
                    }
                    for (int ch = 0; ch < 4; ++ch) {
                        const int want = int(std::min(255.0, std::floor(sum[ch] / total + 0.5)));
                        worst = std::max(worst, std::abs(want - int(got[(size_t(y) * w + x) * 4 + ch])));
                    }
                }
            EXPECT_LE(worst, 1) << "factor " << factor << " step " << dx << "," << dy;
        }
}

TEST(BlurKernelsTest, GreyBlurFollowsItsRule)
{
    // Channel 1 of nine taps along the step, Gaussian weights in 1/256, into the three colour channels; the
    // centre's alpha kept.
    constexpr uint32_t w = 45, h = 7;
    constexpr uint32_t gauss[9] = {7, 16, 31, 46, 56, 46, 31, 16, 7};
    const auto in = filterkerneltest::detailed(w, h, false);
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{3, 0}}) {
        const float step[2] = {float(dx) / w, float(dy) / h};
        const auto got = filterkerneltest::run("kSingleComponentGaussianBlurFilter", in, w, h, {{0, kerneltest::asBytes(step, 2)}});
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t acc = 128;
                for (int k = -4; k <= 4; ++k) {
                    const int sx = std::clamp(int(x) + k * dx, 0, int(w) - 1), sy = std::clamp(int(y) + k * dy, 0, int(h) - 1);
                    acc += gauss[k + 4] * in[(size_t(sy) * w + sx) * 4 + 1];
                }
                const uint8_t* o = &got[(size_t(y) * w + x) * 4];
                const uint8_t v = uint8_t(std::min<uint32_t>(acc >> 8, 255));
                ASSERT_EQ(o[0], v) << x << "," << y;
                ASSERT_EQ(o[1], v) << x << "," << y;
                ASSERT_EQ(o[2], v) << x << "," << y;
                ASSERT_EQ(o[3], in[(size_t(y) * w + x) * 4 + 3]) << x << "," << y;
            }
    }
}
