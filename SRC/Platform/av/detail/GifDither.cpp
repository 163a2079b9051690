#include "av/detail/GifDither.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr int kCellShift = 3;
constexpr int kCellsPerSide = 256 >> kCellShift;
constexpr int kCellSide = 1 << kCellShift;
// A diffused error is limited to this much per channel: a pixel far from every palette colour (a saturated
// spot on a muted palette) would otherwise push its error across many pixels after it.
constexpr int kMaxCarriedError = 48;
// An error carried into a pixel that is smaller than this (squared, in 16ths of a level, all channels) is
// not applied there: it would change the pixel's colour by less than a level and a half, too little to
// see, and dithered noise in nearly flat areas costs file size.
constexpr int kLeastAppliedError = 520;
// How strongly a contrast in the source (the largest channel difference across a pixel, 0 .. 255) lessens
// its dithering, and the weight of the level that stays at the strongest edges (of 255).
constexpr int kEdgeGain = 16;
constexpr int kEdgeFloor = 128;
// How long a run of one colour in the plain mapping must be to get most of the dithering: a run's level
// is 1 - kRunWeight / (kRunWeight + n), n counting 10 for each of its pixels and 15 for each pixel of its
// colour just above or below it.
constexpr int kRunWeight = 60;

int cellOf(int r, int g, int b)
{
    return (r >> kCellShift) * kCellsPerSide * kCellsPerSide + (g >> kCellShift) * kCellsPerSide + (b >> kCellShift);
}

int channel(uint32_t p, int k)
{
    return int(p >> (8 * k) & 0xff);
}

} // namespace

GifPaletteMap::GifPaletteMap(const GifRgb* colors, int count) : count_(std::clamp(count, 1, 256))
{
    std::copy(colors, colors + count_, colors_.begin());
    // Per channel and cell, each colour's nearest and farthest distance to the cell's span of values.
    struct Span {
        std::array<int, 256> nearest, farthest;
    };
    auto spans = [&](auto channel) {
        std::vector<Span> out(kCellsPerSide);
        for (int cell = 0; cell < kCellsPerSide; ++cell) {
            const int lo = cell * kCellSide, hi = lo + kCellSide - 1;
            for (int i = 0; i < count_; ++i) {
                const int v = channel(colors_[size_t(i)]);
                out[size_t(cell)].nearest[size_t(i)] = v < lo ? lo - v : v > hi ? v - hi : 0;
                out[size_t(cell)].farthest[size_t(i)] = std::max(std::abs(v - lo), std::abs(v - hi));
            }
        }
        return out;
    };
    const auto rs = spans([](const GifRgb& c) { return int(c.r); });
    const auto gs = spans([](const GifRgb& c) { return int(c.g); });
    const auto bs = spans([](const GifRgb& c) { return int(c.b); });

    const size_t cells = size_t(kCellsPerSide) * kCellsPerSide * kCellsPerSide;
    cellStart_.assign(cells + 1, 0);
    std::array<int, 256> near{};
    size_t cell = 0;
    for (int cr = 0; cr < kCellsPerSide; ++cr)
        for (int cg = 0; cg < kCellsPerSide; ++cg)
            for (int cb = 0; cb < kCellsPerSide; ++cb, ++cell) {
                const Span &r = rs[size_t(cr)], &g = gs[size_t(cg)], &b = bs[size_t(cb)];
                // No point of the cell is farther than `bound` from its nearest colour, so a colour that is
                // farther than that from every point of the cell is never the nearest.
                int bound = INT_MAX;
                for (size_t i = 0; i < size_t(count_); ++i) {
                    bound = std::min(bound, distance(r.farthest[i], g.farthest[i], b.farthest[i]));
                    near[i] = distance(r.nearest[i], g.nearest[i], b.nearest[i]);
                }
                const size_t first = candidates_.size();
                for (size_t i = 0; i < size_t(count_); ++i)
                    if (near[i] <= bound) candidates_.push_back({near[i], uint8_t(i)});
                // Nearest to the cell first (ties by index), so that a search can stop early.
                std::sort(candidates_.begin() + std::ptrdiff_t(first), candidates_.end(),
                          [](const Candidate& a, const Candidate& b) {
                              return a.cellDistance != b.cellDistance ? a.cellDistance < b.cellDistance
                                                                      : a.index < b.index;
                          });
                cellStart_[cell + 1] = uint32_t(candidates_.size());
            }
}

uint8_t GifPaletteMap::nearest(int r, int g, int b) const
{
    const int cell = cellOf(r, g, b);
    const Candidate* it = candidates_.data() + cellStart_[size_t(cell)];
    const Candidate* end = candidates_.data() + cellStart_[size_t(cell) + 1];
    uint8_t best = it->index;
    int bestDistance = INT_MAX;
    // A candidate farther from the whole cell than the best found so far cannot be nearer; one as far may
    // tie it and wins only with a lower index.
    for (; it != end && it->cellDistance <= bestDistance; ++it) {
        const GifRgb& c = colors_[it->index];
        const int d = distance(r - c.r, g - c.g, b - c.b);
        if (d < bestDistance || (d == bestDistance && it->index < best)) {
            bestDistance = d;
            best = it->index;
        }
    }
    return best;
}

namespace {

// A small cache of nearest colours, by exact colour: neighbouring pixels repeat colours often.
class NearestCache {
public:
    explicit NearestCache(const GifPaletteMap& map) : map_(map) { keys_.fill(0); }
    uint8_t nearest(int r, int g, int b)
    {
        const uint32_t key = 0x1000000u | uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
        const size_t slot = (key * 2654435761u) >> (32 - kBits);
        if (keys_[slot] != key) {
            keys_[slot] = key;
            values_[slot] = map_.nearest(r, g, b);
        }
        return values_[slot];
    }

private:
    static constexpr int kBits = 12;
    const GifPaletteMap& map_;
    std::array<uint32_t, 1 << kBits> keys_;
    std::array<uint8_t, 1 << kBits> values_{};
};

// Scratch of one thread's mappings, reused from band to band and frame to frame.
struct DitherScratch {
    std::vector<uint8_t> plain;
    std::vector<uint16_t> level;
    std::vector<int> here, below;
};

// Per pixel of the rows, how much of the error carried into it is applied (0 .. 256 for `strength`):
// less across edges of the source, where a dither pattern only adds noise, and less where the plain
// (undithered) mapping changes colour from pixel to pixel anyway; in full where it lays long runs of one
// colour, the bands that dithering is for.
void ditherLevels(const uint32_t* const* in, int width, int rows, int strength, const std::vector<uint8_t>& plain,
                  std::vector<uint16_t>& level)
{
    // Per contrast (0 .. 255), the part of the level that stays, in 256ths.
    static const std::array<int, 256> edgeLevel = [] {
        std::array<int, 256> out{};
        for (int c = 0; c < 256; ++c)
            out[size_t(c)] = ((255 - std::min(255, c * kEdgeGain)) + kEdgeFloor) * 256 / (255 + kEdgeFloor);
        return out;
    }();
    level.resize(size_t(width) * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        const uint32_t* up = in[y > 0 ? y - 1 : y];
        const uint32_t* here = in[y];
        const uint32_t* down = in[y + 1 < rows ? y + 1 : y];
        const uint8_t* row = plain.data() + size_t(y) * size_t(width);
        const uint8_t* above = y > 0 ? row - width : nullptr;
        const uint8_t* under = y + 1 < rows ? row + width : nullptr;
        uint16_t* out = level.data() + size_t(y) * size_t(width);
        for (int start = 0; start < width;) {
            const uint8_t colour = row[start];
            int end = start + 1;
            while (end < width && row[end] == colour) ++end;
            int neighbours = 10 * (end - start);
            for (int x = start; x < end; ++x) {
                if (above && above[x] == colour) neighbours += 15;
                if (under && under[x] == colour) neighbours += 15;
            }
            // strength x (1 - w / (w + n)), in 256ths of 256ths.
            const int run = strength * neighbours / (kRunWeight + neighbours);
            for (int x = start; x < end; ++x) {
                const uint32_t l = here[x > 0 ? x - 1 : x], r = here[x + 1 < width ? x + 1 : x];
                int contrast = 0;
                for (int k = 0; k < 3; ++k) {
                    contrast = std::max(contrast, std::abs(channel(l, k) - channel(r, k)));
                    contrast = std::max(contrast, std::abs(channel(up[x], k) - channel(down[x], k)));
                }
                out[x] = uint16_t(run * edgeLevel[size_t(contrast)] >> 8);
            }
            start = end;
        }
    }
}

} // namespace

void gifDitherRows(const GifPaletteMap& map, const uint32_t* const* in, uint8_t* const* out, int width, int rows,
                   float strength)
{
    if (width <= 0 || rows <= 0) return;
    const int scale = int(std::clamp(strength, 0.0f, 1.0f) * 256.0f + 0.5f);
    NearestCache cache(map);
    thread_local DitherScratch scratch;
    // The plain mapping: each pixel to its nearest colour.
    std::vector<uint8_t>& plain = scratch.plain;
    plain.resize(size_t(width) * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = plain.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = in[y][x];
            row[x] = cache.nearest(channel(p, 0), channel(p, 1), channel(p, 2));
        }
    }
    if (scale == 0) {
        for (int y = 0; y < rows; ++y) std::copy_n(plain.data() + size_t(y) * size_t(width), width, out[y]);
        return;
    }
    std::vector<uint16_t>& level = scratch.level;
    ditherLevels(in, width, rows, scale, plain, level);
    // Errors in 16ths, three channels a pixel, one pixel of margin at either end; `here` is the row being
    // mapped, `below` the next.
    std::vector<int>& here = scratch.here;
    std::vector<int>& below = scratch.below;
    here.assign(size_t(width + 2) * 3, 0);
    below.assign(size_t(width + 2) * 3, 0);
    for (int y = 0; y < rows; ++y) {
        const uint32_t* src = in[y];
        const uint16_t* levels = level.data() + size_t(y) * size_t(width);
        uint8_t* dst = out[y];
        // Serpentine: even rows left to right, odd rows right to left.
        const bool forward = (y & 1) == 0;
        const int step = forward ? 1 : -1;
        for (int n = 0; n < width; ++n) {
            const int x = forward ? n : width - 1 - n;
            const uint32_t p = src[x];
            int* e = here.data() + size_t(x + 1) * 3;
            const int s = e[0] * e[0] + e[1] * e[1] + e[2] * e[2] < kLeastAppliedError ? 0 : levels[x];
            const int r = std::clamp(channel(p, 0) + ((e[0] * s / 256 + 8) >> 4), 0, 255);
            const int g = std::clamp(channel(p, 1) + ((e[1] * s / 256 + 8) >> 4), 0, 255);
            const int b = std::clamp(channel(p, 2) + ((e[2] * s / 256 + 8) >> 4), 0, 255);
            const uint8_t index = s ? cache.nearest(r, g, b) : plain[size_t(y) * size_t(width) + size_t(x)];
            dst[x] = index;
            const GifRgb& c = map.color(index);
            const int err[3] = {std::clamp(r - c.r, -kMaxCarriedError, kMaxCarriedError),
                                std::clamp(g - c.g, -kMaxCarriedError, kMaxCarriedError),
                                std::clamp(b - c.b, -kMaxCarriedError, kMaxCarriedError)};
            // 7/16 ahead, 3/16 behind below, 5/16 below, 1/16 ahead below.
            int* ahead = e + 3 * step;
            int* under = below.data() + size_t(x + 1) * 3;
            int* underBehind = under - 3 * step;
            int* underAhead = under + 3 * step;
            for (int k = 0; k < 3; ++k) {
                ahead[k] += err[k] * 7;
                underBehind[k] += err[k] * 3;
                under[k] += err[k] * 5;
                underAhead[k] += err[k];
            }
        }
        here.swap(below);
        std::fill(below.begin(), below.end(), 0);
    }
}
