#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gpu/GPUTypes.h"

namespace gpu {

class SamplerState;
class Texture;

// What a GPU function sees of its bindings while its pass runs: textures, parameter bytes (copied when
// the command buffer was committed) and samplers by index. Unbound slots read as null / empty.
struct ResourceTable {
    static constexpr size_t kMaxTextures = 32;
    static constexpr size_t kMaxBuffers = 32;
    static constexpr size_t kMaxSamplers = 16;

    std::array<Texture*, kMaxTextures> textures{};
    std::array<const uint8_t*, kMaxBuffers> buffers{};
    std::array<size_t, kMaxBuffers> bufferLengths{};
    std::array<const SamplerState*, kMaxSamplers> samplers{};

    Texture* texture(size_t i) const { return i < kMaxTextures ? textures[i] : nullptr; }
    const SamplerState* sampler(size_t i) const { return i < kMaxSamplers ? samplers[i] : nullptr; }
    const uint8_t* buffer(size_t i) const { return i < kMaxBuffers ? buffers[i] : nullptr; }
    size_t bufferLength(size_t i) const { return i < kMaxBuffers ? bufferLengths[i] : 0; }
    // Copies sizeof(T) bytes from `offset` of buffer i; false (and `out` unchanged) when they are not there.
    template <class T>
    bool read(size_t i, T& out, size_t offset = 0) const
    {
        const uint8_t* p = buffer(i);
        if (!p || bufferLength(i) < offset + sizeof(T)) return false;
        std::memcpy(&out, p + offset, sizeof(T));
        return true;
    }
};

// A compute dispatch: the grid is threadgroups x threads per threadgroup, which may be larger than the
// texture a kernel writes; kernels leave positions outside their output alone.
struct ComputeArguments : ResourceTable {
    Size threadgroups;
    Size threadsPerThreadgroup;
    Size gridSize;
};

// The part of the grid one call covers: columns [x0, x1) and rows [y0, y1) of grid positions.
struct Tile {
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t x1 = 0;
    uint32_t y1 = 0;
};

// A compute kernel: runs over every position of one tile. The device calls it for the tiles of a dispatch
// from several threads at once; a kernel writes only what its positions own.
using ComputeKernel = void (*)(const ComputeArguments& args, const Tile& tile);

// What a vertex function hands the rasteriser: a clip-space position and up to kMaxVaryings values that
// are interpolated (perspective-correct) across each triangle.
struct VertexOutput {
    static constexpr size_t kMaxVaryings = 8;
    Float4 position;
    std::array<float, kMaxVaryings> varyings{};
};

using VertexFunction = void (*)(const ResourceTable& args, uint32_t vertexId, VertexOutput& out);

// A run of covered pixels of one row: pixels x0 .. x0 + count - 1 of row y, with the interpolated
// varyings of each pixel centre (varying(k)[i] belongs to pixel x0 + i).
struct FragmentSpan {
    uint32_t y = 0;
    uint32_t x0 = 0;
    uint32_t count = 0;
    uint32_t varyingCount = 0;
    std::array<const float*, VertexOutput::kMaxVaryings> varyings{};
    const float* varying(size_t k) const { return k < varyingCount ? varyings[k] : nullptr; }
    // Set when every varying is affine along the span: varying(k)[i] == start[k] + i * step[k].
    bool affine = false;
    std::array<float, VertexOutput::kMaxVaryings> start{};
    std::array<float, VertexOutput::kMaxVaryings> step{};
};

// A fragment function: one colour per covered pixel of the span, written to out[0 .. count - 1].
// Called per span rather than per pixel so that it can work over whole runs.
using FragmentFunction = void (*)(const ResourceTable& args, const FragmentSpan& span, Float4* out);

// The same fragment function over texels: writes the span's colours in the memory layout of `target`
// (count * bytesPerPixel(target) bytes) and returns true, or returns false (nothing written) when it has
// no row form for these bindings or that format, and the rasteriser calls the Float4 form instead.
// Over an affine span it is called before the per-pixel varyings are made (varyings are null then): it
// reads start and step only.
using FragmentRowFunction = bool (*)(const ResourceTable& args, const FragmentSpan& span, PixelFormat target,
                                     uint8_t* out);

} // namespace gpu
