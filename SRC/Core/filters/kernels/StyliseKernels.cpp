// Mosaic, glitch, ghost, flip, colour-key and water-ripple kernels. Output at texture 0, the picture at
// texture 1, parameter buffers as their nodes record them; values from damaged documents (NaN,
// infinities, huge blocks) are clamped here.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/kernels/detail/FilterKernelSupport.h"
#include "filters/kernels/detail/FilterRows.h"
#include "gpu/KernelRegistry.h"

namespace {

using qvfilterkernels::shadePicture;

float readFloat(const gpu::ComputeArguments& args, size_t i, float fallback)
{
    float v = fallback;
    args.read(i, v);
    return std::isfinite(v) ? v : fallback;
}

using qvfilterkernels::InputRows;
using qvfilterkernels::OutputRows;
using qvfilterkernels::Span;

// Blocks of `block` pixels over a rectangle (normalised start and size, turned by `angle` about its
// centre), each the colour at its centre; type 1 darkens outside a disc per block, type 2 shifts every
// other row by half a block, type 4 adds grain. Mixed into the picture by the opacity. The block centres
// of a row are worked out first and read together through the pixel layer.
void mosaic(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* in = args.texture(1);
    const gpu::Texture* out = args.texture(0);
    if (!in || !out) return;
    const float block = std::clamp(readFloat(args, 0, 18), 1.0f, 4096.0f);
    const float opacity = std::clamp(readFloat(args, 1, 100) / 100.0f, 0.0f, 1.0f);
    const float W = float(out->width()), H = float(out->height());
    const float x0 = readFloat(args, 2, 0) * W, y0 = readFloat(args, 3, 0) * H;
    const float rw = std::max(0.0f, readFloat(args, 4, 0)) * W, rh = std::max(0.0f, readFloat(args, 5, 0)) * H;
    const float angle = readFloat(args, 6, 0);
    int32_t type = 0;
    args.read(7, type);
    const float cx = x0 + rw / 2, cy = y0 + rh / 2, c = std::cos(angle), s = std::sin(angle);
    gpu::SamplerDescriptor d = qvfilterkernels::linearClamp();
    d.normalizedCoordinates = true;
    const gpu::ConvertRowFn toBgra = gpu::convertRowFunction(in->pixelFormat(), gpu::PixelFormat::BGRA8Unorm);
    if (!toBgra || in->width() == 0 || in->height() == 0) return;
    qvfilterkernels::withTileRows(args, tile, [&](const Span& sp, InputRows& input, OutputRows& output, gpu::Texture&) {
        const uint32_t n = sp.width();
        const gpu::RowSampler rows(*in, d);
        thread_local std::vector<float> us, vs, rx, ry;
        thread_local std::vector<uint8_t> inside, texels, blocks;
        rx.resize(n), ry.resize(n), inside.resize(n);
        // Pixel i outside the rectangle keeps its colour; inside it takes block `index[i]`'s colour (with the
        // pattern's touch), mixed in by the opacity.
        const auto mixBlocks = [&](const uint8_t* src, uint8_t* dst, uint32_t count, uint32_t py, uint32_t x0,
                                   const uint8_t* colours, const int32_t* index) {
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* p = src + size_t(i) * 4;
                uint8_t* o = dst + size_t(i) * 4;
                if (!inside[i]) {
                    std::memcpy(o, p, 4);
                    continue;
                }
                const uint8_t* q = colours + size_t(index[i]) * 4;
                float b[4] = {float(q[0]), float(q[1]), float(q[2]), float(q[3])};
                if (type == 1) {
                    if (rx[i] * rx[i] + ry[i] * ry[i] > block * block / 4) b[0] *= 0.5f, b[1] *= 0.5f, b[2] *= 0.5f;
                } else if (type == 4) {
                    const uint32_t h = ((x0 + i) * 73856093u) ^ (py * 19349663u);
                    const float grain = (float(h % 1000) / 1000.0f - 0.5f) * 0.2f * b[3];
                    for (int k = 0; k < 3; ++k) b[k] = std::clamp(b[k] + grain, 0.0f, b[3]);
                }
                for (int k = 0; k < 4; ++k) {
                    const float v = float(p[k]) + (b[k] - float(p[k])) * opacity;
                    o[k] = uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
                }
            }
        };
        // An upright rectangle: a row of blocks reads the same centres as the row above while it stays in
        // the same block row, so each block's colour is read once per block row (its index into `blocks`).
        const bool upright = c == 1.0f && s == 0.0f;
        thread_local std::vector<int32_t> blockOf;
        blockOf.resize(n);
        float cachedRow = NAN;
        int32_t firstBlock = 0, cachedCount = 0;
        for (uint32_t py = sp.y0; py < sp.y1; ++py) {
            const uint8_t* src = input.row(py) + size_t(sp.x0) * 4;
            uint8_t* dst = output.begin(sp.x0, py, n);
            bool any = false;
            if (upright) {
                const float dy = py + 0.5f - cy, ly = dy;
                if (std::abs(ly) > rh / 2 || opacity == 0) {
                    std::memcpy(dst, src, size_t(n) * 4);
                    output.commit(sp.x0, py, n);
                    continue;
                }
                const float by = ly + rh / 2, row = std::floor(by / block);
                const bool odd = type == 2 && std::fmod(row, 2.0f) != 0;
                const float ccy = (row + 0.5f) * block;
                int32_t lo = INT32_MAX, hi = INT32_MIN;
                for (uint32_t i = 0; i < n; ++i) {
                    const float lx = sp.x0 + i + 0.5f - cx;
                    inside[i] = !(std::abs(lx) > rw / 2);
                    if (!inside[i]) continue;
                    float bx = lx + rw / 2;
                    if (odd) bx += block / 2;
                    const int32_t j = int32_t(std::floor(bx / block));
                    blockOf[i] = j;
                    lo = std::min(lo, j), hi = std::max(hi, j);
                    rx[i] = bx - (float(j) + 0.5f) * block, ry[i] = by - ccy;
                }
                if (lo > hi) {
                    std::memcpy(dst, src, size_t(n) * 4);
                    output.commit(sp.x0, py, n);
                    continue;
                }
                if (!(row == cachedRow) || lo < firstBlock || hi - firstBlock >= cachedCount) {
                    // The block centres of this block row, read together.
                    const uint32_t m = uint32_t(hi - lo + 1);
                    if (us.size() < m) us.resize(m), vs.resize(m);
                    for (uint32_t k = 0; k < m; ++k) {
                        const float ccx = (float(lo + int32_t(k)) + 0.5f) * block - (odd ? block / 2 : 0);
                        us[k] = (cx + (ccx - rw / 2)) / W;
                        vs[k] = (cy + (ccy - rh / 2)) / H;
                    }
                    texels.resize(size_t(m) * gpu::bytesPerPixel(in->pixelFormat()));
                    if (blocks.size() < size_t(m) * 4) blocks.resize(size_t(m) * 4);
                    rows.samplePoints(us.data(), vs.data(), m, texels.data());
                    toBgra(texels.data(), blocks.data(), m);
                    cachedRow = row, firstBlock = lo, cachedCount = int32_t(m);
                }
                for (uint32_t i = 0; i < n; ++i)
                    if (inside[i]) blockOf[i] -= firstBlock;
                mixBlocks(src, dst, n, py, sp.x0, blocks.data(), blockOf.data());
                output.commit(sp.x0, py, n);
                continue;
            }
            us.resize(n), vs.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                // The pixel in the rectangle's own turned frame.
                const float dx = sp.x0 + i + 0.5f - cx, dy = py + 0.5f - cy;
                const float lx = dx * c + dy * s, ly = -dx * s + dy * c;
                inside[i] = !(std::abs(lx) > rw / 2 || std::abs(ly) > rh / 2 || opacity == 0);
                if (!inside[i]) {
                    us[i] = vs[i] = 0;
                    continue;
                }
                any = true;
                float bx = lx + rw / 2;
                const float by = ly + rh / 2;
                const float row = std::floor(by / block);
                const bool odd = type == 2 && std::fmod(row, 2.0f) != 0;
                if (odd) bx += block / 2; // hexagon-like offset rows
                const float ccx = (std::floor(bx / block) + 0.5f) * block - (odd ? block / 2 : 0);
                const float ccy = (row + 0.5f) * block;
                const float ox = ccx - rw / 2, oy = ccy - rh / 2; // block centre, back in the picture's frame
                us[i] = (cx + ox * c - oy * s) / W;
                vs[i] = (cy + ox * s + oy * c) / H;
                rx[i] = bx - (std::floor(bx / block) + 0.5f) * block, ry[i] = by - ccy;
            }
            if (!any) {
                std::memcpy(dst, src, size_t(n) * 4);
                output.commit(sp.x0, py, n);
                continue;
            }
            texels.resize(size_t(n) * gpu::bytesPerPixel(in->pixelFormat()));
            if (blocks.size() < size_t(n) * 4) blocks.resize(size_t(n) * 4);
            rows.samplePoints(us.data(), vs.data(), n, texels.data());
            toBgra(texels.data(), blocks.data(), n);
            for (uint32_t i = 0; i < n; ++i) blockOf[i] = int32_t(i);
            mixBlocks(src, dst, n, py, sp.x0, blocks.data(), blockOf.data());
            cachedRow = NAN;
            output.commit(sp.x0, py, n);
        }
    });
}

// Rows slipped down by 1 - pointOffset.y of the height (wrapping round), red read colorOffset of the width
// to the right and blue as far to the left. The three reads of a row step evenly, so each is one row of
// the pixel layer's sampler.
void glitch(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* in = args.texture(1);
    const gpu::Texture* out = args.texture(0);
    if (!in || !out) return;
    float offset[2] = {0, 0};
    args.read(0, offset);
    const float slip = std::isfinite(offset[1]) ? 1.0f - offset[1] : 0.0f;
    const float split = std::clamp(readFloat(args, 1, 0), -1.0f, 1.0f);
    const float W = float(out->width()), H = float(out->height());
    qvfilterkernels::withTileRows(args, tile, [&](const Span& sp, InputRows&, OutputRows& output, gpu::Texture&) {
        const uint32_t n = sp.width();
        qvfilterkernels::EvenRowSampler centre(*in), plus(*in), minus(*in);
        if (!centre.valid()) return;
        const double u0 = (sp.x0 + 0.5) / W, du = 1.0 / W;
        centre.setColumns(u0, du, n);
        plus.setColumns(u0 + split, du, n);
        minus.setColumns(u0 - split, du, n);
        for (uint32_t py = sp.y0; py < sp.y1; ++py) {
            float v = (py + 0.5f) / H + slip;
            v -= std::floor(v);
            uint8_t* dst = output.begin(sp.x0, py, n);
            std::memcpy(dst, centre.row(v), size_t(n) * 4);
            if (split != 0) {
                const uint8_t* r = plus.row(v);
                for (uint32_t i = 0; i < n; ++i) dst[4 * i + 2] = r[4 * i + 2];
                const uint8_t* b = minus.row(v);
                for (uint32_t i = 0; i < n; ++i) dst[4 * i] = b[4 * i];
            }
            output.commit(sp.x0, py, n);
        }
    });
}

// The picture (0.6) with a double of itself (0.4) read 0.03 k of the width to the right and 0.015 k of the
// height down, k = index mod 4 + 1; the double's rows come from the pixel layer's sampler.
void ghost(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* in = args.texture(1);
    const gpu::Texture* out = args.texture(0);
    if (!in || !out) return;
    int32_t index = 0;
    args.read(0, index);
    const float k = float(std::abs(index % 4) + 1);
    const float W = float(out->width()), H = float(out->height());
    qvfilterkernels::withTileRows(args, tile, [&](const Span& sp, InputRows& input, OutputRows& output, gpu::Texture&) {
        const uint32_t n = sp.width();
        qvfilterkernels::EvenRowSampler twin(*in);
        if (!twin.valid()) return;
        twin.setColumns((sp.x0 + 0.5f) / W + 0.03f * k, 1.0 / W, n);
        static constexpr uint32_t kWeights[2] = {39322, 26214}; // 0.6 and 0.4 in 1/65536
        for (uint32_t py = sp.y0; py < sp.y1; ++py) {
            const uint8_t* rows[2] = {input.row(py) + size_t(sp.x0) * 4, twin.row((py + 0.5f) / H + 0.015f * k)};
            gpu::weightedSumRows8(rows, kWeights, 2, size_t(n) * 4, output.begin(sp.x0, py, n));
            output.commit(sp.x0, py, n);
        }
    });
}

void hvFlip(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    uint8_t vertical = 0, horizontal = 0;
    args.read(0, vertical);
    args.read(1, horizontal);
    qvfilterkernels::mapPicture(args, tile, [&](double& u, double& v, double) {
        if (horizontal) u = 1.0 - u;
        if (vertical) v = 1.0 - v;
    });
}

void removeBackground(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    float key[4] = {0, 0, 0, 0};
    args.read(0, key);
    for (float& k : key) k = std::isfinite(k) ? std::clamp(k, 0.0f, 1.0f) : 0.0f;
    shadePicture(args, tile, [&](uint32_t, uint32_t, gpu::Float4& c) {
        if (key[3] <= 0 || c.w <= 0) return;
        const float r = c.x / c.w - key[0], g = c.y / c.w - key[1], b = c.z / c.w - key[2];
        const float keep = qvfilterkernels::smoothstep(0.1f, 0.25f, std::sqrt(r * r + g * g + b * b));
        c.x *= keep, c.y *= keep, c.z *= keep, c.w *= keep;
    });
}

void waterRipple(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float t = readFloat(args, 0, 0);
    qvfilterkernels::mapPicture(args, tile, [&](double& u, double& v, double aspect) {
        const double x = (u - 0.5) * aspect, y = v - 0.5, d = std::sqrt(x * x + y * y);
        if (d == 0) return;
        const double a = 0.012 * std::sin(60.0 * d - 4.0 * t) / (1.0 + 8.0 * d);
        u += x / d * a / aspect;
        v += y / d * a;
    });
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageMosaicFilter", mosaic)
GPU_REGISTER_KERNEL("MetalImageGlitchFilter", glitch)
GPU_REGISTER_KERNEL("MetalImageFilterGhost", ghost)
GPU_REGISTER_KERNEL("QVMetalImageHVFlipFilter", hvFlip)
GPU_REGISTER_KERNEL("MetalImageRemoveBackgroundColor", removeBackground)
GPU_REGISTER_KERNEL("MetalImageWaterRippleFilter", waterRipple)
