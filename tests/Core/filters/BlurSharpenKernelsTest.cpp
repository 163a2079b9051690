// The Gaussian blur and sharpen kernels against plain per-pixel sums of their formulas in double, over
// random premultiplied pictures of odd sizes (alpha 0, partial and 255); the blur's wider than one strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <QImage>
#include "SimdTargets.h"

#include "ColorFilterTestSupport.h"
#include "FilterKernelTestSupport.h"
#include "filters/QVMetalImageSharpenFilter.h"

namespace {

// Premultiplied BGRA8: a third each of alpha 0, 255 and in between; colour never above alpha.
std::vector<uint8_t> randomPremultiplied(uint32_t w, uint32_t h, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        const uint32_t kind = rng() % 3;
        const uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(1 + rng() % 254);
        for (int c = 0; c < 3; ++c) px[i + size_t(c)] = uint8_t(rng() % (uint32_t(a) + 1));
        px[i + 3] = a;
    }
    return px;
}

struct BlurCase {
    int32_t radius;
    float sigma, spacingX, spacingY;
};

// The blur as the node asks for it: a Gaussian of sigma over sample offsets -radius .. radius, `spacing`
// texels apart, each sample read with linear filtering and clamp to edge, weights normalised to 1, summed
// across and then down; rounded to the nearest code with colour at most alpha.
std::vector<uint8_t> referenceBlur(const std::vector<uint8_t>& in, uint32_t w, uint32_t h, const BlurCase& c)
{
    std::vector<double> g;
    double sum = 0;
    for (int32_t k = -c.radius; k <= c.radius; ++k) {
        g.push_back(std::exp(-double(k) * k / (2.0 * double(c.sigma) * c.sigma)));
        sum += g.back();
    }
    for (double& v : g) v /= sum;
    // Linear sample of line `at` (count texels, stride between them) at position p.
    const auto sample = [](const auto& line, int64_t count, double p) {
        const double lo = std::floor(p), f = p - lo;
        const auto at = [&](double i) { return line(std::clamp<int64_t>(int64_t(i), 0, count - 1)); };
        return (1 - f) * at(lo) + f * at(lo + 1);
    };
    std::vector<double> across(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                double v = 0;
                for (int32_t k = -c.radius; k <= c.radius; ++k)
                    v += g[size_t(k + c.radius)]
                         * sample([&](int64_t i) { return double(in[(size_t(y) * w + size_t(i)) * 4 + size_t(ch)]); },
                                  w, double(x) + double(k) * c.spacingX);
                across[(size_t(y) * w + x) * 4 + size_t(ch)] = v;
            }
    std::vector<uint8_t> out(in.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int32_t code[4];
            for (int ch = 0; ch < 4; ++ch) {
                double v = 0;
                for (int32_t k = -c.radius; k <= c.radius; ++k)
                    v += g[size_t(k + c.radius)]
                         * sample([&](int64_t i) { return across[(size_t(i) * w + x) * 4 + size_t(ch)]; }, h,
                                  double(y) + double(k) * c.spacingY);
                code[ch] = int32_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
            }
            for (int ch = 0; ch < 4; ++ch) out[(size_t(y) * w + x) * 4 + size_t(ch)] = uint8_t(std::min(code[ch], code[3]));
        }
    return out;
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return a.size() == b.size() ? d : 256;
}

TEST(BlurSharpenKernelsTest, GaussianBlurMatchesThePerPixelSum)
{
    // Odd sizes: rows end inside a vector, and the width spans more than one strip of columns.
    const uint32_t w = 563, h = 37;
    const std::vector<uint8_t> in = randomPremultiplied(w, h, 7);
    const BlurCase cases[] = {
        {2, 1.0f, 1.0f, 1.0f},     // the smallest blur
        {6, 2.0f, 1.0f, 1.0f},     // the node's default
        {12, 5.0f, 1.0f, 1.0f},    // the blur preset
        {12, 5.0f, 1.5f, 0.75f},   // taps between texels, unequal across and down
        {8, 3.0f, 0.0f, 2.0f},     // no spread across
        {64, 30.0f, 8.0f, 8.0f},   // the largest reach: wider than a strip, taller than the picture
        {64, 1000.0f, 1.0f, 1.0f}, // nearly flat weights
        {4, 0.3f, 1.0f, 1.0f},     // nearly all weight at the centre
    };
    for (const BlurCase& c : cases) {
        const std::vector<uint8_t> want = referenceBlur(in, w, h, c);
        QVTest::onEverySimdTarget([&] {
            const std::vector<uint8_t> out =
                filterkerneltest::run("MetalImageGaussianBlurFilter", in, w, h, {{0, kerneltest::asBytes(&c, 1)}});
            EXPECT_LE(maxDifference(out, want), 1)
                << "radius " << c.radius << " sigma " << c.sigma << " spacing " << c.spacingX << "/" << c.spacingY;
        });
    }
}

// The sharpen as its functions give it: c (1 + 4 k) - k (n + s + e + w) with neighbours clamped to the
// edge, rounded, colour within 0 .. alpha, alpha kept.
std::vector<uint8_t> referenceSharpen(const std::vector<uint8_t>& in, uint32_t w, uint32_t h, double k)
{
    const auto at = [&](int64_t x, int64_t y, int ch) {
        x = std::clamp<int64_t>(x, 0, w - 1), y = std::clamp<int64_t>(y, 0, h - 1);
        return double(in[(size_t(y) * w + size_t(x)) * 4 + size_t(ch)]);
    };
    std::vector<uint8_t> out(in.size());
    for (int64_t y = 0; y < int64_t(h); ++y)
        for (int64_t x = 0; x < int64_t(w); ++x) {
            const double a = at(x, y, 3);
            for (int ch = 0; ch < 3; ++ch) {
                const double v = at(x, y, ch) * (1 + 4 * k)
                                 - k * (at(x - 1, y, ch) + at(x + 1, y, ch) + at(x, y - 1, ch) + at(x, y + 1, ch));
                out[(size_t(y) * w + size_t(x)) * 4 + size_t(ch)] = uint8_t(std::clamp(std::floor(v + 0.5), 0.0, a));
            }
            out[(size_t(y) * w + size_t(x)) * 4 + 3] = uint8_t(a);
        }
    return out;
}

TEST(BlurSharpenKernelsTest, SharpenMatchesThePerPixelSum)
{
    // Odd size: each row has whole vectors and a rest, and texels at both edges.
    const uint32_t w = 203, h = 31;
    const std::vector<uint8_t> in = randomPremultiplied(w, h, 11);
    QImage picture(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(picture.scanLine(int(y)), in.data() + size_t(y) * w * 4, size_t(w) * 4);
    // Off the 1/256 grid too (0.3, 1.7): strong edges multiply any error in the step by up to 1020.
    for (const float k : {0.5f, 0.3f, 1.7f, 4.0f, -1.0f, -4.0f, 0.001f}) {
        const std::vector<uint8_t> want = referenceSharpen(in, w, h, double(k));
        QVTest::onEverySimdTarget([&] {
            auto sharpen = QVMetalImageSharpenFilter::create();
            ASSERT_TRUE(sharpen);
            sharpen->setSharpenNess(k);
            const QImage out = filtertest::render(sharpen, picture);
            ASSERT_EQ(out.size(), picture.size());
            std::vector<uint8_t> bytes(in.size());
            for (uint32_t y = 0; y < h; ++y)
                std::memcpy(bytes.data() + size_t(y) * w * 4, out.constScanLine(int(y)), size_t(w) * 4);
            EXPECT_LE(maxDifference(bytes, want), 1) << "sharpness " << k;
        });
    }
}

} // namespace
