// The two blur animation kernels against a plain per-pixel sum of their tap table, on every SIMD target.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "SimdTargets.h"

#include "../metal/kernels/KernelRig.h"

namespace {

struct Tap {
    float x, y, w;
};

// A premultiplied picture of random texels (colour at most alpha), 4 x 8-bit.
std::vector<uint8_t> randomPremultiplied(uint32_t w, uint32_t h, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        const uint32_t a = rng() % 4 == 0 ? 255 : rng() % 256;
        for (size_t c = 0; c < 3; ++c) px[i + c] = uint8_t(rng() % (a + 1));
        px[i + 3] = uint8_t(a);
    }
    return px;
}

// The nodes' table for a blur radius: x outer, y inner, from -s in steps of 1 while <= s (s = 5 radius),
// Gaussian weights normalised to sum 1.
std::vector<Tap> nodeTable(float radius)
{
    const float s = radius * 5.0f;
    const double a = 1.0 / (6.283185307179586 * s * s), b = 2.0 * s * s;
    std::vector<Tap> taps;
    float sum = 0;
    for (float x = -s; x <= s; x += 1.0f)
        for (float y = -s; y <= s; y += 1.0f) {
            const float w = s == 0 ? 1.0f : float(std::exp(-double(x * x + y * y) / b) * a);
            taps.push_back({x, y, w});
            sum += w;
        }
    for (Tap& t : taps) t.w /= sum;
    return taps;
}

// The grid of xs times ys (x outer, y inner), weights the products.
std::vector<Tap> grid(const std::vector<std::pair<float, float>>& xs, const std::vector<std::pair<float, float>>& ys)
{
    std::vector<Tap> taps;
    for (const auto& [x, wx] : xs)
        for (const auto& [y, wy] : ys) taps.push_back({x, y, wx * wy});
    return taps;
}

// Bilinear read, clamp to edge, of channel c at texel-index coordinates (u, v): texel k's centre is k.
double bilinear(const std::vector<uint8_t>& px, int w, int h, double u, double v, int c)
{
    const double fu = std::floor(u), fv = std::floor(v);
    const double au = u - fu, av = v - fv;
    auto at = [&](double x, double y) {
        const int xi = int(std::clamp(x, 0.0, double(w - 1))), yi = int(std::clamp(y, 0.0, double(h - 1)));
        return double(px[(size_t(yi) * w + xi) * 4 + c]);
    };
    return (1 - av) * ((1 - au) * at(fu, fv) + au * at(fu + 1, fv)) + av * ((1 - au) * at(fu, fv + 1) + au * at(fu + 1, fv + 1));
}

// Each output texel: the sum over the taps of the weight times the picture read at the texel moved by the
// tap's offset (the horizontal blur ignores the y offsets), times `fade`, rounded.
std::vector<uint8_t> reference(const std::vector<uint8_t>& px, int w, int h, const std::vector<Tap>& taps,
                               bool horizontal, double fade)
{
    std::vector<uint8_t> out(px.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (const Tap& t : taps) sum += t.w * bilinear(px, w, h, x + t.x, y + (horizontal ? 0 : t.y), c);
                out[(size_t(y) * w + x) * 4 + c] = uint8_t(std::clamp(std::lround(sum * fade), 0L, 255L));
            }
    return out;
}

std::vector<uint8_t> runKernel(const char* kernel, gpu::PixelFormat from, gpu::PixelFormat to,
                               const std::vector<uint8_t>& px, uint32_t w, uint32_t h, const std::vector<Tap>& taps,
                               float progress)
{
    auto src = kerneltest::texture(from, w, h, px.data(), w * 4);
    auto dst = kerneltest::texture(to, w, h);
    std::vector<uint8_t> table(taps.size() * 16, 0);
    for (size_t k = 0; k < taps.size(); ++k) std::memcpy(&table[16 * k], &taps[k], 12);
    const int32_t count = int32_t(taps.size());
    kerneltest::Dispatch d;
    d.textures = {{0, dst}, {1, src}};
    d.buffers = {{0, kerneltest::asBytes(&progress, 1)}, {1, table}, {2, kerneltest::asBytes(&count, 1)}};
    d.gridW = w, d.gridH = h;
    EXPECT_TRUE(d.run(kernel)) << kernel;
    return kerneltest::bytes(*dst);
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

struct Case {
    const char* name;
    std::vector<Tap> taps;
    bool horizontal;
    float progress; // the horizontal blur fades by 1 - |progress|
};

TEST(TapBlurAnimationKernels, MatchThePerPixelTapSumOnEverySimdTarget)
{
    const std::vector<Case> cases = {
        {"the nodes' table, radius 0.37 (fractional offsets)", nodeTable(0.37f), false, 1},
        {"the nodes' table, radius 1.13", nodeTable(1.13f), false, 1},
        {"the nodes' table, radius 0.5 (offsets halfway between texels)", nodeTable(0.5f), false, 1},
        {"the nodes' table, radius 3 (961 taps)", nodeTable(3), false, 1},
        {"one tap", nodeTable(0), false, 1},
        {"one tap off the texel centres", {{2.5f, -1.25f, 1}}, false, 1},
        {"offsets past every edge", grid({{-300, 0.25f}, {0.5f, 0.5f}, {170, 0.25f}}, {{-200, 0.4f}, {3, 0.6f}}), false, 1},
        {"horizontal, radius 1.2, fading", nodeTable(1.2f), true, 0.4f},
        {"horizontal, radius 3, at rest", nodeTable(3), true, 0},
        {"horizontal, faded out", nodeTable(0.5f), true, -1},
        {"horizontal, offsets past the edges", grid({{-90, 0.5f}, {75.5f, 0.5f}}, {{0, 1}}), true, 0.25f},
    };
    // Odd sizes: one tile (small) and bands of a dispatch split over the workers.
    struct Size {
        uint32_t w, h;
    } sizes[] = {{37, 23}, {131, 127}};
    for (const Size& s : sizes) {
        const std::vector<uint8_t> px = randomPremultiplied(s.w, s.h, s.w * 7 + s.h);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(s.w);
            const double fade = c.horizontal ? 1 - std::min(1.0f, std::fabs(c.progress)) : 1;
            const std::vector<uint8_t> want = reference(px, int(s.w), int(s.h), c.taps, c.horizontal, fade);
            std::vector<uint8_t> swapped = want;
            for (size_t i = 0; i < swapped.size(); i += 4) std::swap(swapped[i], swapped[i + 2]);
            const char* kernel = c.horizontal ? "MetalImageHorizentalBlurAnimationFilter" : "MetalImageBlurAnimationFilter";
            QVTest::onEverySimdTarget([&] {
                // One format in and out, and an RGBA8 picture into a BGRA8 node (what the road does).
                using F = gpu::PixelFormat;
                for (const auto& [from, to] : {std::pair{F::BGRA8Unorm, F::BGRA8Unorm}, std::pair{F::RGBA8Unorm, F::RGBA8Unorm},
                                               std::pair{F::RGBA8Unorm, F::BGRA8Unorm}})
                    EXPECT_LE(maxDifference(runKernel(kernel, from, to, px, s.w, s.h, c.taps, c.progress),
                                            from == to ? want : swapped),
                              1)
                        << uint32_t(from) << " to " << uint32_t(to);
            });
        }
    }
}

} // namespace
