/*
 * Checks the kernels that lay pictures over one another, both with RGB output and with output as
 * YUV planes. Inputs are generated per pixel as straight colours and premultiplied on upload; the
 * results are read back and compared either with source-over worked out on the CPU or with another
 * kernel run that must give the same picture. Opaque and clear layers are held to exact equality,
 * while blended ones may differ by one code value for rounding.
 */
#include <array>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "KernelRig.h"

using namespace kerneltest;

namespace {

constexpr uint32_t kW = 37, kH = 6; // two tiles across, the second of an odd width

// Texels in `order` memory (BGRA8 or RGBA8) from straight (r, g, b, a) per pixel, premultiplied.
std::shared_ptr<gpu::Texture> picture(gpu::PixelFormat order, const std::function<std::array<uint8_t, 4>(uint32_t, uint32_t)>& rgba)
{
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    const bool bgr = order == gpu::PixelFormat::BGRA8Unorm;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            auto c = rgba(x, y);
            // Adding 127 before the division rounds to nearest: 200 at alpha 128 gives (25600 +
            // 127) / 255 = 100, and alpha 255 leaves a colour unchanged. The loop stops at 3 so
            // that alpha itself is not scaled.
            for (int i = 0; i < 3; ++i) c[size_t(i)] = uint8_t((c[size_t(i)] * c[3] + 127) / 255);
            uint8_t* p = &px[(size_t(y) * kW + x) * 4];
            // The two orders differ only in bytes 0 and 2, so the same lambda describes one
            // picture in either format.
            p[0] = bgr ? c[2] : c[0], p[1] = c[1], p[2] = bgr ? c[0] : c[2], p[3] = c[3];
        }
    return texture(order, kW, kH, px.data(), kW * 4);
}

std::array<uint8_t, 4> colourAt(uint32_t x, uint32_t y)
{
    // The factors fit the frame without wrapping: x = 36 gives red 255 and blue 70, y = 5 gives
    // green 210. No two texels share a colour, so a shifted row or column changes the bytes.
    return {uint8_t(x * 7 + 3), uint8_t(y * 40 + 10), uint8_t(250 - x * 5), 255};
}

std::vector<uint8_t> merge(const std::shared_ptr<gpu::Texture>& lower, const std::shared_ptr<gpu::Texture>& upper,
                           const std::shared_ptr<gpu::Texture>& third = nullptr)
{
    // The output is BGRA whatever order the inputs have, so results compare directly with BGRA
    // pictures. A kernel that is not found fails the test here but does not stop it.
    auto out = texture(gpu::PixelFormat::BGRA8Unorm, kW, kH);
    Dispatch d{{{0, out}, {1, lower}, {2, upper}}, {}, true, kW, kH};
    // Slot 3 stays unbound for a merge of two pictures.
    if (third) d.textures.push_back({3, third});
    EXPECT_TRUE(d.run("MetalImageTwoMergeFilter"));
    return bytes(*out);
}

// Premultiplied source-over of BGRA texel `top` onto `under`, per channel.
std::array<int, 4> over(const uint8_t* top, const std::array<int, 4>& under)
{
    std::array<int, 4> r{};
    // The top colour already carries its alpha, so only the lower one is scaled: 100 at alpha 128
    // over 200 gives 100 + 200 * 127 / 255 = 199.6, rounded to 200. Alpha is channel 3 and follows
    // the same formula.
    for (int i = 0; i < 4; ++i) r[size_t(i)] = int(std::lround(top[i] + under[size_t(i)] * (255 - top[3]) / 255.0));
    return r;
}

} // namespace

TEST(MergeKernelsTest, OpaqueFullFrameLayerOverTheBackgroundIsExactlyTheLayer)
{
    const auto layer = picture(gpu::PixelFormat::BGRA8Unorm, colourAt);
    // One background is opaque black, the other has alpha x * 6, at most 216 and so never opaque.
    // Neither may leave a trace, because an opaque layer leaves them a weight of 255 - 255 = 0.
    for (const auto& background : {picture(gpu::PixelFormat::RGBA8Unorm, [](uint32_t, uint32_t) {
                                       return std::array<uint8_t, 4>{0, 0, 0, 255};
                                   }),
                                   picture(gpu::PixelFormat::RGBA8Unorm, [](uint32_t x, uint32_t) {
                                       return std::array<uint8_t, 4>{200, 10, 90, uint8_t(x * 6)};
                                   })}) {
        EXPECT_EQ(merge(background, layer), bytes(*layer));
        // An opaque third picture hides both.
        const auto top = picture(gpu::PixelFormat::RGBA8Unorm, [](uint32_t x, uint32_t y) {
            return std::array<uint8_t, 4>{uint8_t(y * 9), uint8_t(x), 77, 255};
        });
        // The reference has the same colours in BGRA order, while top is RGBA, so a kernel that
        // mixed up the channel order of its third input would fail. Being opaque, it does not
        // depend on what lies in the lower texture.
        const auto expected = merge(texture(gpu::PixelFormat::BGRA8Unorm, kW, kH), picture(gpu::PixelFormat::BGRA8Unorm, [](uint32_t x, uint32_t y) {
            return std::array<uint8_t, 4>{uint8_t(y * 9), uint8_t(x), 77, 255};
        }));
        EXPECT_EQ(merge(background, layer, top), expected);
    }
}

TEST(MergeKernelsTest, LayerWithTransparentTexelsBlendsOverTheBackground)
{
    // Row 1 half transparent throughout; row 3 opaque but for its last texel (clear); row 4 opaque but for one
    // half-transparent texel in the first tile; the other rows opaque.
    const auto alphaAt = [](uint32_t x, uint32_t y) -> uint8_t {
        if (y == 1) return 128;
        if (y == 3 && x == kW - 1) return 0;
        if (y == 4 && x == 5) return 100;
        return 255;
    };
    const auto layer = picture(gpu::PixelFormat::BGRA8Unorm, [&](uint32_t x, uint32_t y) {
        // The alpha is set on the straight colour, before picture() premultiplies it, so the clear
        // texel ends up as four zero bytes.
        auto c = colourAt(x, y);
        c[3] = alphaAt(x, y);
        return c;
    });
    const auto backgroundAt = [](uint32_t x, uint32_t y) { return std::array<uint8_t, 4>{20, 220, uint8_t(x + y), 255}; };
    const auto background = picture(gpu::PixelFormat::RGBA8Unorm, backgroundAt);
    // The same background is read back in BGRA order so that its byte offsets match those of out;
    // the merge itself gets the RGBA one.
    const auto below = bytes(*picture(gpu::PixelFormat::BGRA8Unorm, backgroundAt));
    const auto top = bytes(*layer);
    const auto out = merge(background, layer);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const size_t i = (size_t(y) * kW + x) * 4;
            const auto want = over(&top[i], {below[i], below[i + 1], below[i + 2], below[i + 3]});
            for (int c = 0; c < 4; ++c) ASSERT_NEAR(out[i + size_t(c)], want[size_t(c)], 1) << x << "," << y << " channel " << c;
        }
    // The clear texel shows the background as it is.
    const size_t clear = (size_t(3) * kW + kW - 1) * 4;
    // Here equality is exact, without the tolerance of the loop above: a clear texel adds 0 and
    // keeps 255 / 255 of the background. Its offset is (3 * 37 + 36) * 4 = 588.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + long(clear), out.begin() + long(clear) + 4),
              std::vector<uint8_t>(below.begin() + long(clear), below.begin() + long(clear) + 4));

    // A background of another size is resampled for the rows it shows through, whichever rows the layer
    // covers: each is the layer over the background laid alone (the merge under a clear layer).
    const auto small = texture(gpu::PixelFormat::RGBA8Unorm, 5, 3);
    {
        std::vector<uint8_t> px(5 * 3 * 4);
        for (size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 255 : uint8_t(i * 37 % 251);
        small->replaceRegion(gpu::Region::make2D(0, 0, 5, 3), 0, px.data(), 5 * 4);
    }
    // The resampled background is taken from the kernel itself rather than predicted, so the loop
    // below checks the blending and not the filter.
    const auto underAlone = merge(small, texture(gpu::PixelFormat::BGRA8Unorm, kW, kH));
    const auto overSmall = merge(small, layer);
    for (size_t i = 0; i < overSmall.size(); i += 4) {
        const auto want = over(&top[i], {underAlone[i], underAlone[i + 1], underAlone[i + 2], underAlone[i + 3]});
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(overSmall[i + size_t(c)], want[size_t(c)], 1) << i / 4;
    }

    // A half-transparent third picture over the opaque rows shows the layer under it.
    const auto third = picture(gpu::PixelFormat::BGRA8Unorm, [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{0, 0, 255, 128}; });
    // The third picture goes on last, so its expected result is over() applied to out, the
    // two-picture merge already checked above.
    const auto withThird = merge(background, layer, third);
    const auto thirdBytes = bytes(*third);
    for (size_t i = 0; i < withThird.size(); i += 4) {
        const auto want = over(&thirdBytes[i], {out[i], out[i + 1], out[i + 2], out[i + 3]});
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(withThird[i + size_t(c)], want[size_t(c)], 1) << i / 4;
    }
}

TEST(MergeKernelsTest, TrackMixOfAClearPlaceholderWritesTheLowerPictureInEitherOrder)
{
    // Each group of four belongs to one input channel, red, green, then blue: its share of Y, Cb
    // and Cr, then a zero to fill the column.
    const std::vector<float> matrix = {0.299f, -0.16874f, 0.5f, 0, 0.587f, -0.33126f, -0.41869f, 0, 0.114f, 0.5f, -0.08131f, 0};
    const gpu::YCbCrEncoding tag{gpu::YCbCrMatrix::BT709, false};
    const float clearBackground[4] = {0, 0, 0, 0};
    auto planesOf = [&](const std::shared_ptr<gpu::Texture>& lower, const std::shared_ptr<gpu::Texture>& upper) {
        std::array<std::shared_ptr<gpu::Texture>, 4> p{texture(gpu::PixelFormat::R8Unorm, kW, kH, nullptr, 0, tag),
                                                       texture(gpu::PixelFormat::R8Unorm, (kW + 1) / 2, kH / 2),
                                                       texture(gpu::PixelFormat::R8Unorm, (kW + 1) / 2, kH / 2),
                                                       texture(gpu::PixelFormat::RG8Unorm, (kW + 1) / 2, kH / 2)};
        // One thread per chroma sample: 37 x 6 luma has 19 x 3 chroma, the width rounded up so
        // that the odd last column has a sample too.
        Dispatch d{{{0, p[0]}, {1, p[1]}, {2, p[2]}, {3, p[3]}, {4, lower}},
                   {{0, asBytes(clearBackground, 4)}, {1, asBytes(matrix.data(), matrix.size())}}, true, (kW + 1) / 2, kH / 2};
        if (upper) d.textures.push_back({5, upper});
        // Without an upper picture the plain conversion kernel runs, giving the reference that the
        // track mix has to reproduce.
        EXPECT_TRUE(d.run(upper ? "MetalImageTrackMixFilter" : "MetalImageRGB2YUVFilter"));
        std::vector<std::vector<uint8_t>> out;
        for (const auto& t : p) out.push_back(bytes(*t));
        return out;
    };
    const auto bgra = picture(gpu::PixelFormat::BGRA8Unorm, colourAt), rgba = picture(gpu::PixelFormat::RGBA8Unorm, colourAt);
    const auto plain = planesOf(bgra, nullptr);
    const uint8_t clearTexel[4] = {0, 0, 0, 0};
    const auto placeholder = texture(gpu::PixelFormat::RGBA8Unorm, 1, 1, clearTexel, 4);
    EXPECT_EQ(planesOf(bgra, placeholder), plain);
    EXPECT_EQ(planesOf(rgba, placeholder), plain) << "an RGBA lower picture is read in its own order";

    // A small upper picture that is not clear is still laid over: the same as that colour at full size.
    const uint8_t halfRed[4] = {128, 0, 0, 128};
    // The raw texel is already premultiplied: red 255 at alpha 128 is 128, the same bytes
    // picture() makes for the full-size version below.
    const auto tint = texture(gpu::PixelFormat::RGBA8Unorm, 1, 1, halfRed, 4);
    const auto tinted = planesOf(rgba, tint);
    // Guards the comparison below, which would also hold if the upper picture were ignored at both
    // sizes.
    EXPECT_NE(tinted, plain);
    const auto full = planesOf(rgba, picture(gpu::PixelFormat::RGBA8Unorm, [](uint32_t, uint32_t) {
        return std::array<uint8_t, 4>{255, 0, 0, 128};
    }));
    for (size_t p = 0; p < tinted.size(); ++p)
        for (size_t i = 0; i < tinted[p].size(); ++i) ASSERT_NEAR(tinted[p][i], full[p][i], 1) << "plane " << p << " at " << i;
}
