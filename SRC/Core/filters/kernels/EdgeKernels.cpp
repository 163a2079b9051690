// The edge-map and mask steps: "kDirectionalSobelEdgeDetection", "kDirectionalNonmaximumSuppression",
// "kNearbyTexelSamplingFilter", "MetalImageOutlineFilter" and "QVMetalImageFeatherFilter". Output at
// texture 0, input at texture 1; neighbours outside the picture repeat its edge.
#include <algorithm>
#include <cmath>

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

// Red: the gradient's size (clamped to 1); green and blue: its direction as (x, y) / size mapped to 0..1.
void sobelEdges(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    forEachNeighbourhood<1>(args, tile, [](const uint8_t* const* r, int32_t w, int32_t x, uint8_t* o) {
        const size_t l = at(x - 1, w), c = at(x, w), rr = at(x + 1, w);
        const float tl = luma(r[0] + l), t = luma(r[0] + c), tr = luma(r[0] + rr);
        const float ml = luma(r[1] + l), mr = luma(r[1] + rr);
        const float bl = luma(r[2] + l), b = luma(r[2] + c), br = luma(r[2] + rr);
        const float gx = (tr + 2 * mr + br) - (tl + 2 * ml + bl);
        const float gy = (bl + 2 * b + br) - (tl + 2 * t + tr);
        const float size = std::sqrt(gx * gx + gy * gy);
        const float dx = size > 1e-6f ? gx / size : 0.0f, dy = size > 1e-6f ? gy / size : 0.0f;
        // BGRA: blue the y direction, green the x direction, red the size.
        o[0] = unorm(dy * 0.5f + 0.5f);
        o[1] = unorm(dx * 0.5f + 0.5f);
        o[2] = unorm(size);
        o[3] = 255;
    });
}

// Keeps a texel of the Sobel map only where it is the largest along its gradient, scaled between the lower
// (buffer 1) and upper (buffer 0) thresholds: white for strong edges, black elsewhere.
void nonMaximumSuppression(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float upper = qvfilterkernels::sane(qvfilterkernels::param(args, 0, 0.4f), 0.0f, 1.0f, 0.4f);
    const float lower = qvfilterkernels::sane(qvfilterkernels::param(args, 1, 0.1f), 0.0f, 1.0f, 0.1f);
    forEachNeighbourhood<1>(args, tile, [&](const uint8_t* const* r, int32_t w, int32_t x, uint8_t* o) {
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
    });
}

// The largest of each channel over the texel and its eight neighbours.
void nearbyTexelSampling(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    forEachNeighbourhood<1>(args, tile, [](const uint8_t* const* r, int32_t w, int32_t x, uint8_t* o) {
        for (int ch = 0; ch < 4; ++ch) {
            uint8_t m = 0;
            for (int k = 0; k < 3; ++k)
                for (int d = -1; d <= 1; ++d) m = std::max(m, r[k][at(x + d, w) + size_t(ch)]);
            o[ch] = m;
        }
    });
}

// White, as opaque as the alpha's change across the neighbourhood: the mask's border.
void outline(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    forEachNeighbourhood<1>(args, tile, [](const uint8_t* const* r, int32_t w, int32_t x, uint8_t* o) {
        uint8_t lo = 255, hi = 0;
        for (int k = 0; k < 3; ++k)
            for (int d = -1; d <= 1; ++d) {
                const uint8_t a = r[k][at(x + d, w) + 3];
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
