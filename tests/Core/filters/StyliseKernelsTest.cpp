// The mask, mosaic, glitch and ghost kernels, and the resampled input of the per-pixel kernels, against
// per-pixel readings of their definitions through the general sampler, on every SIMD target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "FilterKernelTestSupport.h"
#include "SimdTargets.h"
#include "gpu/SamplerState.h"
#include "gpu/TexelAccess.h"

namespace {

using gpu::Float4;
using Reference = std::function<Float4(uint32_t x, uint32_t y)>;

constexpr uint32_t kW = 45, kH = 31; // odd sizes, several tiles' edges

std::shared_ptr<gpu::Texture> bgra(const std::vector<uint8_t>& px, uint32_t w, uint32_t h)
{
    return kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, w, h, px.data(), w * 4);
}

// Premultiplied pixels: detail in every channel, each colour at most its alpha.
std::vector<uint8_t> premultiplied(uint32_t w, uint32_t h, bool opaque)
{
    auto px = filterkerneltest::detailed(w, h, opaque);
    // Integer division rounds down, so a colour can't exceed its alpha: 200 at alpha 128 becomes
    // 100. The alpha byte itself is left as it is.
    for (size_t i = 0; i < px.size(); i += 4)
        for (int c = 0; c < 3; ++c) px[i + c] = uint8_t(px[i + c] * px[i + 3] / 255);
    return px;
}

Float4 sampleAt(const gpu::Texture& t, float u, float v)
{
    // The sampler is built once, on the first call, and shared by all later ones.
    static const gpu::SamplerState s([] {
        gpu::SamplerDescriptor d;
        d.normalizedCoordinates = true;
        d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
        return d;
    }());
    return gpu::sample(t, s, u, v);
}

// Every byte of `got` (BGRA8, w x h) within one code value of the reference colour (red first, 0..1).
void expectNear(const std::vector<uint8_t>& got, uint32_t w, uint32_t h, const Reference& ref)
{
    // A wrong size ends this helper here, before the loop below could index past the end of `got`.
    ASSERT_EQ(got.size(), size_t(w) * h * 4);
    int worst = 0, wx = 0, wy = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Float4 c = ref(x, y);
            // The reference is red first while the bytes are blue first, so x and z trade places.
            const float want[4] = {c.z, c.y, c.x, c.w};
            for (int k = 0; k < 4; ++k) {
                const int e = int(std::lround(std::clamp(want[k], 0.0f, 1.0f) * 255.0f));
                const int d = std::abs(int(got[(size_t(y) * w + x) * 4 + k]) - e);
                // Only a strictly larger error replaces the worst one, so the message names the
                // first pixel that has it, and a bad picture gives one failure rather than
                // thousands.
                if (d > worst) worst = d, wx = int(x), wy = int(y);
            }
        }
    EXPECT_LE(worst, 1) << "at " << wx << ", " << wy;
}

// The argument's type sets the number of bytes bound, so callers must pass the kernel's exact
// type: one byte for the uint8_t invert flag, four for a float or int32_t.
template <class T>
std::vector<uint8_t> value(const T& v)
{
    return kerneltest::asBytes(&v, 1);
}

// Slot 0 is the output, 1 the input and 4 the optional second picture. The grid follows the
// output's size, not the input's, which lets the last test feed in a smaller picture.
std::vector<uint8_t> runWith(const char* kernel, const std::shared_ptr<gpu::Texture>& in, uint32_t w, uint32_t h,
                             std::vector<std::pair<uint32_t, std::vector<uint8_t>>> buffers,
                             std::shared_ptr<gpu::Texture> four = nullptr)
{
    auto out = kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, w, h);
    kerneltest::Dispatch d;
    d.textures = {{0, out}, {1, in}};
    if (four) d.textures.push_back({4, four});
    d.buffers = std::move(buffers);
    d.gridW = w, d.gridH = h;
    EXPECT_TRUE(d.run(kernel)) << kernel;
    return kerneltest::bytes(*out);
}

} // namespace

// The mask, placed and scaled over the picture (a mask of another size, with transparency), lets each pixel
// through by its grey level times its alpha, nothing outside it, the reverse when inverted.
TEST(StyliseKernelsTest, MaskMatchesItsPerPixelReading)
{
    const auto pixels = premultiplied(kW, kH, false);
    auto in = bgra(pixels, kW, kH);
    auto mask = bgra(premultiplied(19, 23, false), 19, 23);
    const float x = 0.05f, y = -0.1f, sx = 0.8f, sy = 0.9f;
    QVTest::onEverySimdTarget([&] {
        for (uint8_t invert : {0, 1}) {
            SCOPED_TRACE(int(invert));
            const auto got = runWith("MetalImageMaskFilter", in, kW, kH,
                                     {{0, value(invert)}, {1, value(x)}, {2, value(y)}, {3, value(sx)}, {4, value(sy)}}, mask);
            expectNear(got, kW, kH, [&](uint32_t px, uint32_t py) {
                // Goes backwards from the output pixel to the mask: take the pixel's centre
                // relative to the picture's centre, remove the offset, divide by the scale, move
                // back. For px = 22, u = (0.5 - 0.5 - 0.05) / 0.8 + 0.5 = 0.4375.
                const float u = ((px + 0.5f) / kW - 0.5f - x) / sx + 0.5f, v = ((py + 0.5f) / kH - 0.5f - y) / sy + 0.5f;
                float pass = 0;
                if (u >= 0 && u <= 1 && v >= 0 && v <= 1) {
                    const Float4 m = sampleAt(*mask, u, v);
                    pass = std::clamp(m.x * m.w, 0.0f, 1.0f);
                }
                // Comes after the range test, so an inverted mask lets everything outside its
                // rectangle through whole.
                if (invert) pass = 1 - pass;
                const Float4 c = gpu::readTexel(*in, px, py);
                // Alpha is scaled along with the colour, which keeps the result premultiplied.
                return Float4{c.x * pass, c.y * pass, c.z * pass, c.w * pass};
            });
        }
    });
}

// Blocks over a turned rectangle, each the colour at its centre, for every pattern, mixed by the opacity.
TEST(StyliseKernelsTest, MosaicMatchesItsPerPixelReading)
{
    auto in = bgra(premultiplied(kW, kH, false), kW, kH);
    struct Case {
        float block, opacity, angle;
        int32_t type;
    };
    // Opacity is a percentage and the angle is in radians. Type 0 is plain blocks, 1 discs, 2 rows
    // shifted like bricks and 4 grain.
    const Case cases[] = {{5, 100, 0, 0}, {4, 70, 0.3f, 0}, {6, 100, -0.5f, 1}, {5, 80, 0.2f, 2}, {3, 100, 0, 4}};
    const float sx0 = 0.1f, sy0 = 0.15f, sw = 0.7f, sh = 0.6f;
    QVTest::onEverySimdTarget([&] {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "type " << k.type << " angle " << k.angle);
            const auto got = runWith("MetalImageMosaicFilter", in, kW, kH,
                                     {{0, value(k.block)}, {1, value(k.opacity)}, {2, value(sx0)}, {3, value(sy0)},
                                      {4, value(sw)}, {5, value(sh)}, {6, value(k.angle)}, {7, value(k.type)}});
            // The rectangle in pixels: on the 45 x 31 picture it is 31.5 x 18.6, centred on
            // (20.25, 13.95).
            const float W = kW, H = kH, rw = sw * W, rh = sh * H, cx = sx0 * W + rw / 2, cy = sy0 * H + rh / 2;
            const float c = std::cos(k.angle), s = std::sin(k.angle), block = k.block, opacity = k.opacity / 100;
            expectNear(got, kW, kH, [&](uint32_t px, uint32_t py) {
                Float4 colour = gpu::readTexel(*in, px, py);
                const float dx = px + 0.5f - cx, dy = py + 0.5f - cy;
                // Turns the pixel's offset back by the angle into the rectangle's own axes, where
                // the bounds test and the block grid are axis-aligned. The sample position below
                // is turned forward again.
                const float lx = dx * c + dy * s, ly = -dx * s + dy * c;
                if (std::abs(lx) > rw / 2 || std::abs(ly) > rh / 2) return colour;
                float bx = lx + rw / 2;
                const float by = ly + rh / 2, row = std::floor(by / block);
                const bool odd = k.type == 2 && std::fmod(row, 2.0f) != 0;
                if (odd) bx += block / 2;
                // On odd rows the half-block shift added to bx is taken off the centre again. With
                // block 5 and an offset of 3, bx is 5.5, which falls in block 1, and the centre is
                // 7.5 - 2.5 = 5: that brick spans 2.5 to 7.5.
                const float ccx = (std::floor(bx / block) + 0.5f) * block - (odd ? block / 2 : 0), ccy = (row + 0.5f) * block;
                const float ox = ccx - rw / 2, oy = ccy - rh / 2;
                Float4 b = sampleAt(*in, (cx + ox * c - oy * s) / W, (cy + ox * s + oy * c) / H);
                if (k.type == 1) {
                    const float rx = bx - (std::floor(bx / block) + 0.5f) * block, ry = by - ccy;
                    // Outside the disc inscribed in the block the colour is halved, while alpha
                    // stays.
                    if (rx * rx + ry * ry > block * block / 4) b = Float4{b.x * 0.5f, b.y * 0.5f, b.z * 0.5f, b.w};
                } else if (k.type == 4) {
                    // The hash relies on unsigned 32-bit wraparound and takes the pixel's
                    // position, not the block's, so the grain varies within a block.
                    const uint32_t h = (px * 73856093u) ^ (py * 19349663u);
                    // The remainder maps to -0.5 up to 0.499, so the grain stays within a tenth of
                    // the alpha either way. Clamping to b.w below keeps each colour at most its
                    // alpha.
                    const float grain = (float(h % 1000) / 1000.0f - 0.5f) * 0.2f * b.w;
                    b.x = std::clamp(b.x + grain, 0.0f, b.w), b.y = std::clamp(b.y + grain, 0.0f, b.w);
                    b.z = std::clamp(b.z + grain, 0.0f, b.w);
                }
                return Float4{colour.x + (b.x - colour.x) * opacity, colour.y + (b.y - colour.y) * opacity,
                              colour.z + (b.z - colour.z) * opacity, colour.w + (b.w - colour.w) * opacity};
            });
        }
    });
}

// The glitch slips the rows (wrapping round) and reads red and blue apart; the ghost mixes in a displaced
// double; the relief embosses from two diagonal neighbours; a picture of another size than the output reaches
// a per-pixel kernel resampled at the output's texel centres.
TEST(StyliseKernelsTest, GlitchGhostReliefAndResampledInputMatchTheirPerPixelReadings)
{
    auto in = bgra(premultiplied(kW, kH, true), kW, kH);
    QVTest::onEverySimdTarget([&] {
        struct Glitch {
            float slipOffset, split;
        };
        // The last pair is the neutral setting, with no slip and no split.
        for (const Glitch g : {Glitch{0.965f, 0.03f}, Glitch{0.6f, -0.055f}, Glitch{1.0f, 0.0f}}) {
            SCOPED_TRACE(g.slipOffset);
            const float offset[2] = {0, g.slipOffset};
            const auto got = runWith("MetalImageGlitchFilter", in, kW, kH,
                                     {{0, kerneltest::asBytes(offset, 2)}, {1, value(g.split)}});
            expectNear(got, kW, kH, [&](uint32_t px, uint32_t py) {
                const float u = (px + 0.5f) / kW;
                float v = (py + 0.5f) / kH + (1.0f - g.slipOffset);
                // Keeps the fraction only, so rows wrap round. With a slip of 0.6, row 20 gives
                // 20.5/31 + 0.4 = 1.061, which reads at 0.061.
                v -= std::floor(v);
                const Float4 centre = sampleAt(*in, u, v);
                // Red and blue come from opposite sides, green and alpha from the middle. The
                // input is opaque, so a colour read elsewhere can't exceed the alpha kept here.
                return Float4{sampleAt(*in, u + g.split, v).x, centre.y, sampleAt(*in, u - g.split, v).z, centre.w};
            });
        }
        for (const int32_t index : {0, 5, -1}) {
            SCOPED_TRACE(index);
            // The index repeats every four steps and its sign is dropped after the remainder: 0
            // gives 1, 5 gives 2 and -1 gives 2. The double's displacement grows with k.
            const float k = float(std::abs(index % 4) + 1);
            const auto got = runWith("MetalImageFilterGhost", in, kW, kH, {{0, value(index)}});
            expectNear(got, kW, kH, [&](uint32_t px, uint32_t py) {
                const Float4 c = gpu::readTexel(*in, px, py);
                const Float4 d = sampleAt(*in, (px + 0.5f) / kW + 0.03f * k, (py + 0.5f) / kH + 0.015f * k);
                return Float4{c.x * 0.6f + d.x * 0.4f, c.y * 0.6f + d.y * 0.4f, c.z * 0.6f + d.z * 0.4f, c.w * 0.6f + d.w * 0.4f};
            });
        }
        {
            const auto pixels = premultiplied(kW, kH, false);
            auto picture = bgra(pixels, kW, kH);
            const auto got = runWith("MetalImageReliefFilter", picture, kW, kH, {});
            expectNear(got, kW, kH, [&](uint32_t px, uint32_t py) {
                const auto texel = [&](int32_t x, int32_t y) {
                    // The coordinates are signed so that the neighbour of column or row 0 is -1
                    // and clamps to the edge; unsigned it would wrap to a huge value.
                    return gpu::readTexel(*picture, uint32_t(std::clamp(x, 0, int32_t(kW) - 1)),
                                          uint32_t(std::clamp(y, 0, int32_t(kH) - 1)));
                };
                const Float4 a = texel(int32_t(px) - 1, int32_t(py) - 1), b = texel(int32_t(px) + 1, int32_t(py) + 1);
                const Float4 c = gpu::readTexel(*picture, px, py);
                const float la = 0.299f * a.x + 0.587f * a.y + 0.114f * a.z, lb = 0.299f * b.x + 0.587f * b.y + 0.114f * b.z;
                // Equal neighbours give mid grey; a luma difference of 0.1 gives 0.7. Multiplying
                // by the alpha makes the grey premultiplied.
                const float g = std::clamp(0.5f + (la - lb) * 2.0f, 0.0f, 1.0f) * c.w;
                return Float4{g, g, g, c.w};
            });
        }
        // A grey conversion of a smaller picture: the input resampled to the output first.
        constexpr uint32_t sw = 23, sh = 17;
        auto small = bgra(premultiplied(sw, sh, false), sw, sh);
        const auto got = runWith("MetalImageGrayscaleFilter", small, kW, kH, {});
        expectNear(got, kW, kH, [&](uint32_t px, uint32_t py) {
            // Sampling comes before the grey sum, at the output pixel's centre in normalised
            // coordinates, so the 23 x 17 input needs no sizes of its own here.
            const Float4 c = sampleAt(*small, (px + 0.5f) / kW, (py + 0.5f) / kH);
            const float g = 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
            return Float4{g, g, g, c.w};
        });
    });
}
