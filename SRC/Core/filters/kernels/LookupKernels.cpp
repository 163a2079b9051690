// "MetalImageLookupFilter" and "MetalImageNeonFilter": recolouring through a lookup table held as a picture.
//
// The table layout (the same for every table the engine bundle ships): a 512 x 512 picture of 8 x 8 tiles of
// 64 x 64 texels. For a straight colour (r, g, b) in 0..1 the blue level b * 63 picks the tile (tile row =
// level / 8, tile column = level % 8) and inside the tile the texel at x = r * 63, y = g * 63 holds the new
// colour. Between levels the kernel interpolates bilinearly inside each of the two nearest blue tiles and
// then between them. A texture of another size or format is not a table: the picture passes unchanged.
//
// The lookup filter: output at texture 0, input at 1, table at 4 (unbound: the picture passes unchanged),
// intensity at buffer 7 (1 when unbound) mixing the recoloured picture with the input. The neon filter:
// the same table at texture 4 and its intensity at buffer 0; it draws the picture's edges as glowing lines
// in the table's colours over a darkened picture.
#include <algorithm>
#include <array>
#include <cmath>

#include "filters/kernels/detail/FilterRows.h"
#include "gpu/KernelRegistry.h"

namespace {

using qvfilterkernels::InputRows;
using qvfilterkernels::OutputRows;
using qvfilterkernels::Span;

constexpr uint32_t kTableSide = 512;
constexpr uint32_t kTileSide = 64;
constexpr uint32_t kTilesPerRow = 8;
constexpr uint32_t kLevels = 64;

// A byte value's place on the 64 levels: the level below and the fraction towards the next.
struct Level {
    uint8_t index;
    float frac;
};

const std::array<Level, 256>& levels()
{
    static const std::array<Level, 256> table = [] {
        std::array<Level, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const float p = float(v) * float(kLevels - 1) / 255.0f;
            const int i = std::min(int(std::floor(p)), int(kLevels - 2));
            t[size_t(v)] = {uint8_t(i), p - float(i)};
        }
        return t;
    }();
    return table;
}

class Table {
public:
    explicit Table(const gpu::Texture* t)
    {
        if (!t || t->width() != kTableSide || t->height() != kTableSide) return;
        const gpu::TexelLayout layout = gpu::texelLayout(t->pixelFormat());
        if (layout.channels != 4 || layout.bytesPerChannel != 1 || !layout.unorm) return;
        t_ = t;
        bgr_ = layout.bgr;
    }
    bool valid() const { return t_ != nullptr; }
    // The table's colour for straight bytes (r, g, b), as 0..255 floats in r, g, b order.
    void lookup(uint8_t r, uint8_t g, uint8_t b, float out[3]) const
    {
        const auto& lv = levels();
        const Level lr = lv[r], lg = lv[g], lb = lv[b];
        float lo[3], hi[3];
        tile(lb.index, lr, lg, lo);
        tile(uint8_t(lb.index + 1), lr, lg, hi);
        for (int c = 0; c < 3; ++c) out[c] = lo[c] + (hi[c] - lo[c]) * lb.frac;
    }

private:
    void tile(uint8_t level, Level x, Level y, float out[3]) const
    {
        const uint32_t tx = (level % kTilesPerRow) * kTileSide + x.index;
        const uint32_t ty = (level / kTilesPerRow) * kTileSide + y.index;
        const uint8_t* r0 = t_->rowPointer(ty) + size_t(tx) * 4;
        const uint8_t* r1 = t_->rowPointer(ty + 1) + size_t(tx) * 4;
        const int ri = bgr_ ? 2 : 0, bi = bgr_ ? 0 : 2;
        const int idx[3] = {ri, 1, bi};
        for (int c = 0; c < 3; ++c) {
            const int k = idx[c];
            const float top = float(r0[k]) + (float(r0[4 + k]) - float(r0[k])) * x.frac;
            const float bottom = float(r1[k]) + (float(r1[4 + k]) - float(r1[k])) * x.frac;
            out[c] = top + (bottom - top) * y.frac;
        }
    }

    const gpu::Texture* t_ = nullptr;
    bool bgr_ = false;
};

inline uint8_t straight(uint8_t v, uint8_t a)
{
    if (a == 255) return v;
    if (a == 0) return 0;
    return uint8_t(std::min(255, (int(v) * 255 + a / 2) / a));
}

// Straight 0..255 value back to a premultiplied byte.
inline uint8_t premultiplied(float v, uint8_t a)
{
    const float c = std::clamp(v, 0.0f, 255.0f);
    return uint8_t(a == 255 ? c + 0.5f : c * float(a) / 255.0f + 0.5f);
}

// Copies the input when there is nothing to recolour with.
void passThrough(const Span& s, InputRows& input, OutputRows& output)
{
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        std::copy_n(input.row(y) + size_t(s.x0) * 4, size_t(s.width()) * 4, output.begin(s.x0, y, s.width()));
        output.commit(s.x0, y, s.width());
    }
}

void lookupFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture&) {
        const Table table(args.texture(4));
        const float intensity = qvfilterkernels::sane(qvfilterkernels::param(args, 7, 1.0f), 0.0f, 1.0f, 1.0f);
        if (!table.valid() || intensity == 0) return passThrough(s, input, output);
        const uint32_t n = s.width();
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            const uint8_t* src = input.row(y) + size_t(s.x0) * 4;
            uint8_t* dst = output.begin(s.x0, y, n);
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* p = src + size_t(i) * 4;
                const uint8_t a = p[3];
                const uint8_t b = straight(p[0], a), g = straight(p[1], a), r = straight(p[2], a);
                float c[3];
                table.lookup(r, g, b, c);
                const float orig[3] = {float(r), float(g), float(b)};
                for (int k = 0; k < 3; ++k) c[k] = orig[k] + (c[k] - orig[k]) * intensity;
                uint8_t* o = dst + size_t(i) * 4;
                o[0] = premultiplied(c[2], a);
                o[1] = premultiplied(c[1], a);
                o[2] = premultiplied(c[0], a);
                o[3] = a;
            }
            output.commit(s.x0, y, n);
        }
    });
}

inline float luma(const uint8_t* p)
{
    return (0.11f * float(p[0]) + 0.59f * float(p[1]) + 0.3f * float(p[2])) / 255.0f;
}

void neonFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture& outTexture) {
        const Table table(args.texture(4));
        const float intensity = qvfilterkernels::sane(qvfilterkernels::param(args, 0, 1.0f), 0.0f, 1.0f, 1.0f);
        const uint32_t n = s.width();
        const int32_t w = int32_t(outTexture.width());
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            const uint8_t* up = input.row(int64_t(y) - 1);
            const uint8_t* mid = input.row(y);
            const uint8_t* down = input.row(int64_t(y) + 1);
            uint8_t* dst = output.begin(s.x0, y, n);
            for (uint32_t i = 0; i < n; ++i) {
                const int32_t x = int32_t(s.x0 + i);
                const size_t l = size_t(std::max(x - 1, 0)) * 4, c = size_t(x) * 4, r = size_t(std::min(x + 1, w - 1)) * 4;
                const float gx = (luma(up + r) + 2 * luma(mid + r) + luma(down + r)) - (luma(up + l) + 2 * luma(mid + l) + luma(down + l));
                const float gy = (luma(down + l) + 2 * luma(down + c) + luma(down + r)) - (luma(up + l) + 2 * luma(up + c) + luma(up + r));
                const float glow = std::min(1.0f, std::sqrt(gx * gx + gy * gy) * 1.5f);
                const uint8_t* p = mid + c;
                const uint8_t a = p[3];
                const uint8_t sb = straight(p[0], a), sg = straight(p[1], a), sr = straight(p[2], a);
                float col[3] = {float(sr), float(sg), float(sb)};
                if (table.valid()) table.lookup(sr, sg, sb, col);
                // Vivid line colour: the table colour stretched to full brightness.
                const float peak = std::max({col[0], col[1], col[2], 1.0f});
                const float orig[3] = {float(sr), float(sg), float(sb)};
                uint8_t* o = dst + size_t(i) * 4;
                for (int k = 0; k < 3; ++k) {
                    const float neon = orig[k] * 0.15f + col[k] * (255.0f / peak) * glow;
                    const float v = orig[k] + (neon - orig[k]) * intensity;
                    o[2 - k] = premultiplied(v, a);
                }
                o[3] = a;
            }
            output.commit(s.x0, y, n);
        }
    });
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageLookupFilter", lookupFilter)
GPU_REGISTER_KERNEL("MetalImageNeonFilter", neonFilter)
