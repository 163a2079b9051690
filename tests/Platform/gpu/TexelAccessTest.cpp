/*
 * Uploads small textures with known bytes, samples them through free functions and compares the
 * results with values worked out by hand. The two sampling tests fix where texel centres lie, how
 * each address mode treats coordinates outside the picture, and that sampling one point and
 * sampling a span agree. The format test goes the other way: it writes a colour, reads it back,
 * and then looks at the raw bytes to settle the channel order in memory.
 */
#include "gpu/TexelAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gpu/Device.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"

namespace {

// Gives back null when the device makes no texture. With null bytes the texture is returned
// without an upload; row is the distance in bytes between the starts of two rows.
std::shared_ptr<gpu::Texture> make(gpu::PixelFormat f, uint32_t w, uint32_t h, const void* bytes, size_t row)
{
    auto t = gpu::Device::systemDefaultDevice()->newTexture(gpu::TextureDescriptor::texture2D(f, w, h, false));
    if (t && bytes) t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, bytes, row);
    return t;
}

// Minification and magnification share one filter, and both axes share one mode, so a result
// cannot depend on which filter the sampler picks for the scale.
gpu::SamplerState sampler(gpu::SamplerMinMagFilter filter, gpu::SamplerAddressMode mode, bool normalized = true)
{
    gpu::SamplerDescriptor d;
    d.minFilter = d.magFilter = filter;
    d.sAddressMode = d.tAddressMode = mode;
    d.normalizedCoordinates = normalized;
    return gpu::SamplerState(d);
}

} // namespace

TEST(TexelAccessTest, BilinearClampToEdgeFollowsTexelCentres)
{
    // A 2 x 2 RGBA picture: red channel 0, 100 / 200, 40 (in 0..255).
    const uint8_t px[] = {0, 0, 0, 255, 100, 0, 0, 255, 200, 0, 0, 255, 40, 0, 0, 255};
    // A row takes 8 bytes: two texels of four bytes each.
    auto t = make(gpu::PixelFormat::RGBA8Unorm, 2, 2, px, 8);
    const auto s = sampler(gpu::SamplerMinMagFilter::Linear, gpu::SamplerAddressMode::ClampToEdge);
    // Texel i has its centre at (i + 0.5) / 2. For u = 0.375 the position is 0.375 * 2 - 0.5 =
    // 0.25, so red is 0 * 0.75 + 100 * 0.25 = 25.
    struct Case {
        float u, v, red; // red in 0..255
    } cases[] = {
        {0.25f, 0.25f, 0},              // texel centre
        {0.75f, 0.75f, 40},             // texel centre
        {0.5f, 0.5f, (0 + 100 + 200 + 40) / 4.0f},
        {0.0f, 0.0f, 0},                // edge clamps to the border texel
        {1.0f, 1.0f, 40},
        {-3.0f, 0.25f, 0},              // far outside still clamps
        {0.375f, 0.25f, 25},            // a quarter of the way to the next centre
        {0.25f, 0.5f, 100},             // halfway between rows
        {1.0f, 0.25f, 100},
    };
    for (const auto& c : cases) {
        const gpu::Float4 v = gpu::sample(*t, s, c.u, c.v);
        EXPECT_NEAR(v.x * 255.0f, c.red, 1e-3) << c.u << "," << c.v;
        EXPECT_NEAR(v.w, 1.0f, 1e-6);
        // The span call takes coordinate arrays and an output array; single variables serve as
        // arrays of length one.
        float u = c.u, vv = c.v;
        gpu::Float4 spanned;
        gpu::sampleSpan(*t, s, &u, &vv, 1, &spanned); // the fast path agrees
        EXPECT_NEAR(spanned.x, v.x, 1e-6);
    }
}

TEST(TexelAccessTest, NearestClampToZeroAndPixelCoordinates)
{
    const uint8_t px[] = {10, 20, 30, 40};
    auto t = make(gpu::PixelFormat::R8Unorm, 4, 1, px, 4);
    const auto nearest = sampler(gpu::SamplerMinMagFilter::Nearest, gpu::SamplerAddressMode::ClampToEdge);
    // Nearest takes the whole part of u * 4: 0.249 gives 0.996 and texel 0, while 0.25 gives
    // exactly 1 and texel 1. At u = 1 the index would be 4, which clamps to texel 3.
    EXPECT_NEAR(gpu::sample(*t, nearest, 0.249f, 0.5f).x * 255, 10, 1e-3);
    EXPECT_NEAR(gpu::sample(*t, nearest, 0.25f, 0.5f).x * 255, 20, 1e-3);
    EXPECT_NEAR(gpu::sample(*t, nearest, 1.0f, 0.5f).x * 255, 40, 1e-3);
    const auto zero = sampler(gpu::SamplerMinMagFilter::Linear, gpu::SamplerAddressMode::ClampToZero);
    // The position is 0 * 4 - 0.5 = -0.5, halfway between texel -1, which counts as zero, and
    // texel 0, which holds 10.
    const gpu::Float4 edge = gpu::sample(*t, zero, 0.0f, 0.5f);
    EXPECT_NEAR(edge.x * 255, 5, 1e-3) << "half of the border texel, half of the zero outside";
    EXPECT_FLOAT_EQ(edge.w, 1.0f) << "a format without alpha reads opaque outside";
    const auto pixels = sampler(gpu::SamplerMinMagFilter::Linear, gpu::SamplerAddressMode::ClampToEdge, false);
    // Unnormalized coordinates skip the scaling by the width: 2.0 - 0.5 = 1.5 lies midway between
    // 20 and 30.
    EXPECT_NEAR(gpu::sample(*t, pixels, 2.0f, 0.5f).x * 255, 25, 1e-3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const gpu::Float4 n = gpu::sample(*t, zero, nan, nan); // defined result, no crash
    // Only finiteness is required here; the value returned for NaN coordinates is left open.
    EXPECT_TRUE(std::isfinite(n.x));
}

TEST(TexelAccessTest, FormatsReadAndWriteTheirChannels)
{
    auto device = gpu::Device::systemDefaultDevice();
    // Channels a format lacks read as 0, and missing alpha as 1. Stored values are rounded to the
    // nearest step: 0.25 * 65535 = 16383.75 becomes 16384. The last case shows that values outside
    // 0..1 are clamped and that NaN is stored as 0.
    struct Case {
        gpu::PixelFormat format;
        gpu::Float4 written, read;
    } cases[] = {
        {gpu::PixelFormat::BGRA8Unorm, {1, 0.5f, 0, 1}, {1, 128 / 255.f, 0, 1}},
        {gpu::PixelFormat::RGBA8Unorm, {0.2f, 0.4f, 0.6f, 0.8f}, {51 / 255.f, 102 / 255.f, 153 / 255.f, 204 / 255.f}},
        {gpu::PixelFormat::R8Unorm, {0.2f, 0.9f, 0.9f, 0.1f}, {51 / 255.f, 0, 0, 1}},
        {gpu::PixelFormat::RG8Unorm, {0.2f, 0.4f, 0.9f, 0.1f}, {51 / 255.f, 102 / 255.f, 0, 1}},
        {gpu::PixelFormat::R16Unorm, {0.5f, 0, 0, 0}, {32768 / 65535.f, 0, 0, 1}},
        {gpu::PixelFormat::RG16Unorm, {1, 0.25f, 0, 0}, {1, 16384 / 65535.f, 0, 1}},
        {gpu::PixelFormat::A8Unorm, {1, 1, 1, 0.6f}, {0, 0, 0, 153 / 255.f}},
        {gpu::PixelFormat::BGRA8Unorm, {-1, 2, std::numeric_limits<float>::quiet_NaN(), 0}, {0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        auto t = device->newTexture(gpu::TextureDescriptor::texture2D(c.format, 1, 1, false));
        gpu::writeTexel(*t, 0, 0, c.written);
        const gpu::Float4 r = gpu::readTexel(*t, 0, 0);
        // The tolerance is below one 16-bit step, about 0.000015, so a result one step off fails
        // for the wide formats too.
        EXPECT_NEAR(r.x, c.read.x, 1e-6) << uint32_t(c.format);
        EXPECT_NEAR(r.y, c.read.y, 1e-6) << uint32_t(c.format);
        EXPECT_NEAR(r.z, c.read.z, 1e-6) << uint32_t(c.format);
        EXPECT_NEAR(r.w, c.read.w, 1e-6) << uint32_t(c.format);
    }
    // BGRA memory holds blue first.
    auto t = device->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 1, 1, false));
    // A swap made in both writeTexel and readTexel would cancel out in the loop above, so the
    // bytes themselves are checked: blue 0.2 * 255 = 51 comes first and red 255 third.
    gpu::writeTexel(*t, 0, 0, {1, 0, 0.2f, 1});
    uint8_t b[4];
    t->getBytes(b, 4, gpu::Region::make2D(0, 0, 1, 1), 0);
    EXPECT_EQ(b[0], 51);
    EXPECT_EQ(b[2], 255);
    // Ties round to even: 127.5 -> 128.
    EXPECT_EQ(gpu::toUnorm8(0.5f), 128);
}
