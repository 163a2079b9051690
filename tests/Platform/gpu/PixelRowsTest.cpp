#include "gpu/PixelRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "SimdTargets.h"

#include "gpu/Device.h"
#include "gpu/SamplerState.h"
#include "gpu/TexelAccess.h"
#include "gpu/Texture.h"

// Every fast path of the pixel layer against the general path of TexelAccess: exact for identity and
// nearest sampling and for conversions, within one 8-bit code value (257 on 16-bit lanes) for bilinear
// sampling and blending. Sizes are odd, coordinates reach past the edges, rows are padded.
namespace {

using gpu::PixelFormat;

const PixelFormat kUnormFormats[] = {PixelFormat::R8Unorm,   PixelFormat::RG8Unorm,   PixelFormat::R16Unorm,
                                     PixelFormat::RG16Unorm, PixelFormat::RGBA8Unorm, PixelFormat::BGRA8Unorm,
                                     PixelFormat::A8Unorm};
const PixelFormat kAllFormats[] = {PixelFormat::A8Unorm,   PixelFormat::R8Unorm,    PixelFormat::R8Uint,
                                   PixelFormat::R16Unorm,  PixelFormat::RG8Unorm,   PixelFormat::RG8Uint,
                                   PixelFormat::RG16Unorm, PixelFormat::RGBA8Unorm, PixelFormat::RGBA8Uint,
                                   PixelFormat::BGRA8Unorm};

// A texture of random texels over memory whose rows are `pad` bytes longer than the texels need.
struct Picture {
    std::shared_ptr<std::vector<uint8_t>> memory;
    std::shared_ptr<gpu::Texture> texture;
};

Picture randomPicture(PixelFormat f, uint32_t w, uint32_t h, uint32_t seed, size_t pad = 13)
{
    // 16-bit texels keep their 2-byte alignment (memory that lacks it takes the general path).
    if (gpu::texelLayout(f).bytesPerChannel == 2) pad += pad & 1;
    const size_t row = w * gpu::bytesPerPixel(f) + pad;
    Picture p;
    p.memory = std::make_shared<std::vector<uint8_t>>(row * h + 1);
    std::mt19937 rng(seed);
    for (auto& b : *p.memory) b = uint8_t(rng());
    // 8-bit rows start on odd addresses and have odd lengths: no path may assume alignment.
    p.texture = gpu::Device::systemDefaultDevice()->newTextureWithBytesNoCopy(
        gpu::TextureDescriptor::texture2D(f, w, h, false), p.memory->data() + (row & 1), row, p.memory);
    return p;
}

gpu::SamplerDescriptor samplerOf(gpu::SamplerMinMagFilter filter, gpu::SamplerAddressMode mode, bool normalized)
{
    gpu::SamplerDescriptor d;
    d.minFilter = d.magFilter = filter;
    d.sAddressMode = d.tAddressMode = mode;
    d.normalizedCoordinates = normalized;
    return d;
}

// The largest difference between two rows of texels of format f, in code values.
int maxDifference(PixelFormat f, const uint8_t* a, const uint8_t* b, uint32_t count)
{
    const gpu::TexelLayout l = gpu::texelLayout(f);
    int worst = 0;
    for (size_t k = 0; k < size_t(count) * l.channels; ++k) {
        int va, vb;
        if (l.bytesPerChannel == 2) {
            uint16_t x, y;
            std::memcpy(&x, a + 2 * k, 2);
            std::memcpy(&y, b + 2 * k, 2);
            va = x, vb = y;
        } else {
            va = a[k], vb = b[k];
        }
        worst = std::max(worst, std::abs(va - vb));
    }
    return worst;
}

// The general path of TexelAccess at each point, in the sampler's own coordinates.
void generalPoints(const gpu::Texture& t, const gpu::SamplerDescriptor& d, const float* u, const float* v,
                   uint32_t count, uint8_t* out)
{
    const gpu::SamplerState s(d);
    const size_t bpp = gpu::bytesPerPixel(t.pixelFormat());
    for (uint32_t i = 0; i < count; ++i) gpu::encodeTexel(t.pixelFormat(), out + i * bpp, gpu::sample(t, s, u[i], v[i]));
}

int tolerance(PixelFormat f, bool linear)
{
    if (!linear) return 0;
    return gpu::texelLayout(f).bytesPerChannel == 2 ? 257 : 1;
}

void scaledRowsMatchTheGeneralPath()
{
    struct Size {
        uint32_t inW, inH, outW, outH;
    } sizes[] = {{7, 5, 13, 9},  {13, 9, 5, 3},     {1, 1, 3, 2},    {9, 7, 9, 7},
                 {2, 3, 31, 1},  {33, 17, 16, 16},  // and rows long enough for whole SIMD blocks and a tail:
                 {203, 9, 517, 13}, {301, 11, 97, 5}, {128, 6, 192, 9},
                 {61, 9, 122, 18}, {40, 3, 80, 6}}; // doubled: 4:2:0 chroma at the luma's centres
    for (const PixelFormat f : kUnormFormats) {
        for (const auto filter : {gpu::SamplerMinMagFilter::Nearest, gpu::SamplerMinMagFilter::Linear}) {
            for (const auto mode : {gpu::SamplerAddressMode::ClampToEdge, gpu::SamplerAddressMode::ClampToZero}) {
                for (const Size& s : sizes) {
                    const Picture pic = randomPicture(f, s.inW, s.inH, s.inW * 31 + s.outH);
                    const gpu::SamplerDescriptor d = samplerOf(filter, mode, true);
                    const size_t bpp = gpu::bytesPerPixel(f);
                    // Two column runs, as two tiles of one dispatch would ask for (sharing the taps of
                    // the whole width), and one that runs past the output's last column (a grid larger than
                    // its texture).
                    const uint32_t split = s.outW / 2, last = s.outW > 2 ? s.outW - 2 : 0;
                    for (const auto& [x0, n] :
                         {std::pair{0u, split}, std::pair{split, s.outW - split}, std::pair{last, 5u}}) {
                        if (n == 0) continue;
                        gpu::RowSampler rows(*pic.texture, d);
                        rows.setColumnsForScale(x0, n, s.outW);
                        std::vector<uint8_t> fast(n * bpp), general(n * bpp);
                        std::vector<float> u(n), v(n);
                        for (uint32_t y = 0; y < s.outH; ++y) {
                            rows.sampleRowForScale(y, s.outH, fast.data());
                            for (uint32_t i = 0; i < n; ++i) {
                                u[i] = (x0 + i + 0.5f) / float(s.outW);
                                v[i] = (y + 0.5f) / float(s.outH);
                            }
                            generalPoints(*pic.texture, d, u.data(), v.data(), n, general.data());
                            const bool linear = filter == gpu::SamplerMinMagFilter::Linear;
                            if (gpu::texelLayout(f).bytesPerChannel == 1) {
                                // The finer form rounds to the same texels within the same tolerance (one code
                                // value, 16 fine steps, beside the half code value the general path rounds off).
                                std::vector<uint16_t> fine(n * bpp);
                                rows.sampleRow((y + 0.5) * s.inH / s.outH, fast.data());
                                rows.sampleRowFine((y + 0.5) * s.inH / s.outH, fine.data());
                                for (size_t k = 0; k < fine.size(); ++k)
                                    ASSERT_LE(std::abs(int(fine[k]) - 16 * int(general[k])), linear ? 16 + 8 : 0)
                                        << "fine, format " << uint32_t(f) << " row " << y;
                            }
                            ASSERT_LE(maxDifference(f, fast.data(), general.data(), n), tolerance(f, linear))
                                << "format " << uint32_t(f) << " linear " << linear << " zero "
                                << (mode == gpu::SamplerAddressMode::ClampToZero) << " " << s.inW << "x" << s.inH
                                << " -> " << s.outW << "x" << s.outH << " row " << y << " from column " << x0;
                        }
                    }
                }
            }
        }
    }
}

} // namespace

TEST(PixelRowsTest, ScaledRowsMatchTheGeneralPath)
{
    QVTest::onEverySimdTarget(scaledRowsMatchTheGeneralPath);
}

TEST(PixelRowsTest, IdentityRowsAreTheSourceTexels)
{
    for (const PixelFormat f : kAllFormats) {
        const Picture pic = randomPicture(f, 11, 3, uint32_t(f));
        gpu::RowSampler rows(*pic.texture, samplerOf(gpu::SamplerMinMagFilter::Linear,
                                                     gpu::SamplerAddressMode::ClampToEdge, true));
        rows.setColumns(3.5, 1.0, 7); // texel centres 3 .. 9
        EXPECT_TRUE(rows.identityColumns()) << uint32_t(f);
        const size_t bpp = gpu::bytesPerPixel(f);
        std::vector<uint8_t> out(7 * bpp);
        rows.sampleRow(1.5, out.data());
        const uint8_t* src = pic.texture->rowPointer(1) + 3 * bpp;
        for (size_t k = 0; k < 7; ++k) {
            // Integer formats take the general path; its texels are the source texels too.
            std::vector<uint8_t> expected(bpp);
            gpu::encodeTexel(f, expected.data(), gpu::decodeTexel(f, src + k * bpp));
            EXPECT_EQ(std::memcmp(out.data() + k * bpp, expected.data(), bpp), 0) << uint32_t(f) << " texel " << k;
        }
    }
}

namespace {

void affineRowsMatchTheGeneralPath()
{
    // Rotated, scaled and sheared rows, starting outside the picture, crossing it and leaving it again.
    struct Mapping {
        double x0, y0, dx, dy;
        uint32_t count;
    } mappings[] = {
        {-3.2, 2.7, std::cos(0.5) * 0.8, std::sin(0.5) * 0.8, 40},
        {20.0, -1.0, -0.61, 0.37, 45},
        {0.5, 0.5, 1.0, 0.0, 19},   // identity along a row
        {4.25, 6.75, 0.0, -0.3, 30}, // a column
        {1.0, 1.0, 1e-9, 1e-9, 5},   // almost still
        // Long rows (whole SIMD vectors and a tail): turned by 30 degrees, turned back and shrunk, steep.
        // Steps are irrational, so that no texel centre is met exactly (where float and fixed point may
        // round a nearest tap either way).
        {-5.3, 40.2, std::cos(0.52), std::sin(0.52), 300},
        {150.7, 3.1, -std::sqrt(0.87), std::sqrt(0.17), 251},
        {2.2, 80.6, std::sqrt(0.2), -std::sqrt(0.04) * 0.9, 333},
        {60.5, 0.2, std::sqrt(0.0005), std::sqrt(0.94), 97},
    };
    for (const PixelFormat f : kUnormFormats) {
        const Picture pic = randomPicture(f, 157, 91, uint32_t(f) * 7);
        const size_t bpp = gpu::bytesPerPixel(f);
        for (const auto filter : {gpu::SamplerMinMagFilter::Nearest, gpu::SamplerMinMagFilter::Linear}) {
            for (const auto mode : {gpu::SamplerAddressMode::ClampToEdge, gpu::SamplerAddressMode::ClampToZero}) {
                const gpu::SamplerDescriptor d = samplerOf(filter, mode, false);
                gpu::RowSampler rows(*pic.texture, d);
                for (const Mapping& m : mappings) {
                    std::vector<uint8_t> fast(m.count * bpp), general(m.count * bpp);
                    std::vector<float> u(m.count), v(m.count);
                    for (uint32_t i = 0; i < m.count; ++i) u[i] = float(m.x0 + i * m.dx), v[i] = float(m.y0 + i * m.dy);
                    rows.sampleAffineRow(m.x0, m.y0, m.dx, m.dy, m.count, fast.data());
                    generalPoints(*pic.texture, d, u.data(), v.data(), m.count, general.data());
                    const bool linear = filter == gpu::SamplerMinMagFilter::Linear;
                    EXPECT_LE(maxDifference(f, fast.data(), general.data(), m.count), tolerance(f, linear))
                        << "format " << uint32_t(f) << " linear " << linear << " mapping from " << m.x0 << "," << m.y0;
                }
            }
        }
    }
}

} // namespace

TEST(PixelRowsTest, AffineRowsMatchTheGeneralPath)
{
    QVTest::onEverySimdTarget(affineRowsMatchTheGeneralPath);
}

namespace {

void pointsMatchTheGeneralPath()
{
    // Points at random inside and around the picture, texel centres and edges exactly, far outside and NaN
    // (infinities are left out: the general path's weights turn NaN there); lengths of whole stages, vectors
    // and tails.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const uint32_t sizes[][2] = {{157, 91}, {2, 2}, {3, 7}, {64, 1}, {1, 5}};
    for (const PixelFormat f : kUnormFormats) {
        for (const auto& [w, h] : sizes) {
            const Picture pic = randomPicture(f, w, h, w * 7 + h + uint32_t(f));
            for (const bool normalized : {true, false}) {
                for (const auto mode : {gpu::SamplerAddressMode::ClampToEdge, gpu::SamplerAddressMode::ClampToZero}) {
                    const gpu::SamplerDescriptor d = samplerOf(gpu::SamplerMinMagFilter::Linear, mode, normalized);
                    const float sx = normalized ? 1.0f / float(w) : 1.0f, sy = normalized ? 1.0f / float(h) : 1.0f;
                    std::mt19937 rng(w + h);
                    std::uniform_real_distribution<float> around(-2.5f, 2.5f);
                    for (const uint32_t count : {1u, 15u, 16u, 17u, 64u, 200u}) {
                        std::vector<float> u(count), v(count);
                        for (uint32_t i = 0; i < count; ++i) {
                            u[i] = (float(w) * (0.5f + 0.6f * around(rng) / 2.5f)) * sx;
                            v[i] = (float(h) * (0.5f + 0.6f * around(rng) / 2.5f)) * sy;
                        }
                        const float special[][2] = {{0.5f, 0.5f}, {0, 0}, {float(w), float(h)}, {float(w) - 0.5f, 0.5f},
                                                    {-1.5f, float(h) + 1.25f}, {1e9f, -1e9f}, {kNaN, 3.0f},
                                                    {1e30f, -1e30f}, {float(w) + 0.75f, -0.75f}};
                        for (uint32_t i = 0; i < std::size(special) && i < count; ++i)
                            u[i] = special[i][0] * sx, v[i] = special[i][1] * sy;
                        const size_t bpp = gpu::bytesPerPixel(f);
                        std::vector<uint8_t> fast(count * bpp), general(count * bpp);
                        gpu::RowSampler(*pic.texture, d).samplePoints(u.data(), v.data(), count, fast.data());
                        generalPoints(*pic.texture, d, u.data(), v.data(), count, general.data());
                        ASSERT_LE(maxDifference(f, fast.data(), general.data(), count), tolerance(f, true))
                            << "format " << uint32_t(f) << " " << w << "x" << h << " normalised " << normalized
                            << " zero " << (mode == gpu::SamplerAddressMode::ClampToZero) << " count " << count;
                    }
                }
            }
        }
    }
}

} // namespace

TEST(PixelRowsTest, PointsMatchTheGeneralPath)
{
    QVTest::onEverySimdTarget(pointsMatchTheGeneralPath);
}

TEST(PixelRowsTest, ConversionsAndFloatRowsAreExact)
{
    for (const PixelFormat from : kAllFormats) {
        const Picture pic = randomPicture(from, 37, 1, uint32_t(from) + 5);
        const uint8_t* src = pic.texture->rowPointer(0);
        const size_t inB = gpu::bytesPerPixel(from);
        std::vector<gpu::Float4> floats(37);
        gpu::loadRowFunction(from)(src, floats.data(), 37);
        for (uint32_t i = 0; i < 37; ++i) {
            const gpu::Float4 e = gpu::decodeTexel(from, src + i * inB);
            ASSERT_EQ(std::memcmp(&floats[i], &e, sizeof(e)), 0) << "load " << uint32_t(from);
        }
        for (const PixelFormat to : kAllFormats) {
            const size_t outB = gpu::bytesPerPixel(to);
            std::vector<uint8_t> converted(37 * outB), stored(37 * outB), expected(37 * outB);
            gpu::convertRowFunction(from, to)(src, converted.data(), 37);
            gpu::storeRowFunction(to)(floats.data(), stored.data(), 37);
            for (uint32_t i = 0; i < 37; ++i)
                gpu::encodeTexel(to, expected.data() + i * outB, gpu::decodeTexel(from, src + i * inB));
            EXPECT_EQ(converted, expected) << uint32_t(from) << " -> " << uint32_t(to);
            EXPECT_EQ(stored, expected) << "store " << uint32_t(to);
        }
    }
}

TEST(PixelRowsTest, FloatStoresRoundAndClampLikeTheTexelRules)
{
    // Values a kernel may compute: out of range, infinite, NaN, exactly halfway between two codes (rounded to
    // even), and just either side of a half; rows of odd lengths, so that vectors and tails both store.
    std::vector<float> values = {-1.0f, -0.0f, 0.0f, 1.0f, 1.0001f, 7.0f, INFINITY, -INFINITY, NAN, -NAN,
                                 1e-30f, 0.99999994f, 254.5f / 255.0f, 0.5f / 255.0f, 1.5f / 255.0f};
    for (int code = 0; code < 255; ++code)
        for (const float offset : {0.5f, 0.49999f, 0.50001f}) values.push_back((float(code) + offset) / 255.0f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> spread(-0.25f, 1.25f);
    while (values.size() % 4 != 0 || values.size() < 1200) values.push_back(spread(rng));
    for (const PixelFormat f : kUnormFormats) {
        const size_t bpp = gpu::bytesPerPixel(f);
        for (const uint32_t count : {uint32_t(values.size() / 4), 1u, 3u, 5u, 17u, 299u}) {
            std::vector<gpu::Float4> in(count);
            for (uint32_t i = 0; i < count; ++i) {
                const float* v = values.data() + 4 * size_t(i);
                in[i] = {v[0], v[1], v[2], v[3]};
            }
            std::vector<uint8_t> stored(count * bpp + 1, 0xA5), expected(count * bpp + 1, 0xA5);
            gpu::storeRowFunction(f)(in.data(), stored.data(), count);
            for (uint32_t i = 0; i < count; ++i) gpu::encodeTexel(f, expected.data() + i * bpp, in[i]);
            ASSERT_EQ(stored, expected) << "format " << uint32_t(f) << " count " << count; // the guard byte too
        }
    }
}

void blendRowsMatchTheFloatBlend()
{
    using BF = gpu::BlendFactor;
    using BO = gpu::BlendOperation;
    struct Case {
        BF srgb, drgb, sa, da;
        BO rgbOp, alphaOp;
    } cases[] = {
        {BF::One, BF::OneMinusSourceAlpha, BF::One, BF::OneMinusSourceAlpha, BO::Add, BO::Add},
        {BF::SourceAlpha, BF::OneMinusSourceAlpha, BF::SourceAlpha, BF::OneMinusSourceAlpha, BO::Add, BO::Add},
        {BF::SourceAlpha, BF::OneMinusSourceAlpha, BF::One, BF::OneMinusSourceAlpha, BO::Add, BO::Add},
        {BF::One, BF::One, BF::One, BF::One, BO::Add, BO::Add},
        {BF::DestinationColor, BF::Zero, BF::DestinationAlpha, BF::Zero, BO::Add, BO::Add},
        {BF::OneMinusDestinationAlpha, BF::SourceColor, BF::Zero, BF::One, BO::Add, BO::Add}, // Float4 path
        {BF::One, BF::One, BF::One, BF::One, BO::ReverseSubtract, BO::Max},
    };
    for (const PixelFormat f : {PixelFormat::BGRA8Unorm, PixelFormat::RGBA8Unorm, PixelFormat::RG16Unorm, PixelFormat::R8Unorm}) {
        const Picture src = randomPicture(f, 67, 1, 3), dst = randomPicture(f, 67, 1, 4);
        for (const Case& c : cases) {
            gpu::BlendState st;
            st.blendingEnabled = true;
            st.sourceRGBBlendFactor = c.srgb, st.destinationRGBBlendFactor = c.drgb;
            st.sourceAlphaBlendFactor = c.sa, st.destinationAlphaBlendFactor = c.da;
            st.rgbBlendOperation = c.rgbOp, st.alphaBlendOperation = c.alphaOp;
            const gpu::BlendRowFn fn = gpu::blendRowFunction(st, f);
            ASSERT_TRUE(fn);
            const size_t bpp = gpu::bytesPerPixel(f);
            std::vector<uint8_t> out(dst.texture->rowPointer(0), dst.texture->rowPointer(0) + 67 * bpp), expected(67 * bpp);
            fn(st, src.texture->rowPointer(0), out.data(), 67);
            for (uint32_t i = 0; i < 67; ++i)
                gpu::encodeTexel(f, expected.data() + i * bpp,
                                 gpu::blendColor(st, gpu::decodeTexel(f, src.texture->rowPointer(0) + i * bpp),
                                                 gpu::decodeTexel(f, dst.texture->rowPointer(0) + i * bpp)));
            EXPECT_LE(maxDifference(f, out.data(), expected.data(), 67), 1)
                << "format " << uint32_t(f) << " factors " << uint32_t(c.srgb) << "/" << uint32_t(c.drgb);
        }
    }
}

TEST(PixelRowsTest, BlendRowsMatchTheFloatBlend)
{
    QVTest::onEverySimdTarget(blendRowsMatchTheFloatBlend);
    gpu::BlendState replace;
    replace.blendingEnabled = true; // one / zero
    EXPECT_EQ(gpu::blendRowFunction(replace, PixelFormat::BGRA8Unorm), nullptr);
}
