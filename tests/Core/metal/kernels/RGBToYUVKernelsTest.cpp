#include <gtest/gtest.h>

#include "KernelRig.h"

using namespace kerneltest;

namespace {

struct Planes {
    std::shared_ptr<gpu::Texture> y, u, v, uv;
};

Planes makePlanes(uint32_t w, uint32_t h, std::optional<gpu::YCbCrEncoding> tag, uint32_t cw, uint32_t ch)
{
    return {texture(gpu::PixelFormat::R8Unorm, w, h, nullptr, 0, tag), texture(gpu::PixelFormat::R8Unorm, cw, ch),
            texture(gpu::PixelFormat::R8Unorm, cw, ch), texture(gpu::PixelFormat::RG8Unorm, cw, ch)};
}

std::shared_ptr<gpu::Texture> solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    std::vector<uint8_t> px;
    for (uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {b, g, r, a});
    return texture(gpu::PixelFormat::BGRA8Unorm, w, h, px.data(), w * 4);
}

const std::vector<float> kMatrix = {0.299f, -0.16874f, 0.5f, 0, 0.587f, -0.33126f, -0.41869f, 0,
                                    0.114f, 0.5f, -0.08131f, 0};

} // namespace

TEST(RGBToYUVKernelsTest, WritesAllFourPlanesByTheOutputTag)
{
    struct Case {
        std::optional<gpu::YCbCrEncoding> tag;
        int y, cb, cr;
    } cases[] = {
        {gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, false}, 63, 102, 240},
        {gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT601, false}, 81, 90, 240},
        {std::nullopt, 76, 85, 255}, // the bound matrix, full range
    };
    for (const auto& c : cases) {
        Planes p = makePlanes(16, 8, c.tag, 8, 4);
        Dispatch d{{{0, p.y}, {1, p.u}, {2, p.v}, {3, p.uv}, {4, solid(16, 8, 255, 0, 0)}},
                   {{0, asBytes(kMatrix.data(), kMatrix.size())}}, true, 1, 1};
        ASSERT_TRUE(d.run("MetalImageRGB2YUVFilter")); // one thread covers the whole picture
        for (uint8_t v : bytes(*p.y)) ASSERT_NEAR(v, c.y, 1);
        for (uint8_t v : bytes(*p.u)) ASSERT_NEAR(v, c.cb, 1);
        for (uint8_t v : bytes(*p.v)) ASSERT_NEAR(v, c.cr, 1);
        const auto uv = bytes(*p.uv);
        for (size_t i = 0; i < uv.size(); i += 2) {
            ASSERT_NEAR(uv[i], c.cb, 1);
            ASSERT_NEAR(uv[i + 1], c.cr, 1);
        }
    }
}

TEST(RGBToYUVKernelsTest, RoundTripsThroughYUVToRGB)
{
    // 2 x 2 blocks of one colour each survive 4:2:0 unchanged (within rounding).
    const uint32_t w = 34, h = 18; // odd block counts
    std::vector<uint8_t> px(w * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(y * w + x) * 4];
            const uint32_t bx = x / 2, by = y / 2;
            p[0] = uint8_t(bx * 15), p[1] = uint8_t(by * 27 + 20), p[2] = uint8_t(255 - bx * 14), p[3] = 255;
        }
    auto picture = texture(gpu::PixelFormat::BGRA8Unorm, w, h, px.data(), w * 4);
    const gpu::YCbCrEncoding tag{gpu::YCbCrMatrix::BT709, false};
    Planes p = makePlanes(w, h, tag, w / 2, h / 2);
    Dispatch encode{{{0, p.y}, {1, p.u}, {2, p.v}, {3, p.uv}, {4, picture}}, {}, true, w / 2, h / 2};
    ASSERT_TRUE(encode.run("MetalImageRGB2YUVFilter"));
    // Chroma planes read back tagged for the decoder.
    auto u = texture(gpu::PixelFormat::R8Unorm, w / 2, h / 2, bytes(*p.u).data(), w / 2, tag);
    auto v = texture(gpu::PixelFormat::R8Unorm, w / 2, h / 2, bytes(*p.v).data(), w / 2, tag);
    auto out = texture(gpu::PixelFormat::BGRA8Unorm, w, h);
    Dispatch decode{{{0, out}, {1, p.y}, {2, u}, {3, v}}, {}, true, w, h};
    ASSERT_TRUE(decode.run("MetalImageYUV2RGBFilter"));
    const auto back = bytes(*out);
    // Chroma is bilinear between block centres, so compare at block centres' exact texels: every pixel
    // whose block neighbours share its colour is exact; check the luma path everywhere instead.
    int checked = 0;
    for (uint32_t y = 2; y + 2 < h; y += 2)
        for (uint32_t x = 2; x + 2 < w; x += 2) {
            const size_t i = (y * w + x) * 4;
            // Luma is per pixel: the brightness of the round trip matches closely.
            const float l0 = 0.2126f * px[i + 2] + 0.7152f * px[i + 1] + 0.0722f * px[i];
            const float l1 = 0.2126f * back[i + 2] + 0.7152f * back[i + 1] + 0.0722f * back[i];
            ASSERT_NEAR(l1, l0, 6) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 50);
    // A flat area converts back exactly.
    auto flat = solid(w, h, 40, 160, 220);
    Planes q = makePlanes(w, h, tag, w / 2, h / 2);
    Dispatch e2{{{0, q.y}, {1, q.u}, {2, q.v}, {4, flat}}, {}, true, w / 2, h / 2};
    ASSERT_TRUE(e2.run("MetalImageRGB2YUVFilter"));
    auto qu = texture(gpu::PixelFormat::R8Unorm, w / 2, h / 2, bytes(*q.u).data(), w / 2, tag);
    auto qv = texture(gpu::PixelFormat::R8Unorm, w / 2, h / 2, bytes(*q.v).data(), w / 2, tag);
    Dispatch d2{{{0, out}, {1, q.y}, {2, qu}, {3, qv}}, {}, true, w, h};
    ASSERT_TRUE(d2.run("MetalImageYUV2RGBFilter"));
    const auto f = bytes(*out);
    EXPECT_NEAR(f[2], 40, 2);
    EXPECT_NEAR(f[1], 160, 2);
    EXPECT_NEAR(f[0], 220, 2);
}

TEST(RGBToYUVKernelsTest, OddLumaColumnsAreWrittenByTheLastBlocks)
{
    // 33 x 17 luma with 16 x 8 chroma planes, dispatched one thread per chroma sample.
    Planes p = makePlanes(33, 17, gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT601, true}, 16, 8);
    Dispatch d{{{0, p.y}, {1, p.u}, {2, p.v}, {3, p.uv}, {4, solid(33, 17, 255, 255, 255)}}, {}, true, 16, 8};
    ASSERT_TRUE(d.run("MetalImageRGB2YUVFilter"));
    for (uint8_t v : bytes(*p.y)) ASSERT_EQ(v, 255);
}

TEST(RGBToYUVKernelsTest, TrackMixLaysTheSecondPictureOverTheFirstOverTheBackground)
{
    auto blue = solid(8, 4, 0, 0, 255);
    // Premultiplied half-transparent red.
    auto red = solid(8, 4, 128, 0, 0, 128);
    const float green[4] = {0, 1, 0, 1};
    auto out = texture(gpu::PixelFormat::BGRA8Unorm, 8, 4);
    Dispatch rgb{{{0, out}, {4, blue}, {5, red}}, {{0, asBytes(green, 4)}, {1, asBytes(kMatrix.data(), kMatrix.size())}},
                 true, 8, 4};
    ASSERT_TRUE(rgb.run("MetalImageTrackMixFilter1"));
    auto b = bytes(*out);
    EXPECT_NEAR(b[2], 128, 1);
    EXPECT_NEAR(b[1], 0, 1) << "the opaque first picture hides the background";
    EXPECT_NEAR(b[0], 127, 1);
    EXPECT_EQ(b[3], 255);

    // Transparent pictures show the background (straight alpha, premultiplied for laying).
    const float halfGreen[4] = {0, 1, 0, 0.5f};
    auto clear = solid(8, 4, 0, 0, 0, 0);
    Dispatch bg{{{0, out}, {4, clear}, {5, clear}}, {{0, asBytes(halfGreen, 4)}}, true, 8, 4};
    ASSERT_TRUE(bg.run("MetalImageTrackMixFilter1"));
    b = bytes(*out);
    EXPECT_NEAR(b[1], 128, 1);
    EXPECT_NEAR(b[3], 128, 1);

    // YUV mode writes the same mix as planes (untagged: the bound matrix at full range).
    Planes p = makePlanes(8, 4, std::nullopt, 4, 2);
    Dispatch yuv{{{0, p.y}, {1, p.u}, {2, p.v}, {3, p.uv}, {4, blue}, {5, red}},
                 {{0, asBytes(green, 4)}, {1, asBytes(kMatrix.data(), kMatrix.size())}}, true, 4, 2};
    ASSERT_TRUE(yuv.run("MetalImageTrackMixFilter"));
    const float r = 128 / 255.0f, bl = 127 / 255.0f;
    EXPECT_NEAR(bytes(*p.y)[0], (0.299f * r + 0.114f * bl) * 255, 1.5);
    EXPECT_NEAR(bytes(*p.uv)[1], (0.5f * r - 0.08131f * bl) * 255 + 128, 1.5);

    // The blend kernel screens the second picture onto the first.
    Dispatch blend{{{0, out}, {4, solid(8, 4, 100, 0, 0)}, {5, solid(8, 4, 100, 0, 0)}}, {}, true, 8, 4};
    ASSERT_TRUE(blend.run("QVMetalBlendFilter"));
    b = bytes(*out);
    const float s = 100 / 255.0f;
    EXPECT_NEAR(b[2], (2 * s - s * s) * 255, 1);
}

TEST(RGBToYUVKernelsTest, TrackMixOfAResizedPictureIsTheMixOfItsResampledRows)
{
    // A random premultiplied 4 x 8-bit picture of another size laid over a full-size one: the planes equal
    // those of the same mix after resampling the picture to the output's size with the pass-through copy.
    const uint32_t w = 53, h = 21, sw = 23, sh = 13;
    uint32_t seed = 11;
    auto next = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 16); };
    auto randomPicture = [&](uint32_t pw, uint32_t ph) {
        std::vector<uint8_t> px(size_t(pw) * ph * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i + 3] = next();
            for (int c = 0; c < 3; ++c) px[i + c] = uint8_t(next() % (px[i + 3] + 1));
        }
        return texture(gpu::PixelFormat::BGRA8Unorm, pw, ph, px.data(), pw * 4);
    };
    auto lower = randomPicture(w, h), small = randomPicture(sw, sh);
    auto resized = texture(gpu::PixelFormat::BGRA8Unorm, w, h);
    ASSERT_TRUE((Dispatch{{{0, resized}, {1, small}}, {}, true, w, h}.run("MetalImageOutput")));
    const float background[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    for (const auto tag : {std::optional<gpu::YCbCrEncoding>{}, std::optional{gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, false}}}) {
        std::vector<uint8_t> planes[2][4];
        for (int k = 0; k < 2; ++k) {
            Planes p = makePlanes(w, h, tag, (w + 1) / 2, (h + 1) / 2);
            Dispatch mix{{{0, p.y}, {1, p.u}, {2, p.v}, {3, p.uv}, {4, lower}, {5, k ? resized : small}},
                         {{0, asBytes(background, 4)}, {1, asBytes(kMatrix.data(), kMatrix.size())}}, true, (w + 1) / 2,
                         (h + 1) / 2};
            ASSERT_TRUE(mix.run("MetalImageTrackMixFilter"));
            planes[k][0] = bytes(*p.y), planes[k][1] = bytes(*p.u), planes[k][2] = bytes(*p.v), planes[k][3] = bytes(*p.uv);
        }
        EXPECT_NE(planes[0][0], std::vector<uint8_t>(planes[0][0].size(), planes[0][0][0])) << "luma is written";
        for (int i = 0; i < 4; ++i) EXPECT_EQ(planes[0][i], planes[1][i]) << "plane " << i << " tagged " << tag.has_value();
    }
}

TEST(RGBToYUVKernelsTest, EightBitPlanesMatchTheFloatPath)
{
    // 8-bit planes (fixed point, whole SIMD vectors, a tail and an odd last column and line) against 16-bit
    // planes of the same pictures (floating point): within one code value, for the bound matrix and a tag.
    // Each case takes another road through the 8-bit rows: a picture encoded where it lies, a resized picture,
    // a clear background, a background under the picture, a resized picture laid over, and RGBA pictures (both
    // converted to BGRA before they are laid) over a background.
    const uint32_t w = 157, h = 9, cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint32_t seed = 5;
    auto next = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 16); };
    auto picture = [&](uint32_t pw, uint32_t ph, bool opaque, gpu::PixelFormat format = gpu::PixelFormat::BGRA8Unorm) {
        std::vector<uint8_t> px(size_t(pw) * ph * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i + 3] = opaque ? 255 : next();
            for (int c = 0; c < 3; ++c) px[i + c] = uint8_t(next() % (px[i + 3] + 1)); // premultiplied
        }
        return texture(format, pw, ph, px.data(), pw * 4);
    };
    const auto full = picture(w, h, true), clear = picture(w, h, false), small = picture(37, 5, false);
    const auto clearRgba = picture(w, h, false, gpu::PixelFormat::RGBA8Unorm);
    const auto smallRgba = picture(37, 5, false, gpu::PixelFormat::RGBA8Unorm);
    const float none[4] = {0, 0, 0, 0}, half[4] = {0.2f, 0.7f, 0.4f, 0.5f};
    struct Case {
        const char* kernel;
        std::shared_ptr<gpu::Texture> lower, upper;
        const float* background; // track mix only
    } cases[] = {
        {"MetalImageRGB2YUVFilter", full, nullptr, nullptr},
        {"MetalImageRGB2YUVFilter", small, nullptr, nullptr},
        {"MetalImageTrackMixFilter", full, nullptr, none},
        {"MetalImageTrackMixFilter", clear, nullptr, half},
        {"MetalImageTrackMixFilter", clear, small, none},
        {"MetalImageTrackMixFilter", clearRgba, smallRgba, half},
    };
    using F = gpu::PixelFormat;
    for (const Case& c : cases) {
        for (const auto tag : {std::optional<gpu::YCbCrEncoding>{}, std::optional{gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, false}}}) {
            std::vector<int> values[2][4];
            for (int wide = 0; wide < 2; ++wide) {
                const F one = wide ? F::R16Unorm : F::R8Unorm, two = wide ? F::RG16Unorm : F::RG8Unorm;
                Planes p{texture(one, w, h, nullptr, 0, tag), texture(one, cw, ch), texture(one, cw, ch), texture(two, cw, ch)};
                Dispatch d{{{0, p.y}, {1, p.u}, {2, p.v}, {3, p.uv}, {4, c.lower}}, {}, true, cw, ch};
                if (c.upper) d.textures.push_back({5, c.upper});
                if (c.background) d.buffers.push_back({0, asBytes(c.background, 4)});
                d.buffers.push_back({c.background ? 1u : 0u, asBytes(kMatrix.data(), kMatrix.size())});
                ASSERT_TRUE(d.run(c.kernel));
                const std::shared_ptr<gpu::Texture> all[4] = {p.y, p.u, p.v, p.uv};
                for (int i = 0; i < 4; ++i) {
                    const auto b = bytes(*all[i]);
                    for (size_t k = 0; k < b.size(); k += wide ? 2 : 1)
                        values[wide][i].push_back(wide ? int(std::lround((b[k] | b[k + 1] << 8) / 257.0)) : b[k]);
                }
            }
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(values[0][i].size(), values[1][i].size());
                int worst = 0;
                for (size_t k = 0; k < values[0][i].size(); ++k) worst = std::max(worst, std::abs(values[0][i][k] - values[1][i][k]));
                EXPECT_LE(worst, 1) << c.kernel << " lower " << c.lower->width() << " upper " << (c.upper != nullptr)
                                    << " background " << (c.background == half) << " plane " << i << " tagged "
                                    << tag.has_value();
            }
        }
    }
}
