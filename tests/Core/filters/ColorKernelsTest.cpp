// The colour-adjustment kernels and the preset looks against per-pixel definitions of their formulas, over a
// random premultiplied picture of odd size (transparent, partly and fully opaque texels) and parameters up
// to and past the ends of their ranges, on every SIMD target the CPU runs: every channel within one code
// value and nearly all exact, alpha unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "SimdTargets.h"

#include "FilterKernelTestSupport.h"
#include "filters/QVColorMatrix.h"

namespace {

// Checks picture kernels against reference arithmetic in double precision, one texel at a time.
// Builders turn a parameter set into a Case, which pairs the bytes bound to a kernel with a
// function giving the expected straight colour, and cases() gathers them. The first test divides
// the alpha out of each input texel, applies the reference, mixes it in by the intensity and
// multiplies the alpha back before comparing. A reference may return values outside 0..1; code()
// clamps them at the end. The second test has no reference formula and holds one combined kernel
// against two kernels run in sequence.
constexpr uint32_t kW = 67, kH = 37;

struct Rgb {
    double r, g, b;
};

double lum(const Rgb& c)
{
    // The weights sum to 1, so a grey keeps its own value as its luma.
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

// Straight colour to a premultiplied code, clamped and rounded half up.
uint8_t code(double v, int alpha)
{
    // Clamping before the multiplication keeps the result at or below alpha, as premultiplied
    // colour requires. For v = 0.5 and alpha 255 the sum is 127.5 + 0.5, which gives 128.
    return uint8_t(std::floor(std::clamp(v, 0.0, 1.0) * alpha + 0.5));
}

double clampParam(float v, double lo, double hi, double neutral)
{
    // NaN has to be caught first: its comparisons are false, so std::clamp would hand it back
    // unchanged.
    return std::isnan(v) ? neutral : std::clamp(double(v), lo, hi);
}

std::vector<uint8_t> randomPicture()
{
    // The fixed seed, with plain remainders instead of a library distribution, gives the same
    // picture on each run, so a reported texel can be found again.
    std::mt19937 rng(20261216);
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        const int pick = int(rng() % 8);
        // One pick in eight is transparent, three are opaque, and the other four draw an alpha
        // from 1 to 254.
        const int a = pick == 0 ? 0 : pick < 4 ? 255 : int(1 + rng() % 254);
        // A colour byte is drawn from 0..alpha, which keeps the texel valid as premultiplied
        // colour; alpha 0 forces black.
        for (int c = 0; c < 3; ++c) px[i + c] = uint8_t(a ? rng() % (a + 1) : 0);
        px[i + 3] = uint8_t(a);
    }
    // A few extremes: black, white, and the darkest lit texels.
    const uint8_t fixed[][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {1, 0, 0, 255}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    // These replace the first five texels of the top row, and they too keep colour at or below
    // alpha.
    for (size_t k = 0; k < std::size(fixed); ++k) std::memcpy(&px[k * 4], fixed[k], 4);
    return px;
}

std::vector<uint8_t> floats(std::initializer_list<float> v)
{
    // Four bytes per value in the machine's own float representation, ready to bind as a parameter
    // buffer.
    std::vector<uint8_t> b(v.size() * 4);
    std::memcpy(b.data(), std::data(v), b.size());
    return b;
}

// The matrix in the kernels' column layout at `offset` of a record of `size` bytes.
std::vector<uint8_t> withMatrix(std::vector<uint8_t> record, size_t offset, const QVColorMatrix& m)
{
    // Makes room for sixteen floats at `offset` without ever shortening the record, and zero-fills
    // any gap. Two floats with the matrix at 16 give 80 bytes, of which bytes 8 to 15 are zero.
    record.resize(std::max(record.size(), offset + 64));
    m.writeColumns(record.data() + offset);
    return record;
}

Rgb applyMatrix(const QVColorMatrix& cm, const Rgb& c)
{
    const auto& m = cm.m;
    // The colour is a row vector: the first index of m is the input channel, the second the output
    // channel, and row 3 holds the constant offsets. The fourth column plays no part.
    return {c.r * m[0][0] + c.g * m[1][0] + c.b * m[2][0] + m[3][0],
            c.r * m[0][1] + c.g * m[1][1] + c.b * m[2][1] + m[3][1],
            c.r * m[0][2] + c.g * m[1][2] + c.b * m[2][2] + m[3][2]};
}

double smoothstep(double e0, double e1, double x)
{
    // Needs e0 and e1 to differ. The curve is flat outside the two edges; between 0 and 0.6, x =
    // 0.3 gives t = 0.5 and a result of 0.5.
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// One kernel run and its expected result. The defaults of the last two fields describe a kernel
// that changes the whole picture at full strength, so such cases can leave them out.
struct Case {
    std::string name;
    const char* kernel;
    // Binding index and raw bytes of each parameter buffer.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> buffers;
    std::function<Rgb(Rgb)> reference; // straight colour in, straight colour out (before clamping)
    // Presets: the look shows at (x, y) mixed in by `intensity`; elsewhere the input stays.
    std::function<bool(uint32_t, uint32_t)> shows = [](uint32_t, uint32_t) { return true; };
    double intensity = 1;
};

Case adjust(const std::string& name, const QVColorMatrix& m, float brightness, float contrast)
{
    // The reference uses clamped amounts while the kernel's record receives the raw ones, so the
    // case passes only if the kernel limits them itself. Brightness 9 and contrast -7 become b = 1
    // and k = 0, which turns each channel into 0.5.
    const double b = clampParam(brightness, -1, 1, 0), k = 1 + clampParam(contrast, -1, 3, 0);
    return {name, "MetalImageAdjustFilter", {{0, withMatrix(floats({brightness, contrast, 0, 0}), 16, m)}},
            [m, b, k](Rgb c) {
                c = applyMatrix(m, c);
                // Brightness is added before contrast scales the distance from 0.5, so contrast
                // amplifies the brightness step too. With b = 0.08 and k = 1.16, a value of 0.6
                // becomes 0.18 * 1.16 + 0.5 = 0.7088.
                for (double* v : {&c.r, &c.g, &c.b}) *v = (*v + b - 0.5) * k + 0.5;
                return c;
            }};
}

Case whiteBalance(float temperature, float tint)
{
    const double t = clampParam(temperature, -1, 1, 0), n = clampParam(tint, -1, 1, 0);
    return {"white balance " + std::to_string(temperature) + " " + std::to_string(tint),
            "MetalImageWhiteBalanceFilter",
            {{0, floats({temperature})}, {1, floats({tint})}},
            [t, n](Rgb c) {
                // Over the clamped range the three gains stay positive. Temperature 1 with tint 1
                // gives 1.75, 0.6 and 0.75.
                const Rgb g{c.r * (1 + 0.5 * t + 0.25 * n), c.g * (1 + 0.1 * t - 0.5 * n), c.b * (1 - 0.5 * t + 0.25 * n)};
                // Rescaling by this ratio restores the luma the colour had before the gains. Near
                // black the divisor vanishes, so the colour is left unscaled there.
                const double k = lum(g) > 1e-6 ? lum(c) / lum(g) : 1.0;
                return Rgb{g.r * k, g.g * k, g.b * k};
            }};
}

Case highLightShadow(float shadows, float highlights)
{
    // The neutral amounts differ: 0 leaves shadows alone, whereas highlights are untouched at 1.
    const double s = clampParam(shadows, -1, 1, 0), h = clampParam(highlights, 0, 2, 1);
    return {"highlights/shadows " + std::to_string(shadows) + " " + std::to_string(highlights),
            "QVMetalImageHighLightShadowFilter",
            {{0, floats({shadows})}, {1, floats({highlights})}},
            [s, h](Rgb c) {
                const double l = std::clamp(lum(c), 0.0, 1.0);
                // The shadow weight falls from 1 at black to 0 at luma 0.6, and the highlight
                // weight rises from 0 at 0.4 to 1 at white, so both act between 0.4 and 0.6.
                const double ws = 1 - smoothstep(0, 0.6, l), wh = smoothstep(0.4, 1, l);
                // The factors (1 - l) and l shrink each change towards its end of the range. For l
                // = 0.3 and s = 0.3 the shadow weight is 0.5 and the target 0.3 + 0.0525 = 0.3525.
                const double target = std::clamp(l + s * ws * 0.5 * (1 - l) + (h - 1) * wh * 0.5 * l, 0.0, 1.0);
                // Scaling the channels together keeps their ratios. Close to black that division
                // is unusable, so the target is added as grey instead; pure black with s = 1
                // becomes 0.5.
                if (l > 1e-4) return Rgb{c.r * target / l, c.g * target / l, c.b * target / l};
                return Rgb{c.r + target, c.g + target, c.b + target};
            }};
}

Rgb gained(Rgb c, double r, double g, double b)
{
    return {c.r * r, c.g * g, c.b * b};
}

Rgb faded(Rgb c, double floor, double keep)
{
    // Black lands on `floor` and white on `floor + keep`: 0.03 and 1 for water, 0.06 and 0.96 for
    // vintage.
    return {floor + c.r * keep, floor + c.g * keep, floor + c.b * keep};
}

Rgb graded(const QVColorMatrix& m, double brightness, double contrast, Rgb c)
{
    c = applyMatrix(m, c);
    // Here contrast is the amount, not the factor: 0.3 multiplies by 1.3. Unlike adjust(), nothing
    // is clamped, so callers pass amounts already in range.
    for (double* v : {&c.r, &c.g, &c.b}) *v = (*v + brightness - 0.5) * (1 + contrast) + 0.5;
    return c;
}

// The preset looks on the matrix record (brightness 0.1, contrast 0.3, `m`), a preview rectangle and an
// intensity of 0.7.
std::vector<Case> presets(const QVColorMatrix& m)
{
    const float rect[4] = {0.2f, 0.3f, 0.5f, 0.45f};
    // A texel belongs to the rectangle when its centre does, with the left and top edges inclusive
    // and the others exclusive. Across, the bounds are 13.4 and 46.9, so columns 13 to 46 show the
    // look; down, 11.1 and 27.75 give rows 11 to 27.
    const auto inRect = [rect](uint32_t x, uint32_t y) {
        const double x0 = double(rect[0]) * kW, y0 = double(rect[1]) * kH;
        const double cx = x + 0.5, cy = y + 0.5;
        return cx >= x0 && cx < x0 + double(rect[2]) * kW && cy >= y0 && cy < y0 + double(rect[3]) * kH;
    };
    const auto record = withMatrix(floats({0.1f, 0.3f, 0, 0}), 16, m);
    // The looks share these bindings: record at 0, rectangle at 1, intensity at 7.
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> buffers = {
        {0, record}, {1, floats({rect[0], rect[1], rect[2], rect[3]})}, {7, floats({0.7f})}};
    const auto g = [m](Rgb c) { return graded(m, 0.1, 0.3, c); };
    // Each reference fixes which parts of the shared record a look may use. Water ignores matrix,
    // brightness and contrast; black and white takes the luma of the input and then applies
    // brightness and contrast, but not `m`.
    std::vector<Case> list = {
        {"water", "MetalImageCustomFilter01", buffers, [](Rgb c) { return faded(gained(c, 0.86, 1, 1.1), 0.03, 0.97); }},
        {"classic", "MetalImageCustomFilter02", buffers, g},
        {"black and white", "MetalImageCustomFilter03", buffers,
         [](Rgb c) { return graded({}, 0.1, 0.3, Rgb{lum(c), lum(c), lum(c)}); }},
        {"vintage", "MetalImageCustomFilter04", buffers,
         [g](Rgb c) {
             c = g(c);
             const double l = lum(c), k = 0.35;
             // Moves 35 percent of the way from the graded colour to a tinted copy of its own
             // luma. A graded white ends with red at 1.0245 and blue at 0.8005 before fading.
             c = {c.r + (l * 1.07 - c.r) * k, c.g + (l * 0.74 - c.g) * k, c.b + (l * 0.43 - c.b) * k};
             return faded(c, 0.06, 0.9);
         }},
        {"forest", "MetalImageCustomFilter05", buffers, [g](Rgb c) { return gained(g(c), 0.93, 1.06, 0.9); }},
        {"gold", "MetalImageCustomFilter07", buffers, [g](Rgb c) { return gained(g(c), 1, 0.9, 0.68); }},
        {"sky", "MetalImageCustomFilter08", buffers, [g](Rgb c) { return gained(g(c), 0.95, 1, 1.08); }},
        // Grass takes the matrix at 0 and no preview rectangle.
        {"grass", "MetalImageCustomFilter10", {{0, withMatrix({}, 0, m)}, buffers[1], buffers[2]},
         [m](Rgb c) { return gained(applyMatrix(m, c), 0.96, 1.05, 0.92); }},
    };
    for (Case& c : list) {
        c.intensity = 0.7;
        // Grass keeps the default that shows everywhere, although the rectangle buffer is bound
        // for it as well.
        if (std::string(c.kernel) != "MetalImageCustomFilter10") c.shows = inRect;
    }
    return list;
}

std::vector<Case> cases()
{
    // Inside this function the name hides the graded() function above.
    const QVColorMatrix graded = QVColorMatrix::rotateHue(40) * QVColorMatrix::saturate(1.6f);
    QVColorMatrix wild;
    // Weights above 1 and below 0 push results out of range on both sides, which exercises the
    // kernels' clamping: white gives a red of 1.7, pure green a blue of -1.4.
    const float w[4][4] = {{2.5f, -1, 0.4f, 0}, {-0.7f, 1.8f, -2, 0}, {0.3f, 0.9f, 3, 0}, {-0.4f, 0.25f, 0.6f, 1}};
    std::memcpy(wild.m, w, sizeof w);
    std::vector<Case> list = {
        adjust("adjust identity", {}, 0, 0),
        adjust("adjust graded", graded, 0.08f, 0.16f),
        adjust("adjust wild matrix", wild, -0.3f, 0.7f),
        adjust("adjust brightest, most contrast", graded, 1, 3),
        adjust("adjust darkest, least contrast", QVColorMatrix::saturate(0), -1, -1),
        adjust("adjust out of range", graded, 9, -7),
        adjust("adjust NaN amounts", graded, NAN, NAN),
        {"hsb wild", "MetalImageHSBFilter", {{0, withMatrix({}, 0, wild)}}, [wild](Rgb c) { return applyMatrix(wild, c); }},
        {"brightness", "MetalImageBrightnessFilter", {{0, floats({-0.35f})}},
         [](Rgb c) { return Rgb{c.r - 0.35, c.g - 0.35, c.b - 0.35}; }},
        {"contrast", "MetalImageContrastFilter", {{0, floats({2.5f})}},
         [](Rgb c) { return Rgb{(c.r - 0.5) * 2.5 + 0.5, (c.g - 0.5) * 2.5 + 0.5, (c.b - 0.5) * 2.5 + 0.5}; }},
    };
    // The pair 5, -5 must match 1, -1 after clamping. In the last pair the NaN temperature turns
    // neutral while the tint still applies.
    for (auto [t, n] : std::initializer_list<std::pair<float, float>>{
             {0, 0}, {-0.33f, 0}, {0.2f, -0.4f}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {5, -5}, {NAN, 0.3f}})
        list.push_back(whiteBalance(t, n));
    // The pair 4, -3 clamps to 1, 0, and two NaN amounts fall back to 0, 1, which leaves the
    // picture as it was.
    for (auto [s, h] : std::initializer_list<std::pair<float, float>>{
             {0, 1}, {0.3f, 0.8f}, {-0.5f, 1.4f}, {1, 0}, {1, 2}, {-1, 0}, {-1, 2}, {4, -3}, {NAN, NAN}})
        list.push_back(highLightShadow(s, h));
    for (Case& c : presets(graded)) list.push_back(std::move(c));
    return list;
}

} // namespace

TEST(ColorKernelsTest, EveryKernelMatchesItsPerPixelFormulaWithinOneCodeValue)
{
    const auto in = randomPicture();
    QVTest::onEverySimdTarget([&] {
        for (const Case& c : cases()) {
            SCOPED_TRACE(c.name);
            const auto out = filterkerneltest::run(c.kernel, in, kW, kH, c.buffers);
            // The loop below indexes `out` by the input's size. A failed assertion returns from
            // the lambda, skipping the remaining cases of this SIMD target.
            ASSERT_EQ(out.size(), in.size());
            int worst = 0;
            size_t worstAt = 0, off = 0;
            for (size_t i = 0; i < in.size(); i += 4) {
                const int a = in[i + 3];
                ASSERT_EQ(out[i + 3], a) << "alpha of texel " << i / 4;
                // Transparent texels take 0 in place of a division by zero. The bytes lie in the
                // order blue, green, red, alpha, hence the reversed indices on the next line.
                const double inv = a ? 1.0 / a : 0.0;
                const Rgb v{in[i + 2] * inv, in[i + 1] * inv, in[i] * inv};
                Rgb want = v;
                if (c.shows(uint32_t(i / 4 % kW), uint32_t(i / 4 / kW))) {
                    const Rgb look = c.reference(v);
                    const double t = c.intensity;
                    // The mix uses the unclamped look. From 0.5 towards a look of 1.4 at 0.7 gives
                    // 1.13, which is clamped to 1; clamping the look first would give 0.85.
                    want = {v.r + (look.r - v.r) * t, v.g + (look.g - v.g) * t, v.b + (look.b - v.b) * t};
                }
                const std::array<uint8_t, 3> expect = {code(want.b, a), code(want.g, a), code(want.r, a)};
                for (int ch = 0; ch < 3; ++ch) {
                    const int d = std::abs(int(out[i + ch]) - int(expect[ch]));
                    off += d != 0;
                    if (d > worst) worst = d, worstAt = i / 4;
                }
            }
            EXPECT_LE(worst, 1) << "at texel " << worstAt % kW << "," << worstAt / kW;
            // Float rounding moves only values within a hair of a half code (ties, where the exact result
            // is one) by one: a rounding or tail fault moves far more.
            EXPECT_LE(off, in.size() / 4 * 3 / 20) << off << " channels one code away";
        }
    });
}

// The converter's pass with the adjustment folded into its rows gives the texels of the conversion followed by
// the adjustment's own pass: exactly on the float road, within one code value (nearly all exact) on the 8-bit
// road, which maps in the conversion's fixed point. Random 4:2:0 planes (8-bit on the fixed-point road, 16-bit on the float
// one; three planes and interleaved chroma; odd width for the SIMD tails), into BGRA and RGBA pictures.
TEST(ColorKernelsTest, ConversionWithTheAdjustmentFoldedInMatchesTheTwoPasses)
{
    // The chroma size is half the picture, rounded up, so the last odd column and row still have a
    // sample.
    constexpr uint32_t w = 37, h = 23, cw = 19, ch = 12;
    std::mt19937 rng(101);
    std::vector<uint8_t> y8(w * h), u8(cw * ch), v8(cw * ch), uv8;
    for (auto& b : y8) b = uint8_t(rng());
    // The interleaved plane repeats the samples of the separate ones, so both layouts describe the
    // same picture.
    for (size_t i = 0; i < u8.size(); ++i) u8[i] = uint8_t(rng()), v8[i] = uint8_t(rng()), uv8.push_back(u8[i]), uv8.push_back(v8[i]);
    const auto widen = [](const std::vector<uint8_t>& p) {
        std::vector<uint16_t> out(p.size());
        // Multiplying by 256 puts the byte in the high half of the sample; the largest result,
        // 65280, still fits.
        for (size_t i = 0; i < p.size(); ++i) out[i] = uint16_t(p[i] * 256);
        return out;
    };
    const auto y16 = widen(y8), u16 = widen(u8), v16 = widen(v8), uv16 = widen(uv8);
    QVColorMatrix m;
    color_matrix_identity(m);
    color_matrix_saturate(m, 1.7f);
    color_matrix_rotate_hue(m, 25.0f);
    const auto record = withMatrix(floats({0.06f, 0.3f}), 16, m);
    const gpu::YCbCrEncoding tag{gpu::YCbCrMatrix::BT709, false};
    using F = gpu::PixelFormat;
    QVTest::onEverySimdTarget([&] {
        for (const bool wide : {false, true})
            for (const bool bi : {false, true})
                for (const F format : {F::BGRA8Unorm, F::RGBA8Unorm}) {
                    SCOPED_TRACE(testing::Message() << "16-bit " << wide << " interleaved " << bi << " RGBA " << (format == F::RGBA8Unorm));
                    // Builds fresh textures for each call. The record is bound at 1 for the plain
                    // converter too, so both kernels run from the same setup.
                    const auto convert = [&](const char* kernel, F outFormat) {
                        auto out = kerneltest::texture(outFormat, w, h);
                        kerneltest::Dispatch d;
                        const F one = wide ? F::R16Unorm : F::R8Unorm, two = wide ? F::RG16Unorm : F::RG8Unorm;
                        const size_t sb = wide ? 2 : 1;
                        d.textures = {{0, out}, {1, kerneltest::texture(one, w, h, wide ? (const void*)y16.data() : y8.data(), w * sb, tag)}};
                        if (bi) {
                            d.textures.push_back({2, kerneltest::texture(two, cw, ch, wide ? (const void*)uv16.data() : uv8.data(), cw * 2 * sb, tag)});
                        } else {
                            d.textures.push_back({2, kerneltest::texture(one, cw, ch, wide ? (const void*)u16.data() : u8.data(), cw * sb, tag)});
                            d.textures.push_back({3, kerneltest::texture(one, cw, ch, wide ? (const void*)v16.data() : v8.data(), cw * sb, tag)});
                        }
                        d.buffers = {{1, record}};
                        d.gridW = w, d.gridH = h;
                        // An ASSERT cannot be used here, since it returns without a value and this
                        // lambda returns bytes.
                        EXPECT_TRUE(d.run(kernel)) << kernel;
                        return kerneltest::bytes(*out);
                    };
                    // The first pass is always BGRA, and its result is reordered below when the
                    // folded kernel wrote RGBA.
                    auto twoPasses = filterkerneltest::run("MetalImageAdjustFilter", convert("MetalImageYUV2RGBFilter", F::BGRA8Unorm),
                                                           w, h, {{0, record}});
                    if (format == F::RGBA8Unorm)
                        for (size_t i = 0; i < twoPasses.size(); i += 4) std::swap(twoPasses[i], twoPasses[i + 2]);
                    const auto folded = convert("MetalImageYUV2RGBAdjustFilter", format);
                    ASSERT_EQ(folded.size(), twoPasses.size());
                    size_t differ = 0;
                    int worst = 0;
                    for (size_t i = 0; i < folded.size(); ++i) {
                        differ += folded[i] != twoPasses[i];
                        worst = std::max(worst, std::abs(int(folded[i]) - int(twoPasses[i])));
                    }
                    EXPECT_LE(worst, wide ? 0 : 1);
                    // The limit counts alpha bytes as well: 3404 bytes allow 68 differences.
                    EXPECT_LE(differ, folded.size() / 50) << differ << " channels one code away";
                    // The adjustment changed the picture: the comparison is not of two plain conversions.
                    EXPECT_NE(folded, convert("MetalImageYUV2RGBFilter", format));
                }
    });
}
