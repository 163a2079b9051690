// Grey conversion and the mask kernels. Output at texture 0, input at texture 1.
#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/kernels/detail/FilterKernelSupport.h"
#include "filters/kernels/detail/FilterRows.h"
#include "gpu/KernelRegistry.h"

namespace {

// BT.601 luma in every colour channel, alpha kept.
void grayscale(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::shadePicture(args, tile, [](uint32_t, uint32_t, gpu::Float4& c) {
        c.x = c.y = c.z = 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
    });
}

// Keeps each pixel as far as the lookup texture (texture 4) lets it through: its grey level times its
// alpha, placed with its centre at (0.5 + x, 0.5 + y) and ScaleX x ScaleY of the picture's size; outside
// it nothing passes. Buffers 0 invert flag, 1 x, 2 y, 3 ScaleX, 4 ScaleY. Without a lookup texture the
// picture passes unchanged. Pictures are premultiplied, so every channel is scaled. The mask is read a row
// at a time through the pixel layer, at sixteen times the code value, so the product is rounded only once.
void maskFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* mask = args.texture(4);
    uint8_t invert = 0;
    float x = 0, y = 0, sx = 0, sy = 0;
    args.read(0, invert), args.read(1, x), args.read(2, y), args.read(3, sx), args.read(4, sy);
    gpu::Texture* out = args.texture(0);
    if (!out) return;
    if (!mask || mask->width() == 0 || mask->height() == 0) {
        qvfilterkernels::shadePicture(args, tile, [](uint32_t, uint32_t, gpu::Float4&) {});
        return;
    }
    const bool placed = std::isfinite(x) && std::isfinite(y) && std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0;
    const gpu::TexelLayout layout = gpu::texelLayout(mask->pixelFormat());
    const uint32_t C = layout.channels, red = layout.bgr ? 2 : 0;
    const bool hasAlpha = C == 4;
    using qvfilterkernels::Span;
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, qvfilterkernels::InputRows& input,
                                                  qvfilterkernels::OutputRows& output, gpu::Texture&) {
        const uint32_t n = s.width();
        const float W = float(out->width()), H = float(out->height());
        qvfilterkernels::EvenRowSampler rows(*mask);
        const auto uAt = [&](uint32_t px) { return ((px + 0.5f) / W - 0.5f - x) / sx + 0.5f; };
        if (placed) rows.setColumns(uAt(s.x0), 1.0 / (double(W) * sx), n);
        thread_local std::vector<float> pass;
        pass.resize(n);
        constexpr float kFine = 1.0f / (4080.0f * 4080.0f);
        for (uint32_t py = s.y0; py < s.y1; ++py) {
            const float v = placed ? ((py + 0.5f) / H - 0.5f - y) / sy + 0.5f : -1.0f;
            if (placed && v >= 0 && v <= 1) {
                const uint16_t* m = rows.fineRow(v);
                for (uint32_t i = 0; i < n; ++i) {
                    const float u = uAt(s.x0 + i);
                    const float a = hasAlpha ? float(m[size_t(i) * C + 3]) : 4080.0f;
                    pass[i] = u >= 0 && u <= 1 ? std::min(1.0f, float(m[size_t(i) * C + red]) * a * kFine) : 0.0f;
                }
            } else {
                std::fill(pass.begin(), pass.end(), 0.0f);
            }
            const uint8_t* src = input.row(py) + size_t(s.x0) * 4;
            uint8_t* dst = output.begin(s.x0, py, n);
            for (uint32_t i = 0; i < n; ++i) {
                const float p = invert ? 1.0f - pass[i] : pass[i];
                for (uint32_t c = 0; c < 4; ++c) dst[4 * i + c] = uint8_t(float(src[4 * i + c]) * p + 0.5f);
            }
            output.commit(s.x0, py, n);
        }
    });
}

// "MetalImageMaskFilter2": the mask picture (texture 4) itself, centred at buffer 0's centre (normalised
// picture coordinates) and scaled to its scale of the picture on each axis; its grey level times its alpha
// passes the pixel. A strength above 0 reads the mask over a 3 x 3 footprint that many mask texels apart,
// weighted 1 2 1 on each axis, which softens its edge. Buffer 0: centre x, y, scale x, y, strength (floats),
// the invert flag (byte 20). Without a mask the picture passes unchanged; outside the mask nothing passes.
void maskFilter2(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    struct Record {
        float cx, cy, sx, sy, strength;
        uint8_t invert;
    } r{};
    args.read(0, r.cx, 0), args.read(0, r.cy, 4), args.read(0, r.sx, 8), args.read(0, r.sy, 12);
    args.read(0, r.strength, 16), args.read(0, r.invert, 20);
    const gpu::Texture* mask = args.texture(4);
    gpu::Texture* out = args.texture(0);
    if (!out) return;
    if (!mask || mask->width() == 0 || mask->height() == 0) {
        qvfilterkernels::shadePicture(args, tile, [](uint32_t, uint32_t, gpu::Float4&) {});
        return;
    }
    const bool placed = std::isfinite(r.cx) && std::isfinite(r.cy) && std::isfinite(r.sx) && std::isfinite(r.sy)
                        && r.sx > 0 && r.sy > 0;
    // Footprint spacing in mask texels, at most a quarter of the mask.
    const float reach = std::isfinite(r.strength) ? std::clamp(r.strength, 0.0f, float(std::min(mask->width(), mask->height())) / 4) : 0.0f;
    const gpu::TexelLayout layout = gpu::texelLayout(mask->pixelFormat());
    const uint32_t C = layout.channels, red = layout.bgr ? 2 : 0;
    const bool hasAlpha = C == 4;
    using qvfilterkernels::EvenRowSampler;
    using qvfilterkernels::Span;
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, qvfilterkernels::InputRows& input,
                                                  qvfilterkernels::OutputRows& output, gpu::Texture&) {
        const uint32_t n = s.width();
        const float W = float(out->width()), H = float(out->height());
        const int taps = reach > 0 ? 3 : 1;
        const double du = reach / mask->width(), dv = reach / mask->height();
        const auto uAt = [&](uint32_t px) { return ((px + 0.5f) / W - r.cx) / r.sx + 0.5f; };
        std::vector<EvenRowSampler> columns;
        columns.reserve(3);
        for (int k = 0; k < taps; ++k) {
            columns.emplace_back(*mask);
            if (placed) columns.back().setColumns(uAt(s.x0) + (taps == 3 ? (k - 1) * du : 0.0), 1.0 / (double(W) * r.sx), n);
        }
        static constexpr float kWeights3[3] = {0.25f, 0.5f, 0.25f};
        thread_local std::vector<float> pass;
        pass.resize(n);
        constexpr float kFine = 1.0f / (4080.0f * 4080.0f);
        for (uint32_t py = s.y0; py < s.y1; ++py) {
            const float v = placed ? ((py + 0.5f) / H - r.cy) / r.sy + 0.5f : -1.0f;
            std::fill(pass.begin(), pass.end(), 0.0f);
            if (placed && v >= 0 && v <= 1) {
                for (int j = 0; j < taps; ++j)
                    for (int k = 0; k < taps; ++k) {
                        const float w = taps == 3 ? kWeights3[j] * kWeights3[k] : 1.0f;
                        const uint16_t* m = columns[size_t(k)].fineRow(v + (taps == 3 ? (j - 1) * dv : 0.0));
                        for (uint32_t i = 0; i < n; ++i) {
                            const float a = hasAlpha ? float(m[size_t(i) * C + 3]) : 4080.0f;
                            pass[i] += w * float(m[size_t(i) * C + red]) * a * kFine;
                        }
                    }
                for (uint32_t i = 0; i < n; ++i) {
                    const float u = uAt(s.x0 + i);
                    pass[i] = u >= 0 && u <= 1 ? std::min(1.0f, pass[i]) : 0.0f;
                }
            }
            const uint8_t* src = input.row(py) + size_t(s.x0) * 4;
            uint8_t* dst = output.begin(s.x0, py, n);
            for (uint32_t i = 0; i < n; ++i) {
                const float p = r.invert ? 1.0f - pass[i] : pass[i];
                for (uint32_t c = 0; c < 4; ++c) dst[4 * i + c] = uint8_t(float(src[4 * i + c]) * p + 0.5f);
            }
            output.commit(s.x0, py, n);
        }
    });
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageGrayscaleFilter", grayscale)
GPU_REGISTER_KERNEL("MetalImageMaskFilter", maskFilter)
GPU_REGISTER_KERNEL("MetalImageMaskFilter2", maskFilter2)
