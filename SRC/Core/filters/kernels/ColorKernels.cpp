// The colour kernels: the preset looks "MetalImageCustomFilter01" ... "08" and "10", "MetalImageAdjustFilter",
// "MetalImageHSBFilter", "MetalImageBrightnessFilter", "MetalImageContrastFilter", "MetalImageWhiteBalanceFilter"
// and "QVMetalImageHighLightShadowFilter". Output at texture 0, input at texture 1; they work on straight
// colour, so transparent parts keep their alpha and never gain colour. Parameters that a document can carry
// are clamped to ranges where the look stays a picture, and NaN reads as neutral.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "filters/QVColorMatrix.h"
#include "filters/kernels/detail/ColorRows.h"
#include "filters/kernels/detail/FilterRows.h"
#include "gpu/KernelRegistry.h"
#include "metal/kernels/YUVToRGBRows.h"

namespace {

using qvfilterkernels::ColorRow;
using qvfilterkernels::InputRows;
using qvfilterkernels::OutputRows;
using qvfilterkernels::Span;
using qvfilterkernels::detail::AffineColor;
using qvfilterkernels::param;
using qvfilterkernels::sane;

constexpr float kLumR = 0.3f, kLumG = 0.59f, kLumB = 0.11f;

// Brightness and contrast amounts in colour units: v + b, then the distance from mid-grey scaled by 1 + c.
struct Amounts {
    float brightness = 0;
    float contrast = 0;
};

void applyMatrix(ColorRow& row, uint32_t n, const QVColorMatrix& cm)
{
    const auto& m = cm.m;
    float* R = row.r.data();
    float* G = row.g.data();
    float* B = row.b.data();
    for (uint32_t i = 0; i < n; ++i) {
        const float r = R[i], g = G[i], b = B[i];
        R[i] = r * m[0][0] + g * m[1][0] + b * m[2][0] + m[3][0];
        G[i] = r * m[0][1] + g * m[1][1] + b * m[2][1] + m[3][1];
        B[i] = r * m[0][2] + g * m[1][2] + b * m[2][2] + m[3][2];
    }
}

void applyAmounts(ColorRow& row, uint32_t n, Amounts a)
{
    const float b = sane(a.brightness, -1.0f, 1.0f, 0.0f);
    const float k = 1.0f + sane(a.contrast, -1.0f, 3.0f, 0.0f);
    if (b == 0 && k == 1) return;
    for (float* plane : {row.r.data(), row.g.data(), row.b.data()})
        for (uint32_t i = 0; i < n; ++i) plane[i] = (plane[i] + b - 0.5f) * k + 0.5f;
}

// Per-channel gains.
void tone(ColorRow& row, uint32_t n, float gr, float gg, float gb)
{
    for (uint32_t i = 0; i < n; ++i) row.r[i] *= gr, row.g[i] *= gg, row.b[i] *= gb;
}

QVColorMatrix matrixAt(const gpu::ResourceTable& args, size_t buffer, size_t offset)
{
    const uint8_t* p = args.buffer(buffer);
    if (!p || args.bufferLength(buffer) < offset + 64) return {};
    QVColorMatrix m = QVColorMatrix::readColumns(p + offset);
    for (auto& r : m.m)
        for (float& v : r)
            if (!std::isfinite(v)) return {};
    return m;
}

Amounts amountsAt(const gpu::ResourceTable& args)
{
    return {param(args, 0, 0.0f, 0), param(args, 0, 0.0f, 4)};
}

// Runs row(in, out, x0, y, n) over the tile: BGRA8 premultiplied texels (x0, y) .. (x0 + n - 1, y) of the
// input in, of the output out.
template <class Row>
void forEachTexelRow(const gpu::ComputeArguments& args, const gpu::Tile& tile, Row&& row)
{
    const auto rows = [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture&) {
        const uint32_t n = s.width();
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            row(input.row(y) + size_t(s.x0) * 4, output.begin(s.x0, y, n), s.x0, y, n);
            output.commit(s.x0, y, n);
        }
    };
    qvfilterkernels::withTileRows(args, tile, rows);
}

void affineFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile, const AffineColor& map)
{
    forEachTexelRow(args, tile, [&](const uint8_t* in, uint8_t* out, uint32_t, uint32_t, uint32_t n) {
        qvfilterkernels::detail::affineColorRow(in, out, n, map);
    });
}

// The matrix as an affine map, then v -> v k + offset on every channel.
AffineColor affineOf(const QVColorMatrix& cm, float k = 1.0f, float offset = 0.0f)
{
    AffineColor map;
    for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 3; ++j) map.m[c][j] = cm.m[j][c] * k;
        map.m[c][3] = cm.m[3][c] * k + offset;
    }
    return map;
}

// The matrix, then brightness and contrast: (v + b - 0.5) (1 + c) + 0.5, folded into one affine map.
AffineColor affineOf(const QVColorMatrix& cm, Amounts a)
{
    const float b = sane(a.brightness, -1.0f, 1.0f, 0.0f);
    const float k = 1.0f + sane(a.contrast, -1.0f, 3.0f, 0.0f);
    return affineOf(cm, k, (b - 0.5f) * k + 0.5f);
}

// `first`, then `second`.
AffineColor operator>>(const AffineColor& first, const AffineColor& second)
{
    AffineColor r;
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 4; ++j) {
            float v = j == 3 ? second.m[c][3] : 0.0f;
            for (int k = 0; k < 3; ++k) v += second.m[c][k] * first.m[k][j];
            r.m[c][j] = v;
        }
    return r;
}

AffineColor gains(float r, float g, float b)
{
    return affineOf(QVColorMatrix::scale(r, g, b));
}

// Lifted blacks: every channel mapped to floor + v keep (a faded look).
AffineColor fade(float floor, float keep)
{
    return affineOf(QVColorMatrix{}, keep, floor);
}

// Every channel the luminance.
AffineColor grey()
{
    AffineColor map;
    for (auto& row : map.m) row[0] = kLumR, row[1] = kLumG, row[2] = kLumB, row[3] = 0;
    return map;
}

// Sepia of the luminance (1.07, 0.74, 0.43 of it), mixed in by `amount`.
AffineColor sepia(float amount)
{
    const float tint[3] = {1.07f, 0.74f, 0.43f};
    const AffineColor l = grey();
    AffineColor map;
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 4; ++j) map.m[c][j] = (c == j ? 1.0f - amount : 0.0f) + amount * tint[c] * l.m[c][j];
    return map;
}

// The input mixed with `look` by t: v + (look(v) - v) t.
AffineColor mixed(const AffineColor& look, float t)
{
    AffineColor map;
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 4; ++j) map.m[c][j] = (c == j ? 1.0f - t : 0.0f) + look.m[c][j] * t;
    return map;
}

// Where a preset shows: the preview rectangle (buffer 1: x, y, width, height as fractions of the picture,
// the whole picture when unbound or not used), pixels whose centres lie in it.
struct PreviewRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    PreviewRect(const gpu::ComputeArguments& args, const gpu::Texture& out, bool usePreviewRect)
    {
        float rect[4] = {0, 0, 1, 1};
        if (usePreviewRect) args.read(1, rect);
        const double W = out.width(), H = out.height();
        const auto frac = [](float v) { return std::isfinite(v) ? double(v) : 0.0; };
        x0 = frac(rect[0]) * W, y0 = frac(rect[1]) * H;
        x1 = x0 + frac(rect[2]) * W, y1 = y0 + frac(rect[3]) * H;
    }
    bool rowInside(uint32_t y) const { return double(y) + 0.5 >= y0 && double(y) + 0.5 < y1; }
    bool columnInside(uint32_t x) const { return double(x) + 0.5 >= x0 && double(x) + 0.5 < x1; }
    // The columns x0 + i0 .. x0 + i1 - 1 of x0 .. x0 + n - 1 that lie inside.
    void columns(uint32_t first, uint32_t n, uint32_t& i0, uint32_t& i1) const
    {
        const auto below = [&](double edge, uint32_t i) { return i < n && double(first + i) + 0.5 < edge; };
        const auto guess = [&](double edge) {
            return uint32_t(std::clamp(std::floor(edge - double(first) - 0.5), 0.0, double(n)));
        };
        // A guess from the edges, then set exactly by the centre test (the edges need not be whole).
        i0 = guess(x0);
        while (i0 > 0 && !below(x0, i0 - 1)) --i0;
        while (below(x0, i0)) ++i0;
        i1 = std::max(i0, guess(x1));
        while (i1 > i0 && !below(x1, i1 - 1)) --i1;
        while (below(x1, i1)) ++i1;
    }
};

// A preset look over the tile: `look` changes the row; the result is mixed with the input by the intensity
// (buffer 7, 1 when unbound) and kept to the preview rectangle; outside it the input shows unchanged.
template <class Look>
void presetLook(const gpu::ComputeArguments& args, const gpu::Tile& tile, bool usePreviewRect, Look&& look)
{
    const gpu::Texture* out = args.texture(0);
    if (!out) return;
    const float intensity = sane(param(args, 7, 1.0f), 0.0f, 1.0f, 1.0f);
    const PreviewRect rect(args, *out, usePreviewRect);
    thread_local ColorRow original;
    qvfilterkernels::forEachColorRow(args, tile, [&](ColorRow& row, uint32_t x0, uint32_t y, uint32_t n) {
        if (!rect.rowInside(y)) return;
        original = row;
        look(row, x0, y, n);
        for (uint32_t i = 0; i < n; ++i) {
            const float t = rect.columnInside(x0 + i) ? intensity : 0.0f;
            row.r[i] = original.r[i] + (row.r[i] - original.r[i]) * t;
            row.g[i] = original.g[i] + (row.g[i] - original.g[i]) * t;
            row.b[i] = original.b[i] + (row.b[i] - original.b[i]) * t;
        }
    });
}

// A preset whose look is an affine map of straight colour, as presetLook does it: the look mixed in by the
// intensity inside the preview rectangle, the input unchanged outside.
void affinePreset(const gpu::ComputeArguments& args, const gpu::Tile& tile, bool usePreviewRect,
                  const AffineColor& look)
{
    const gpu::Texture* out = args.texture(0);
    if (!out) return;
    const AffineColor inside = mixed(look, sane(param(args, 7, 1.0f), 0.0f, 1.0f, 1.0f));
    const AffineColor outside;
    const PreviewRect rect(args, *out, usePreviewRect);
    forEachTexelRow(args, tile, [&](const uint8_t* in, uint8_t* dst, uint32_t x0, uint32_t y, uint32_t n) {
        uint32_t i0 = n, i1 = n;
        if (rect.rowInside(y)) rect.columns(x0, n, i0, i1);
        using qvfilterkernels::detail::affineColorRow;
        affineColorRow(in, dst, i0, outside);
        affineColorRow(in + size_t(i0) * 4, dst + size_t(i0) * 4, i1 - i0, inside);
        affineColorRow(in + size_t(i1) * 4, dst + size_t(i1) * 4, n - i1, outside);
    });
}

// The matrix record of the presets (buffer 0: brightness, contrast, the matrix at 16): the matrix, then
// brightness and contrast.
AffineColor graded(const gpu::ComputeArguments& args)
{
    return affineOf(matrixAt(args, 0, 16), amountsAt(args));
}

// A preset built on the matrix record: the graded picture, then the preset's own finish(row, x0, y, n).
template <class Finish>
void matrixPreset(const gpu::ComputeArguments& args, const gpu::Tile& tile, bool usePreviewRect, Finish&& finish)
{
    const QVColorMatrix m = matrixAt(args, 0, 16);
    const Amounts a = amountsAt(args);
    presetLook(args, tile, usePreviewRect, [&](ColorRow& row, uint32_t x0, uint32_t y, uint32_t n) {
        applyMatrix(row, n, m);
        applyAmounts(row, n, a);
        finish(row, x0, y, n);
    });
}

// Water: a cool, clear aqua cast.
void customFilter01(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affinePreset(args, tile, true, gains(0.86f, 1.0f, 1.1f) >> fade(0.03f, 0.97f));
}

// Classic: the matrix with brightness and contrast.
void customFilter02(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affinePreset(args, tile, true, graded(args));
}

// Black and white: the grey of the luminance with brightness and contrast.
void customFilter03(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affinePreset(args, tile, true, grey() >> affineOf(QVColorMatrix{}, amountsAt(args)));
}

// Vintage: warm sepia over the graded picture, with lifted blacks.
void customFilter04(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affinePreset(args, tile, true, graded(args) >> sepia(0.35f) >> fade(0.06f, 0.9f));
}

// Forest: deep greens, cooler reds and blues.
void customFilter05(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affinePreset(args, tile, true, graded(args) >> gains(0.93f, 1.06f, 0.9f));
}

// Sand: warm and dry, darkened by the shadow mask (texture 4) weighted by the mix (buffer 0 at 80).
void customFilter06(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float mix = sane(param(args, 0, 1.0f, 80), 0.0f, 1.0f, 1.0f);
    const gpu::Texture* out = args.texture(0);
    const gpu::Texture* mask = args.texture(4);
    // The mask resampled to the output's texel centres, only over the tile's columns.
    std::optional<gpu::RowSampler> maskRows;
    const gpu::ConvertRowFn toBgra = mask ? gpu::convertRowFunction(mask->pixelFormat(), gpu::PixelFormat::BGRA8Unorm) : nullptr;
    if (mask && out && mask->width() && mask->height() && toBgra) {
        gpu::SamplerDescriptor d;
        d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
        maskRows.emplace(*mask, d);
    }
    std::vector<uint8_t> texels, bgra;
    uint32_t columnsX0 = UINT32_MAX, columnsN = 0;
    matrixPreset(args, tile, false, [&](ColorRow& row, uint32_t x0, uint32_t y, uint32_t n) {
        tone(row, n, 1.06f, 1.0f, 0.88f);
        if (!maskRows) return;
        if (x0 != columnsX0 || n != columnsN) {
            maskRows->setColumnsForScale(x0, n, out->width());
            columnsX0 = x0, columnsN = n;
            texels.resize(size_t(n) * gpu::bytesPerPixel(mask->pixelFormat()));
            bgra.resize(size_t(n) * 4);
        }
        maskRows->sampleRowForScale(y, out->height(), texels.data());
        toBgra(texels.data(), bgra.data(), n);
        const uint8_t* mr = bgra.data();
        for (uint32_t i = 0; i < n; ++i) {
            // The mask's light (its red channel over its alpha: a darker mask gives a deeper shadow).
            const float shade = 1.0f - mix * (1.0f - float(mr[4 * i + 2]) / 255.0f);
            row.r[i] *= shade, row.g[i] *= shade, row.b[i] *= shade;
        }
    });
}

// Gold: bright golden highlights.
void customFilter07(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affinePreset(args, tile, true, graded(args) >> gains(1.0f, 0.9f, 0.68f));
}

// Sky: cool, clear blues.
void customFilter08(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affinePreset(args, tile, true, graded(args) >> gains(0.95f, 1.0f, 1.08f));
}

// Grass: the HSB matrix (buffer 0 at 0) and fresh greens, by the intensity.
void customFilter10(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affinePreset(args, tile, false, affineOf(matrixAt(args, 0, 0)) >> gains(0.96f, 1.05f, 0.92f));
}

void adjustFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affineFilter(args, tile, affineOf(matrixAt(args, 0, 16), amountsAt(args)));
}

// The YUV to RGB conversion with the adjustment folded into its rows: the converter's bindings, and the
// adjustment's record (as buffer 0 of "MetalImageAdjustFilter") in buffer 1. The texels of the two passes,
// within one code value (the 8-bit road maps in the conversion's fixed point).
void yuvToRGBAdjustFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const AffineColor bgrMap = affineOf(matrixAt(args, 1, 16), Amounts{param(args, 1, 0.0f, 0), param(args, 1, 0.0f, 4)});
    AffineColor rgbMap; // the same map with red and blue swapped, for red-first rows
    for (int c = 0; c < 3; ++c) {
        const int sc = 2 - c;
        rgbMap.m[c][3] = bgrMap.m[sc][3];
        for (int j = 0; j < 3; ++j) rgbMap.m[c][j] = bgrMap.m[sc][2 - j];
    }
    qvkernels::ConvertedColorMap map;
    std::memcpy(map.m, bgrMap.m, sizeof(map.m));
    qvkernels::yuvToRGBRows(args, tile, &map, [&](uint8_t* row, uint32_t n, bool bgr) {
        qvfilterkernels::detail::affineColorRow(row, row, n, bgr ? bgrMap : rgbMap);
    });
}

void hsbFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affineFilter(args, tile, affineOf(matrixAt(args, 0, 0)));
}

// Adds the amount (buffer 0) to every channel.
void brightnessFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    affineFilter(args, tile, affineOf(QVColorMatrix{}, 1.0f, sane(param(args, 0, 0.0f), -1.0f, 1.0f, 0.0f)));
}

// Scales the distance from mid-grey by the factor (buffer 0; 1 keeps the picture).
void contrastFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float k = sane(param(args, 0, 1.0f), 0.0f, 4.0f, 1.0f);
    affineFilter(args, tile, affineOf(QVColorMatrix{}, k, 0.5f - 0.5f * k));
}

// Temperature term (buffer 0: negative below 5000 K, towards blue; positive above, towards amber) and tint
// term (buffer 1: positive towards magenta, negative towards green), as channel gains; the luminance of
// each pixel stays as it was (the white balance moves hue, not light).
void whiteBalanceFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float t = sane(param(args, 0, 0.0f), -1.0f, 1.0f, 0.0f);
    const float tint = sane(param(args, 1, 0.0f), -1.0f, 1.0f, 0.0f);
    if (t == 0 && tint == 0) return affineFilter(args, tile, AffineColor{});
    const float gr = 1.0f + 0.5f * t + 0.25f * tint, gb = 1.0f - 0.5f * t + 0.25f * tint;
    const float gg = 1.0f + 0.1f * t - 0.5f * tint;
    forEachTexelRow(args, tile, [&](const uint8_t* in, uint8_t* out, uint32_t, uint32_t, uint32_t n) {
        qvfilterkernels::detail::whiteBalanceRow(in, out, n, gr, gg, gb);
    });
}

// Shadows (buffer 0; 0 keeps them, positive lifts the dark parts, negative deepens them) and highlights
// (buffer 1; 1 keeps them, lower pulls the bright parts down, higher lifts them), both by luminance.
void highLightShadowFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float shadows = sane(param(args, 0, 0.0f), -1.0f, 1.0f, 0.0f);
    const float highlights = sane(param(args, 1, 1.0f), 0.0f, 2.0f, 1.0f);
    if (shadows == 0 && highlights == 1) return affineFilter(args, tile, AffineColor{});
    forEachTexelRow(args, tile, [&](const uint8_t* in, uint8_t* out, uint32_t, uint32_t, uint32_t n) {
        qvfilterkernels::detail::highLightShadowRow(in, out, n, shadows, highlights);
    });
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageCustomFilter01", customFilter01)
GPU_REGISTER_KERNEL("MetalImageCustomFilter02", customFilter02)
GPU_REGISTER_KERNEL("MetalImageCustomFilter03", customFilter03)
GPU_REGISTER_KERNEL("MetalImageCustomFilter04", customFilter04)
GPU_REGISTER_KERNEL("MetalImageCustomFilter05", customFilter05)
GPU_REGISTER_KERNEL("MetalImageCustomFilter06", customFilter06)
GPU_REGISTER_KERNEL("MetalImageCustomFilter07", customFilter07)
GPU_REGISTER_KERNEL("MetalImageCustomFilter08", customFilter08)
GPU_REGISTER_KERNEL("MetalImageCustomFilter10", customFilter10)
GPU_REGISTER_KERNEL("MetalImageAdjustFilter", adjustFilter)
GPU_REGISTER_KERNEL("MetalImageYUV2RGBAdjustFilter", yuvToRGBAdjustFilter)
GPU_REGISTER_KERNEL("MetalImageHSBFilter", hsbFilter)
GPU_REGISTER_KERNEL("MetalImageBrightnessFilter", brightnessFilter)
GPU_REGISTER_KERNEL("MetalImageContrastFilter", contrastFilter)
GPU_REGISTER_KERNEL("MetalImageWhiteBalanceFilter", whiteBalanceFilter)
GPU_REGISTER_KERNEL("QVMetalImageHighLightShadowFilter", highLightShadowFilter)
