#pragma once

// Helpers shared by the engine's kernel files: tile clipping, plane layouts and the YCbCr matrices.
// Sampling lives in the device's pixel layer (gpu/PixelRows.h).
// Header-only, used on the device's threads.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "gpu/KernelArguments.h"
#include "gpu/Texture.h"

namespace qvkernels {

// The part of a tile that lies inside a w x h output.
struct Span2D {
    uint32_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

inline Span2D clip(const gpu::Tile& t, uint32_t w, uint32_t h)
{
    return {t.x0, t.y0, std::min(t.x1, w), std::min(t.y1, h)};
}

inline bool planeLayout(const gpu::Texture& t, uint32_t& channels, bool& sixteen)
{
    switch (t.pixelFormat()) {
    case gpu::PixelFormat::R8Unorm: channels = 1, sixteen = false; return true;
    case gpu::PixelFormat::RG8Unorm: channels = 2, sixteen = false; return true;
    case gpu::PixelFormat::R16Unorm: channels = 1, sixteen = true; return true;
    case gpu::PixelFormat::RG16Unorm: channels = 2, sixteen = true; return true;
    default: return false;
    }
}

// A YCbCr <-> RGB conversion: Y' = (Y - yOffset) * yScale, C' = (C - cOffset) * cScale, and the 3 x 3
// matrix from (Y', Cb', Cr') to (R, G, B) (toRGB) or from (R, G, B) to (Y', Cb', Cr') (toYCbCr).
struct YCbCrConversion {
    float yOffset = 0, yScale = 1, cOffset = 0.5f, cScale = 1;
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // m[row][column]
};

inline void kweights(gpu::YCbCrMatrix matrix, float& kr, float& kb)
{
    if (matrix == gpu::YCbCrMatrix::BT709) {
        kr = 0.2126f, kb = 0.0722f;
    } else if (matrix == gpu::YCbCrMatrix::BT2020) {
        kr = 0.2627f, kb = 0.0593f;
    } else {
        kr = 0.299f, kb = 0.114f;
    }
}

inline void rangeOf(bool fullRange, bool sixteen, YCbCrConversion& c)
{
    const float maxv = sixteen ? 65535.0f : 255.0f;
    const float unit = sixteen ? 256.0f : 1.0f; // 8-bit code values scaled into the sample's bits
    c.cOffset = 128.0f * unit / maxv;
    if (fullRange) {
        c.yOffset = 0, c.yScale = 1, c.cScale = 1;
    } else {
        c.yOffset = 16.0f * unit / maxv;
        c.yScale = maxv / (219.0f * unit);
        c.cScale = maxv / (224.0f * unit);
    }
}

// The matrix of a parameter buffer (3 columns of 4 floats) into c; false when the buffer is not bound.
inline bool readMatrix(const gpu::ResourceTable& args, size_t matrixBuffer, YCbCrConversion& c)
{
    float cols[12];
    if (!args.read(matrixBuffer, cols)) return false;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) c.m[row][col] = cols[col * 4 + row];
    return true;
}

// Decoding: a tagged plane uses its own matrix and range; an untagged one the matrix of the parameter
// buffer (3 columns of 4 floats applied to Y, U, V) with full-range samples.
inline YCbCrConversion decoding(const std::optional<gpu::YCbCrEncoding>& tag, bool sixteen, const gpu::ResourceTable& args,
                                size_t matrixBuffer)
{
    YCbCrConversion c;
    rangeOf(tag ? tag->fullRange : true, sixteen, c);
    if (tag) {
        float kr, kb;
        kweights(tag->matrix, kr, kb);
        const float kg = 1 - kr - kb;
        const float rCr = 2 * (1 - kr), bCb = 2 * (1 - kb);
        const float gCb = -2 * kb * (1 - kb) / kg, gCr = -2 * kr * (1 - kr) / kg;
        const float m[3][3] = {{1, 0, rCr}, {1, gCb, gCr}, {1, bCb, 0}};
        std::memcpy(c.m, m, sizeof(m));
        return c;
    }
    if (!readMatrix(args, matrixBuffer, c)) {
        // No matrix bound: the full-range BT.601 conversion.
        const float m[3][3] = {{1, 0, 1.402f}, {1, -0.344136f, -0.714136f}, {1, 1.772f, 0}};
        std::memcpy(c.m, m, sizeof(m));
    }
    return c;
}

// Encoding to 8-bit planes: a tagged output plane uses its own matrix and range; an untagged one the
// matrix of the parameter buffer (columns multiplying R, G, B) with full-range samples.
inline YCbCrConversion encoding(const std::optional<gpu::YCbCrEncoding>& tag, const gpu::ResourceTable& args,
                                size_t matrixBuffer)
{
    YCbCrConversion c;
    rangeOf(tag ? tag->fullRange : true, false, c);
    if (tag) {
        float kr, kb;
        kweights(tag->matrix, kr, kb);
        const float kg = 1 - kr - kb;
        const float m[3][3] = {{kr, kg, kb},
                               {-kr / (2 * (1 - kb)), -kg / (2 * (1 - kb)), 0.5f},
                               {0.5f, -kg / (2 * (1 - kr)), -kb / (2 * (1 - kr))}};
        std::memcpy(c.m, m, sizeof(m));
        return c;
    }
    if (!readMatrix(args, matrixBuffer, c)) {
        const float m[3][3] = {{0.299f, 0.587f, 0.114f}, {-0.16874f, -0.33126f, 0.5f}, {0.5f, -0.41869f, -0.08131f}};
        std::memcpy(c.m, m, sizeof(m));
    }
    return c;
}

inline void toRGB(const YCbCrConversion& c, float y, float cb, float cr, float& r, float& g, float& b)
{
    const float yy = (y - c.yOffset) * c.yScale, u = (cb - c.cOffset) * c.cScale, v = (cr - c.cOffset) * c.cScale;
    r = c.m[0][0] * yy + c.m[0][1] * u + c.m[0][2] * v;
    g = c.m[1][0] * yy + c.m[1][1] * u + c.m[1][2] * v;
    b = c.m[2][0] * yy + c.m[2][1] * u + c.m[2][2] * v;
}

// Returns code values as 0..1 samples of the output planes.
inline void toYCbCr(const YCbCrConversion& c, float r, float g, float b, float& y, float& cb, float& cr)
{
    const float yy = c.m[0][0] * r + c.m[0][1] * g + c.m[0][2] * b;
    const float u = c.m[1][0] * r + c.m[1][1] * g + c.m[1][2] * b;
    const float v = c.m[2][0] * r + c.m[2][1] * g + c.m[2][2] * b;
    y = yy / c.yScale + c.yOffset;
    cb = u / c.cScale + c.cOffset;
    cr = v / c.cScale + c.cOffset;
}

} // namespace qvkernels
