/*
 * Runs the MetalImageOutput kernel with the output texture at index 0 and the input at index 1,
 * then compares what it wrote. With equal sizes the copy must be exact, apart from the byte order
 * of the format; with other sizes each output texel must agree with a linear sample of the input
 * taken on the CPU.
 */
#include <gtest/gtest.h>

#include "KernelRig.h"
#include "gpu/TexelAccess.h"

using namespace kerneltest;

namespace {

// Neighbouring texels and channels differ, so a shifted or swapped copy shows. Byte 7, for
// example, is 259 + 1 = 260, kept as 4.
std::vector<uint8_t> pattern(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b(size_t(w) * h * 4);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((i * 37 + i / 7) & 0xff);
    return b;
}

} // namespace

TEST(CopyKernelsTest, SameSizeCopiesAndSwapsChannels)
{
    const auto px = pattern(37, 19);
    auto in = texture(gpu::PixelFormat::BGRA8Unorm, 37, 19, px.data(), 37 * 4);
    auto same = texture(gpu::PixelFormat::BGRA8Unorm, 37, 19);
    auto swapped = texture(gpu::PixelFormat::RGBA8Unorm, 37, 19);
    for (const auto& out : {same, swapped}) {
        Dispatch d{{{0, out}, {1, in}}, {}, true, 37, 19};
        ASSERT_TRUE(d.run("MetalImageOutput"));
    }
    EXPECT_EQ(bytes(*same), px);
    const auto s = bytes(*swapped);
    // The input is BGRA and the output RGBA, so bytes 0 and 2 trade places while alpha stays at
    // byte 3.
    for (size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(s[i], px[i + 2]);
        ASSERT_EQ(s[i + 2], px[i]);
        ASSERT_EQ(s[i + 3], px[i + 3]);
    }
}

TEST(CopyKernelsTest, OtherSizesResampleBilinearly)
{
    const auto px = pattern(13, 9);
    auto in = texture(gpu::PixelFormat::RGBA8Unorm, 13, 9, px.data(), 13 * 4);
    auto sampler = linearSampler();
    // One enlargement, one reduction, and one output with a single channel.
    for (auto [w, h, f] : {std::tuple{40u, 27u, gpu::PixelFormat::BGRA8Unorm}, {5u, 4u, gpu::PixelFormat::RGBA8Unorm},
                           {40u, 27u, gpu::PixelFormat::R8Unorm}}) {
        auto out = texture(f, w, h);
        Dispatch d{{{0, out}, {1, in}}, {}, true, w, h};
        ASSERT_TRUE(d.run("MetalImageOutput"));
        // Compared with sampling the input at each output texel centre.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // The half texel addresses the centre: column 0 of 40 samples at 0.0125, not at
                // the edge.
                const gpu::Float4 want = gpu::sample(*in, *sampler, (x + 0.5f) / w, (y + 0.5f) / h);
                gpu::Float4 got;
                std::vector<uint8_t> texel(gpu::bytesPerPixel(f));
                out->getBytes(texel.data(), texel.size(), gpu::Region::make2D(x, y, 1, 1), 0);
                got = gpu::decodeTexel(f, texel.data());
                // Allows one and a half 8-bit steps for rounding.
                ASSERT_NEAR(got.x, want.x, 1.5 / 255) << x << "," << y;
                // R8 stores red alone, so the other channels have nothing to compare.
                if (f != gpu::PixelFormat::R8Unorm) {
                    ASSERT_NEAR(got.y, want.y, 1.5 / 255);
                    ASSERT_NEAR(got.z, want.z, 1.5 / 255);
                    ASSERT_NEAR(got.w, want.w, 1.5 / 255);
                }
            }
    }
}
