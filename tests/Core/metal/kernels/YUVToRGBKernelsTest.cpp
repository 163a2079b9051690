/*
 * Checks the decoding of YCbCr planes to RGB in three ways. Flat pictures of known code values
 * must give known colours, with the matrix and range taken from the planes' tag or, when untagged,
 * from the bound buffer. Small hand-made planes cover 16-bit input and the blending of chroma
 * between samples. Last, random pictures are decoded from 8-bit and 16-bit planes and the two
 * results compared, so neither path needs precomputed pixels.
 */
#include <gtest/gtest.h>

#include "KernelRig.h"

using namespace kerneltest;

namespace {

// A flat 8 x 4 picture of one YCbCr value, as tri-planar or bi-planar planes, converted to BGRA.
std::array<int, 3> convert(std::optional<gpu::YCbCrEncoding> tag, int y, int cb, int cr, bool biPlanar,
                           const std::vector<float>* matrix = nullptr)
{
    // 8 x 4 luma samples make 32 bytes, and 4 x 2 chroma samples make 8 bytes per component.
    const std::vector<uint8_t> luma(32, uint8_t(y)), u(8, uint8_t(cb)), v(8, uint8_t(cr));
    std::vector<uint8_t> uv;
    for (int i = 0; i < 8; ++i) uv.push_back(uint8_t(cb)), uv.push_back(uint8_t(cr));
    auto out = texture(gpu::PixelFormat::BGRA8Unorm, 8, 4);
    Dispatch d;
    d.textures = {{0, out}, {1, texture(gpu::PixelFormat::R8Unorm, 8, 4, luma.data(), 8, tag)}};
    if (biPlanar) {
        // Interleaved chroma takes two bytes per sample, so a row of 4 samples is 8 bytes here
        // against 4 in each separate plane below.
        d.textures.push_back({2, texture(gpu::PixelFormat::RG8Unorm, 4, 2, uv.data(), 8, tag)});
    } else {
        d.textures.push_back({2, texture(gpu::PixelFormat::R8Unorm, 4, 2, u.data(), 4, tag)});
        d.textures.push_back({3, texture(gpu::PixelFormat::R8Unorm, 4, 2, v.data(), 4, tag)});
    }
    // A null matrix leaves buffer slot 0 unbound, which suits planes that carry a tag.
    if (matrix) d.buffers = {{0, asBytes(matrix->data(), matrix->size())}};
    d.gridW = 8, d.gridH = 4;
    // Each layout has its own kernel, and both read luma from slot 1 and chroma from slot 2 on.
    EXPECT_TRUE(d.run(biPlanar ? "kCVPixelBufferYUV2RGBFilter" : "MetalImageYUV2RGBFilter"));
    const auto b = bytes(*out);
    // Comparing every texel with the first lets the single returned colour stand for the whole
    // picture.
    for (size_t i = 4; i < b.size(); i += 4) EXPECT_EQ(std::memcmp(&b[i], &b[0], 4), 0) << "a flat picture stays flat";
    EXPECT_EQ(b[3], 255);
    // The target is BGRA, so the bytes are turned round to give red, green, blue.
    return {b[2], b[1], b[0]};
}

// The conversion matrix nodes bind: 3 columns of 4 floats (full-range BT.601).
const std::vector<float> kNodeMatrix = {1, 1, 1, 0, 0, -0.343f, 1.765f, 0, 1.4f, -0.711f, 0, 0};

} // namespace

TEST(YUVToRGBKernelsTest, TaggedPlanesUseTheirOwnMatrixAndRange)
{
    using M = gpu::YCbCrMatrix;
    // For limited BT.601 red, Y 81 scales to (81 - 16) * 255 / 219 = 75.7 and Cr 240 to (240 -
    // 128) / 224 = 0.5, so red is 75.7 + 1.402 * 0.5 * 255 = 254. Code values are whole numbers,
    // hence the tolerance of 3 below.
    struct Case {
        gpu::YCbCrEncoding tag;
        int y, cb, cr;
        std::array<int, 3> rgb;
    } cases[] = {
        {{M::BT601, false}, 16, 128, 128, {0, 0, 0}},     {{M::BT601, false}, 235, 128, 128, {255, 255, 255}},
        {{M::BT601, false}, 81, 90, 240, {255, 0, 0}},    {{M::BT601, false}, 145, 54, 34, {0, 255, 0}},
        {{M::BT601, false}, 41, 240, 110, {0, 0, 255}},   {{M::BT709, false}, 63, 102, 240, {255, 0, 0}},
        {{M::BT709, false}, 173, 42, 26, {0, 255, 0}},    {{M::BT709, false}, 32, 240, 118, {0, 0, 255}},
        {{M::BT601, true}, 76, 85, 255, {255, 0, 0}},     {{M::BT601, true}, 255, 128, 128, {255, 255, 255}},
        {{M::BT709, true}, 54, 99, 255, {255, 0, 0}},     {{M::BT709, true}, 182, 30, 12, {0, 255, 0}},
        {{M::BT2020, false}, 74, 97, 240, {255, 0, 0}},   {{M::BT2020, false}, 164, 47, 25, {0, 255, 0}},
    };
    for (const auto& c : cases) {
        for (bool bi : {false, true}) {
            // The node matrix is bound in every case although the tag must win. If it were used
            // for Y 63, Cr 240, red would be 63 + 1.4 * 112 = 220 and miss the expected 255.
            const auto rgb = convert(c.tag, c.y, c.cb, c.cr, bi, &kNodeMatrix);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(rgb[k], c.rgb[k], 3) << "case Y" << c.y << " Cb" << c.cb << " Cr" << c.cr << " bi " << bi
                                                 << " channel " << k;
        }
    }
    // The same code values decode differently by tag: limited BT.709 red is not red at full range.
    const auto full = convert(gpu::YCbCrEncoding{M::BT709, true}, 63, 102, 240, false);
    // At full range nothing is stretched: red is 63 + 1.5748 * 112 = 239, under the limit, where
    // the limited tag gives about 255.
    EXPECT_LT(full[0], 245);
}

TEST(YUVToRGBKernelsTest, UntaggedPlanesUseTheBoundMatrix)
{
    // By the node matrix red is 76 + 1.4 * (255 - 128) = 253.8, and green is 76 + 0.343 * 43 -
    // 0.711 * 127 = 0.5.
    const auto red = convert(std::nullopt, 76, 85, 255, false, &kNodeMatrix);
    EXPECT_NEAR(red[0], 254, 3);
    EXPECT_NEAR(red[1], 0, 3);
    EXPECT_NEAR(red[2], 0, 3);
    // A matrix that shows luma only.
    const std::vector<float> lumaOnly = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Cb 20 and Cr 230 are far from the neutral 128, so an exact grey of 100 shows that the zero
    // chroma columns were applied.
    const auto grey = convert(std::nullopt, 100, 20, 230, false, &lumaOnly);
    EXPECT_EQ(grey, (std::array<int, 3>{100, 100, 100}));
}

TEST(YUVToRGBKernelsTest, SixteenBitPlanesAndChromaUpsampling)
{
    // 16-bit limited BT.709 white: Y 235 << 8, chroma 128 << 8.
    std::vector<uint16_t> luma(16, uint16_t(235 << 8)), uv(8, uint16_t(128 << 8));
    const gpu::YCbCrEncoding tag{gpu::YCbCrMatrix::BT709, false};
    auto out = texture(gpu::PixelFormat::BGRA8Unorm, 4, 4);
    // Two-channel chroma goes to the planar kernel here, with slot 3 left unbound. Both strides
    // are 8 bytes: 4 texels of 2 bytes for luma, 2 texels of 4 bytes for chroma.
    Dispatch d{{{0, out}, {1, texture(gpu::PixelFormat::R16Unorm, 4, 4, luma.data(), 8, tag)},
                {2, texture(gpu::PixelFormat::RG16Unorm, 2, 2, uv.data(), 8, tag)}},
               {}, true, 4, 4};
    ASSERT_TRUE(d.run("MetalImageYUV2RGBFilter"));
    // The loop takes in alpha as well, so the output must also be opaque.
    for (uint8_t v : bytes(*out)) EXPECT_GE(v, 253);

    // Chroma of a 4 x 1 picture from 2 chroma samples: left blue-ish, right red-ish, blended between.
    const std::vector<uint8_t> y4(4, 128), u2 = {240, 16}, v2 = {16, 240};
    auto wide = texture(gpu::PixelFormat::BGRA8Unorm, 4, 1);
    const gpu::YCbCrEncoding sd{gpu::YCbCrMatrix::BT601, false};
    Dispatch e{{{0, wide}, {1, texture(gpu::PixelFormat::R8Unorm, 4, 1, y4.data(), 4, sd)},
                {2, texture(gpu::PixelFormat::R8Unorm, 2, 1, u2.data(), 2, sd)},
                {3, texture(gpu::PixelFormat::R8Unorm, 2, 1, v2.data(), 2, sd)}},
               {}, true, 4, 1};
    ASSERT_TRUE(e.run("MetalImageYUV2RGBFilter"));
    const auto b = bytes(*wide);
    // In BGRA bytes, offset 0 of a pixel is blue and offset 2 is red; pixel n starts at 4 * n.
    EXPECT_GT(b[0], b[2]) << "pixel 0 is the left sample: blue above red";
    EXPECT_GT(b[12 + 2], b[12 + 0]) << "pixel 3 is the right sample";
    EXPECT_GT(b[4 + 0], b[8 + 0]) << "pixel 1 leans left, pixel 2 right";
}

TEST(YUVToRGBKernelsTest, EightBitPlanesMatchTheFloatPath)
{
    // The same random 4:2:0 picture as 8-bit planes (fixed-point path) and as 16-bit planes holding the same
    // code values (floating-point path): within one code value everywhere, for every tag and both layouts.
    // Odd sizes, and even ones (chroma exactly half the size: the doubled-row path) with SIMD tails.
    struct Size {
        uint32_t w, h, cw, ch;
    };
    // 37 x 23 needs its chroma size rounded up to 19 x 12, while 70 x 18 halves exactly to 35 x 9.
    for (const Size size : {Size{37, 23, 19, 12}, Size{70, 18, 35, 9}}) {
        const uint32_t w = size.w, h = size.h, cw = size.cw, ch = size.ch;
        std::vector<uint8_t> y8(w * h), u8(cw * ch), v8(cw * ch), uv8;
        // The seed is fixed and unsigned arithmetic wraps, so each run of the test sees the same
        // picture.
        uint32_t seed = 7;
        auto next = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 16); };
        for (auto& b : y8) b = next();
        // The interleaved plane repeats the samples of the separate ones, so both layouts describe
        // the same picture.
        for (size_t i = 0; i < u8.size(); ++i) u8[i] = next(), v8[i] = next(), uv8.push_back(u8[i]), uv8.push_back(v8[i]);
        // 16-bit limited range puts the 8-bit code values in the high byte; full range spans 0..65535.
        auto widen = [](const std::vector<uint8_t>& p, int k) {
            std::vector<uint16_t> out(p.size());
            for (size_t i = 0; i < p.size(); ++i) out[i] = uint16_t(p[i] * k);
            return out;
        };
        using F = gpu::PixelFormat;
        for (const auto tag : {gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT601, false}, gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, false},
                               gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, true}}) {
            // Limited-range white becomes 235 * 256 = 60160, and full-range white 255 * 257 =
            // 65535, the top of the 16-bit range.
            const int k = tag.fullRange ? 257 : 256;
            const auto y16 = widen(y8, k), u16 = widen(u8, k), v16 = widen(v8, k), uv16 = widen(uv8, k);
            for (const bool bi : {false, true}) {
                for (const F outFormat : {F::BGRA8Unorm, F::RGBA8Unorm}) {
                    std::vector<uint8_t> results[2];
                    for (int wide = 0; wide < 2; ++wide) {
                        auto out = texture(outFormat, w, h);
                        Dispatch d;
                        const F one = wide ? F::R16Unorm : F::R8Unorm, two = wide ? F::RG16Unorm : F::RG8Unorm;
                        const size_t sb = wide ? 2 : 1;
                        // The cast gives both arms of the conditional a common pointer type. The
                        // stride is in bytes, so 37 samples take 37 or 74.
                        d.textures = {{0, out}, {1, texture(one, w, h, wide ? (const void*)y16.data() : y8.data(), w * sb, tag)}};
                        if (bi) {
                            d.textures.push_back({2, texture(two, cw, ch, wide ? (const void*)uv16.data() : uv8.data(), cw * 2 * sb, tag)});
                        } else {
                            d.textures.push_back({2, texture(one, cw, ch, wide ? (const void*)u16.data() : u8.data(), cw * sb, tag)});
                            d.textures.push_back({3, texture(one, cw, ch, wide ? (const void*)v16.data() : v8.data(), cw * sb, tag)});
                        }
                        d.gridW = w, d.gridH = h;
                        ASSERT_TRUE(d.run(bi ? "kCVPixelBufferYUV2RGBFilter" : "MetalImageYUV2RGBFilter"));
                        results[wide] = bytes(*out);
                    }
                    int worst = 0;
                    // Keeping just the largest difference gives one message for each combination
                    // instead of one for each byte.
                    for (size_t i = 0; i < results[0].size(); ++i) worst = std::max(worst, std::abs(results[0][i] - results[1][i]));
                    EXPECT_LE(worst, 1) << "709 " << (tag.matrix == gpu::YCbCrMatrix::BT709) << " full " << tag.fullRange
                                        << " bi " << bi << " format " << uint32_t(outFormat) << " width " << w;
                }
            }
        }
    }
}
