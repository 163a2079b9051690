#pragma once

// Mapping pictures onto a fixed palette of at most 256 colours with error diffusion, for the GIF writer.
//
// `GifPaletteMap` answers "which palette colour is nearest" exactly, under a weighted squared RGB distance,
// from a grid of 32 x 32 x 32 cells that each list the few colours that can be nearest to a point inside
// them. `gifDitherRows` maps rows of opaque RGBA pixels (R in the low byte) with serpentine Floyd-Steinberg
// diffusion, applied in full where the plain mapping would lay long runs of one colour (bands) and in part
// where the source is busy or the plain mapping changes colour from pixel to pixel anyway; an error too
// small to see is not applied, and a large one is carried in part only. The result depends only on the
// palette, the pixels and the strength.
//
// A map is immutable once made: any number of threads may use one at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct GifRgb {
    uint8_t r = 0, g = 0, b = 0;
};

class GifPaletteMap {
public:
    // `colors[0 .. count)` (count 1 .. 256).
    GifPaletteMap(const GifRgb* colors, int count);

    int count() const { return count_; }
    const GifRgb& color(int index) const { return colors_[size_t(index)]; }
    // The index of the nearest colour to (r, g, b) (0 .. 255 each); of equally near ones, the lowest index.
    uint8_t nearest(int r, int g, int b) const;
    // The distance `nearest` minimises.
    static int distance(int dr, int dg, int db) { return 3 * dr * dr + 4 * dg * dg + 2 * db * db; }

private:
    std::array<GifRgb, 256> colors_{};
    int count_ = 0;
    // Per cell, the range of `candidates_` that lists the colours that may be nearest to a point in it.
    struct Candidate {
        int cellDistance; // the least distance from the colour to a point of the cell
        uint8_t index;
    };
    std::vector<uint32_t> cellStart_;
    std::vector<Candidate> candidates_;
};

// Maps `rows` rows of `width` pixels (row r at `in[r]`) into indices (row r at `out[r]`), diffusing
// `strength` (0 .. 1) of each pixel's error onto the pixels not yet mapped; the diffusion starts afresh at
// the first row.
void gifDitherRows(const GifPaletteMap& map, const uint32_t* const* in, uint8_t* const* out, int width, int rows,
                   float strength);
