// The whole-texel fast path of the step-tap kernels against their sampling path, the mask's one-direction blur,
// the bilateral and grey blurs, the zoom blur and the upsampling final passes (background, band, frosted glass)
// against their rules, over odd-sized pictures whose tiles and edges fall in awkward places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "SimdTargets.h"

#include "FilterKernelTestSupport.h"
#include "filters/kernels/BlurPassParams.h"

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

namespace {

// A random premultiplied BGRA8 picture (colour at most alpha).
std::vector<uint8_t> premultipliedNoise(uint32_t w, uint32_t h, uint32_t seed)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    uint32_t state = seed * 2654435761u + 1;
    const auto next = [&] {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return state;
    };
    for (size_t i = 0; i < px.size(); i += 4) {
        const uint32_t a = next() % 256;
        for (int c = 0; c < 3; ++c) px[i + c] = uint8_t(a ? next() % (a + 1) : 0);
        px[i + 3] = uint8_t(a);
    }
    return px;
}

// Runs `kernel` over an outW x outH output (format outFormat) from a BGRA8 input, in six tiles whose edges fall
// at odd columns and rows, as the device's workers would; returns the output's bytes (BGRA8 order).
std::vector<uint8_t> runInTiles(const char* kernel, const std::vector<uint8_t>& in, uint32_t inW, uint32_t inH,
                                uint32_t outW, uint32_t outH, gpu::PixelFormat outFormat,
                                const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& buffers,
                                std::shared_ptr<gpu::Texture> extra = nullptr, uint32_t extraIndex = 0)
{
    auto src = kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, inW, inH, in.data(), inW * 4);
    auto dst = kerneltest::texture(outFormat, outW, outH);
    auto pipeline = kerneltest::device()->newComputePipelineState(
        kerneltest::device()->newDefaultLibrary()->newFunctionWithName(QString::fromLatin1(kernel)));
    EXPECT_TRUE(pipeline) << kernel;
    if (!pipeline) return {};
    gpu::ComputeArguments args;
    args.textures[0] = dst.get();
    args.textures[1] = src.get();
    if (extra) args.textures[extraIndex] = extra.get();
    for (const auto& [i, b] : buffers) args.buffers[i] = b.data(), args.bufferLengths[i] = b.size();
    const uint32_t xs[] = {0, outW / 3 + 1, 2 * outW / 3 + 2, outW}, ys[] = {0, outH / 2 + 1, outH};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) pipeline->kernel()(args, gpu::Tile{xs[i], ys[j], xs[i + 1], ys[j + 1]});
    auto out = kerneltest::bytes(*dst);
    if (outFormat == gpu::PixelFormat::RGBA8Unorm)
        for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
    return out;
}

int worstDifference(const std::vector<uint8_t>& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(std::floor(b[i] + 0.5))));
    return worst;
}

// Channel c of the bilinear clamp-to-edge sample at texel coordinates (u, v) (centres at k + 0.5), with the
// pixel layer's weights in 1/256, unrounded.
double bilinear(const std::vector<uint8_t>& px, uint32_t w, uint32_t h, double u, double v, int c)
{
    const auto axis = [](double s, uint32_t size, int& i0, int& i1, double& w1) {
        s = std::clamp(s, -2.0, size + 2.0) - 0.5;
        const double f = std::floor(s);
        w1 = std::clamp(std::round((s - f) * 256.0), 0.0, 256.0) / 256.0;
        i0 = std::clamp(int(f), 0, int(size) - 1), i1 = std::clamp(int(f) + 1, 0, int(size) - 1);
    };
    int x0, x1, y0, y1;
    double wx, wy;
    axis(u, w, x0, x1, wx);
    axis(v, h, y0, y1, wy);
    const auto at = [&](int x, int y) { return double(px[(size_t(y) * w + x) * 4 + c]); };
    return (at(x0, y0) * (1 - wx) + at(x1, y0) * wx) * (1 - wy) + (at(x0, y1) * (1 - wx) + at(x1, y1) * wx) * wy;
}

double smoothstepOf(float e0, float e1, float x)
{
    if (!(e1 > e0)) return x < e0 ? 0.0 : 1.0;
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return double(t * t * (3 - 2 * t));
}

struct ZoomCase {
    float cx, cy, radius;
    int32_t strength;
};

// The zoom blur by its rule: twelve copies scaled about the centre by 1 - strength / 100 * 0.25 * k / 11
// (k = 0 .. 11; strength clamped to 0 .. 100), averaged, and mixed with the unscaled copy by
// smoothstep(radius, radius + 0.1, distance from the centre in picture-height units) (in 1/256).
std::vector<double> zoomBlurByRule(const std::vector<uint8_t>& in, uint32_t inW, uint32_t inH, uint32_t outW,
                                   uint32_t outH, const ZoomCase& z)
{
    const double amount = std::clamp(z.strength, 0, 100) / 100.0 * 0.25;
    const double cxn = std::isfinite(z.cx) ? z.cx : 0.5, cyn = std::isfinite(z.cy) ? z.cy : 0.5;
    const double cx = cxn * inW, cy = cyn * inH;
    const float rad = std::isfinite(z.radius) ? std::max(0.0f, z.radius) : 0.0f;
    const float aspect = float(double(outW) / outH);
    std::vector<double> out(size_t(outW) * outH * 4);
    for (uint32_t y = 0; y < outH; ++y)
        for (uint32_t x = 0; x < outW; ++x) {
            const double u = (x + 0.5) * inW / outW, v = (y + 0.5) * inH / outH;
            const float dx = float((x + 0.5) / outW - cxn) * aspect, dy = float((y + 0.5) / outH - cyn);
            const double m = std::floor(smoothstepOf(rad, rad + 0.1f, std::sqrt(dx * dx + dy * dy)) * 256.0 + 0.5);
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = 0; k < 12; ++k) {
                    const double scale = 1.0 - amount * k / 11;
                    sum += bilinear(in, inW, inH, cx + (u - cx) * scale, cy + (v - cy) * scale, c);
                }
                out[(size_t(y) * outW + x) * 4 + c] = (sum / 12 * m + bilinear(in, inW, inH, u, v, c) * (256 - m)) / 256;
            }
        }
    return out;
}

// The zoom blur over a w x h input against its rule, for each case and output.
void zoomBlurCases(uint32_t w, uint32_t h)
{
    const auto in = premultipliedNoise(w, h, 7);
    const ZoomCase cases[] = {{0.505f, 0.5f, 0.0f, 50},  {0.3f, 0.7f, 0.2f, 100},  {-0.5f, 1.8f, 0.1f, 80},
                              {0.5f, 0.5f, 0.0f, 0},     {0.5f, 0.5f, 5.0f, 60},   {4e6f, -3e6f, 0.3f, 100},
                              {0.9f, 0.1f, 0.05f, 400}, {0.5f, 0.5f, 0.1f, -20},  {NAN, 0.2f, 0.15f, 70}};
    const struct {
        uint32_t w, h;
        gpu::PixelFormat format;
    } outputs[] = {{w, h, gpu::PixelFormat::BGRA8Unorm}, {w, h, gpu::PixelFormat::RGBA8Unorm},
                   {101, 53, gpu::PixelFormat::BGRA8Unorm}, {5, 3, gpu::PixelFormat::BGRA8Unorm}};
    SCOPED_TRACE(testing::Message() << "input " << w << "x" << h);
    for (const auto& z : cases)
        for (const auto& o : outputs) {
            const float centre[2] = {z.cx, z.cy};
            const auto got = runInTiles("MetalImageRadiaBlurFilter", in, w, h, o.w, o.h, o.format,
                                        {{0, kerneltest::asBytes(centre, 2)},
                                         {1, kerneltest::asBytes(&z.radius, 1)},
                                         {2, kerneltest::asBytes(&z.strength, 1)}});
            EXPECT_LE(worstDifference(got, zoomBlurByRule(in, w, h, o.w, o.h, z)), 1)
                << "centre " << z.cx << "," << z.cy << " radius " << z.radius << " strength " << z.strength
                << " into " << o.w << "x" << o.h;
        }
}

} // namespace

TEST(BlurKernelsTest, ZoomBlurFollowsItsRule)
{
    // Centre inside, off the picture and far away, no sharp disc, a ring, a disc larger than the picture,
    // strength 0, full, beyond 100 and negative, a NaN centre; at the input's size and resized, into either
    // byte order (a much smaller one too, whose copies step several texels a column). Wide enough for whole
    // SIMD blocks and a tail; and a picture narrower than one block.
    QVTest::onEverySimdTarget([&] {
        for (const auto& [w, h] : {std::pair{157u, 41u}, std::pair{6u, 5u}})
            zoomBlurCases(w, h);
    });
}


namespace {

// The blurred picture of a downsampled blur upsampled by its rule: output pixel p reads the small picture at
// (p + 0.5) / factor on each axis, bilinear with clamp to edge (weights in 1/256), rounded.
std::vector<double> upsampledByRule(const std::vector<uint8_t>& small, uint32_t sw, uint32_t sh, uint32_t factor,
                                    uint32_t outW, uint32_t outH)
{
    std::vector<double> out(size_t(outW) * outH * 4);
    for (uint32_t y = 0; y < outH; ++y)
        for (uint32_t x = 0; x < outW; ++x)
            for (int c = 0; c < 4; ++c)
                out[(size_t(y) * outW + x) * 4 + c] =
                    std::floor(bilinear(small, sw, sh, (x + 0.5) / factor, (y + 0.5) / factor, c) + 0.5);
    return out;
}

struct BandCase {
    float cx, cy, width, angle;
};

} // namespace

TEST(BlurKernelsTest, UpsampledFinalPassesFollowTheirRules)
{
    // The background blur's upsampling exactly; the band (horizontal, turned, vertical, off the picture, wider
    // than the picture, no core) and the frosted glass (its defaults, and saturation and range beyond 1) within one
    // code value; factors 1 to 7 into either byte order, in tiles; a picture narrower than one block too.
    const BandCase bands[] = {{0.5f, 0.5f, 0.2f, 0.0f}, {0.3f, 0.6f, 0.1f, 30.0f}, {0.5f, 0.4f, 0.3f, 90.0f},
                              {1.7f, -0.4f, 0.2f, 135.0f}, {0.5f, 0.5f, 3.0f, 10.0f}, {0.2f, 0.8f, 0.0f, -60.0f}};
    const struct {
        float saturation, range;
    } glasses[] = {{0.8f, 0.6f}, {1.0f, 0.0f}, {2.5f, -1.5f}};
    QVTest::onEverySimdTarget([&] {
        for (const auto& [w, h] : {std::pair{157u, 41u}, std::pair{5u, 3u}})
            for (const uint32_t factor : {1u, 2u, 3u, 7u})
                for (const auto format : {gpu::PixelFormat::BGRA8Unorm, gpu::PixelFormat::RGBA8Unorm}) {
                    SCOPED_TRACE(testing::Message() << w << "x" << h << ", factor " << factor << ", format " << int(format));
                    const auto sharp = premultipliedNoise(w, h, 3);
                    const uint32_t sw = (w + factor - 1) / factor, sh = (h + factor - 1) / factor;
                    const auto smallPx = premultipliedNoise(sw, sh, factor);
                    auto small = kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, sw, sh, smallPx.data(), sw * 4);
                    const auto up = upsampledByRule(smallPx, sw, sh, factor, w, h);
                    const std::pair<uint32_t, std::vector<uint8_t>> factorBuffer{5, kerneltest::asBytes(&factor, 1)};
                    const auto run = [&](const char* kernel, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> buffers) {
                        buffers.push_back(factorBuffer);
                        return runInTiles(kernel, sharp, w, h, w, h, format, buffers, small, 5);
                    };
                    EXPECT_EQ(worstDifference(run("MetalImageGaussianBlurFilter2", {}), up), 0);

                    for (const auto& band : bands) {
                        const float centre[2] = {band.cx, band.cy};
                        const auto got = run("MetalImageLinearBlueFilter", {{0, kerneltest::asBytes(centre, 2)},
                                                                            {1, kerneltest::asBytes(&band.width, 1)},
                                                                            {2, kerneltest::asBytes(&band.angle, 1)}});
                        const double radians = band.angle * M_PI / 180.0;
                        const float nx = float(-std::sin(radians)), ny = float(std::cos(radians));
                        const float aspect = float(w) / float(h), halfBand = band.width * 0.5f;
                        std::vector<double> want(up.size());
                        for (uint32_t y = 0; y < h; ++y)
                            for (uint32_t x = 0; x < w; ++x) {
                                const float d = std::abs(((x + 0.5f) / w - band.cx) * aspect * nx + ((y + 0.5f) / h - band.cy) * ny);
                                const double m = std::floor(smoothstepOf(halfBand, halfBand + 0.15f, d) * 256.0 + 0.5);
                                for (int c = 0; c < 4; ++c) {
                                    const size_t i = (size_t(y) * w + x) * 4 + c;
                                    want[i] = (up[i] * m + sharp[i] * (256 - m)) / 256;
                                }
                            }
                        EXPECT_LE(worstDifference(got, want), 1) << "band " << band.cx << "," << band.cy << " width "
                                                                 << band.width << " angle " << band.angle;
                    }

                    for (const auto& glass : glasses) {
                        const float record[6] = {0, 12, 1, 1, glass.saturation, glass.range};
                        const auto got = run("MetalImageiOSBlurFilter", {{0, kerneltest::asBytes(record, 6)}});
                        std::vector<double> want(up.size());
                        for (size_t i = 0; i < up.size(); i += 4) {
                            // BGRA: blue at 0, red at 2.
                            const double b = up[i] / 255, g = up[i + 1] / 255, r = up[i + 2] / 255;
                            const double lum = 0.2125 * r + 0.7154 * g + 0.0721 * b, shift = (0.5 - lum) * glass.range;
                            const double colour[3] = {b, g, r};
                            for (int c = 0; c < 3; ++c)
                                want[i + c] = std::clamp(lum + (colour[c] - lum) * glass.saturation + shift, 0.0, 1.0) * 255;
                            want[i + 3] = up[i + 3];
                        }
                        EXPECT_LE(worstDifference(got, want), 1) << "saturation " << glass.saturation << " range " << glass.range;
                    }
                }
    });
}

TEST(BlurKernelsTest, DownsampleAveragesEachFootprint)
{
    // Scratch texel (i, j) is the mean (rounded) of the sub x sub input texels under its sub-sample centres
    // (origin + (i + (k + 0.5) / sub) * step) * size on each axis, clamped into the picture: whole pictures,
    // a region, mirrored, one sample and the most, into either byte order, in tiles.
    constexpr uint32_t w = 157, h = 41;
    const auto in = premultipliedNoise(w, h, 11);
    const struct {
        uint32_t outW, outH, sub;
        float u0, v0, du, dv;
    } cases[] = {{23, 6, 7, 0, 0, 7.0f / w, 7.0f / h},           {79, 21, 2, 0, 0, 2.0f / w, 2.0f / h},
                 {12, 9, 5, 0.2f, 0.1f, 0.05f, 0.09f},            {23, 6, 7, 1, 1, -7.0f / w, -7.0f / h},
                 {157, 41, 1, 0, 0, 1.0f / w, 1.0f / h},          {5, 3, 64, 0, 0, 0.2f, 0.34f},
                 {40, 12, 3, -0.1f, 0.5f, 0.04f, 0.06f}};
    for (const auto& c : cases)
        for (const auto format : {gpu::PixelFormat::BGRA8Unorm, gpu::PixelFormat::RGBA8Unorm}) {
            qvblur::DownsampleParams p;
            p.u0 = c.u0, p.v0 = c.v0, p.du = c.du, p.dv = c.dv, p.sub = c.sub;
            const auto got = runInTiles(qvblur::kDownsampleKernel, in, w, h, c.outW, c.outH, format,
                                        {{0, kerneltest::asBytes(&p, 1)}});
            const auto at = [&](double origin, double step, uint32_t i, uint32_t k, uint32_t size) {
                const double t = (origin + (i + (k + 0.5) / c.sub) * step) * size;
                return uint32_t(std::clamp(std::floor(t), 0.0, double(size - 1)));
            };
            std::vector<double> want(got.size());
            for (uint32_t j = 0; j < c.outH; ++j)
                for (uint32_t i = 0; i < c.outW; ++i)
                    for (int ch = 0; ch < 4; ++ch) {
                        uint32_t sum = 0;
                        for (uint32_t ky = 0; ky < c.sub; ++ky)
                            for (uint32_t kx = 0; kx < c.sub; ++kx)
                                sum += in[(size_t(at(p.v0, p.dv, j, ky, h)) * w + at(p.u0, p.du, i, kx, w)) * 4 + ch];
                        want[(size_t(j) * c.outW + i) * 4 + ch] = double(sum) / (c.sub * c.sub);
                    }
            EXPECT_EQ(worstDifference(got, want), 0) << c.outW << "x" << c.outH << " sub " << c.sub << " format " << int(format);
        }
}
