// The edge-map and mask steps: "kDirectionalSobelEdgeDetection", "kDirectionalNonmaximumSuppression",
// "kNearbyTexelSamplingFilter", "MetalImageOutlineFilter" and "QVMetalImageFeatherFilter". Output at
// texture 0, input at texture 1; neighbours outside the picture repeat its edge.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/kernels/detail/EdgeRows.h"
#include "filters/kernels/detail/FilterRows.h"
#include "gpu/KernelRegistry.h"

namespace {

using qvfilterkernels::InputRows;
using qvfilterkernels::OutputRows;
using qvfilterkernels::Span;

// Runs fn(rows, x, y, out) for every output texel of the tile, where rows[k] is input row y - reach + k
// (2 reach + 1 rows, each of the output's width, BGRA8) and out the 4 bytes to write.
template <int Reach, class Fn>
void forEachNeighbourhood(const gpu::ComputeArguments& args, const gpu::Tile& tile, Fn&& fn)
{
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture& outTexture) {
        const int32_t w = int32_t(outTexture.width());
        const uint8_t* rows[2 * Reach + 1];
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            for (int k = 0; k <= 2 * Reach; ++k) rows[k] = input.row(int64_t(y) - Reach + k);
            uint8_t* dst = output.begin(s.x0, y, s.width());
            for (uint32_t i = 0; i < s.width(); ++i) fn(rows, w, int32_t(s.x0 + i), dst + size_t(i) * 4);
            output.commit(s.x0, y, s.width());
        }
    });
}

inline size_t at(int32_t x, int32_t w)
{
    return size_t(std::clamp(x, 0, w - 1)) * 4;
}

inline float luma(const uint8_t* p)
{
    return (0.11f * float(p[0]) + 0.59f * float(p[1]) + 0.3f * float(p[2])) / 255.0f;
}

inline uint8_t unorm(float v)
{
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Columns x0 - 1 .. x0 + n of row r (edge texels repeated) as luma 0..1, into `out` (n + 2 values): the
// columns inside the picture on SIMD, the rest here.
inline void lumaRow(const uint8_t* r, int32_t w, int32_t x0, uint32_t n, float* out)
{
    const int32_t lo = std::max(0, 1 - x0), hi = std::max(lo, std::min(int32_t(n) + 2, w - x0 + 1));
    const int32_t done = lo + int32_t(qvfilterkernels::lumaRow8(r + size_t(x0 - 1 + lo) * 4, size_t(hi - lo), out + lo));
    for (int32_t j = 0; j < lo; ++j) out[j] = luma(r + at(x0 - 1 + j, w));
    for (int32_t j = done; j < int32_t(n) + 2; ++j) out[j] = luma(r + at(x0 - 1 + j, w));
}

// Red: the gradient's size (clamped to 1); green and blue: its direction as (x, y) / size mapped to 0..1.
// The luma of each input row is worked out once per row, not once per neighbour.
void sobelEdges(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture& outTexture) {
        const int32_t w = int32_t(outTexture.width());
        const uint32_t n = s.width();
        thread_local std::vector<float> lumas;
        lumas.resize(size_t(n + 2) * 3);
        float* rows[3] = {lumas.data(), lumas.data() + (n + 2), lumas.data() + 2 * (n + 2)};
        lumaRow(input.row(int64_t(s.y0) - 1), w, int32_t(s.x0), n, rows[0]);
        lumaRow(input.row(s.y0), w, int32_t(s.x0), n, rows[1]);
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            lumaRow(input.row(int64_t(y) + 1), w, int32_t(s.x0), n, rows[2]);
            const float* t = rows[0];
            const float* m = rows[1];
            const float* b = rows[2];
            uint8_t* o = output.begin(s.x0, y, n);
            for (size_t i = qvfilterkernels::sobelRow8(t, m, b, n, o); i < n; ++i) {
                const float gx = (t[i + 2] + 2 * m[i + 2] + b[i + 2]) - (t[i] + 2 * m[i] + b[i]);
                const float gy = (b[i] + 2 * b[i + 1] + b[i + 2]) - (t[i] + 2 * t[i + 1] + t[i + 2]);
                const float size = std::sqrt(gx * gx + gy * gy);
                const float inv = size > 1e-6f ? 1.0f / size : 0.0f;
                // BGRA: blue the y direction, green the x direction, red the size.
                o[size_t(i) * 4] = unorm(gy * inv * 0.5f + 0.5f);
                o[size_t(i) * 4 + 1] = unorm(gx * inv * 0.5f + 0.5f);
                o[size_t(i) * 4 + 2] = unorm(size);
                o[size_t(i) * 4 + 3] = 255;
            }
            output.commit(s.x0, y, n);
            std::rotate(rows, rows + 1, rows + 3);
        }
    });
}

// Keeps a texel of the Sobel map only where it is the largest along its gradient, scaled between the lower
// (buffer 1) and upper (buffer 0) thresholds: white for strong edges, black elsewhere.
void nonMaximumSuppression(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float upper = qvfilterkernels::sane(qvfilterkernels::param(args, 0, 0.4f), 0.0f, 1.0f, 0.4f);
    const float lower = qvfilterkernels::sane(qvfilterkernels::param(args, 1, 0.1f), 0.0f, 1.0f, 0.1f);
    const auto pixel = [&](const uint8_t* const* r, int32_t w, int32_t x, uint8_t* o) {
        const uint8_t* c = r[1] + at(x, w);
        const float size = float(c[2]) / 255.0f;
        const float dx = float(c[1]) / 127.5f - 1.0f, dy = float(c[0]) / 127.5f - 1.0f;
        const int32_t sx = int32_t(std::lround(dx)), sy = int32_t(std::lround(dy));
        const float ahead = float(r[1 + sy][at(x + sx, w) + 2]) / 255.0f;
        const float behind = float(r[1 - sy][at(x - sx, w) + 2]) / 255.0f;
        float v = 0;
        if (size >= ahead && size >= behind && size > lower)
            v = upper > lower ? std::clamp((size - lower) / (upper - lower), 0.0f, 1.0f) : 1.0f;
        o[0] = o[1] = o[2] = unorm(v);
        o[3] = 255;
    };
    // Columns whose neighbours all lie inside on SIMD, the edge columns and the tail here.
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture& outTexture) {
        const int32_t w = int32_t(outTexture.width());
        const size_t first = std::max<size_t>(s.x0, 1), end = std::max(first, std::min<size_t>(s.x1, size_t(std::max(w - 1, 0))));
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            const uint8_t* rows[3] = {input.row(int64_t(y) - 1), input.row(y), input.row(int64_t(y) + 1)};
            uint8_t* dst = output.begin(s.x0, y, s.width());
            uint8_t* atColumn0 = dst - size_t(s.x0) * 4;
            const size_t done = qvfilterkernels::suppressRow8(rows[0], rows[1], rows[2], first, end, lower, upper, atColumn0);
            for (size_t x = s.x0; x < first && x < s.x1; ++x) pixel(rows, w, int32_t(x), atColumn0 + x * 4);
            for (size_t x = done; x < s.x1; ++x) pixel(rows, w, int32_t(x), atColumn0 + x * 4);
            output.commit(s.x0, y, s.width());
        }
    });
}

// The largest of each channel over the texel and its eight neighbours: the largest of the three rows per
// column first, then of three neighbouring columns.
void nearbyTexelSampling(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture& outTexture) {
        const int32_t w = int32_t(outTexture.width());
        const uint32_t n = s.width();
        thread_local std::vector<uint8_t> columns;
        columns.resize(size_t(n + 2) * 4);
        // Columns x0 - 1 .. x0 + n; the ones outside the picture repeat its edge column.
        const int32_t first = int32_t(s.x0) - 1;
        const int32_t lo = std::max(first, 0), hi = std::min(first + int32_t(n) + 2, w);
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            const uint8_t* r0 = input.row(int64_t(y) - 1);
            const uint8_t* r1 = input.row(y);
            const uint8_t* r2 = input.row(int64_t(y) + 1);
            uint8_t* c = columns.data() + size_t(lo - first) * 4;
            const size_t from = size_t(lo) * 4, count = size_t(hi - lo) * 4;
            for (size_t k = 0; k < count; ++k) c[k] = std::max(std::max(r0[from + k], r1[from + k]), r2[from + k]);
            if (first < 0) std::memcpy(columns.data(), columns.data() + 4, 4);
            if (hi < first + int32_t(n) + 2)
                std::memcpy(columns.data() + size_t(n + 1) * 4, columns.data() + size_t(n) * 4, 4);
            const uint8_t* m = columns.data();
            uint8_t* o = output.begin(s.x0, y, n);
            for (size_t k = 0; k < size_t(n) * 4; ++k) o[k] = std::max(std::max(m[k], m[k + 4]), m[k + 8]);
            output.commit(s.x0, y, n);
        }
    });
}

// White, as opaque as the coverage's change across the neighbourhood: the mask's border. A texel's coverage
// is its brightest premultiplied colour channel, which is its alpha for a white shape on a transparent
// ground and its grey level for an opaque grey mask, so both kinds of mask get their border.
void outline(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    forEachNeighbourhood<1>(args, tile, [](const uint8_t* const* r, int32_t w, int32_t x, uint8_t* o) {
        uint8_t lo = 255, hi = 0;
        for (int k = 0; k < 3; ++k)
            for (int d = -1; d <= 1; ++d) {
                const uint8_t* t = r[k] + at(x + d, w);
                const uint8_t a = std::max(std::max(t[0], t[1]), t[2]);
                lo = std::min(lo, a), hi = std::max(hi, a);
            }
        o[0] = o[1] = o[2] = o[3] = uint8_t(hi - lo);
    });
}

// The 5 x 5 average (premultiplied, so colour follows its alpha).
void feather(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    forEachNeighbourhood<2>(args, tile, [](const uint8_t* const* r, int32_t w, int32_t x, uint8_t* o) {
        for (int ch = 0; ch < 4; ++ch) {
            int sum = 0;
            for (int k = 0; k < 5; ++k)
                for (int d = -2; d <= 2; ++d) sum += r[k][at(x + d, w) + size_t(ch)];
            o[ch] = uint8_t((sum + 12) / 25);
        }
    });
}

} // namespace

GPU_REGISTER_KERNEL("kDirectionalSobelEdgeDetection", sobelEdges)
GPU_REGISTER_KERNEL("kDirectionalNonmaximumSuppression", nonMaximumSuppression)
GPU_REGISTER_KERNEL("kNearbyTexelSamplingFilter", nearbyTexelSampling)
GPU_REGISTER_KERNEL("MetalImageOutlineFilter", outline)
GPU_REGISTER_KERNEL("QVMetalImageFeatherFilter", feather)
