#pragma once

// The YUV to RGB conversion of "MetalImageYUV2RGBFilter" for kernels that work on its rows as they come
// out (bindings as that kernel's). Used on the device's threads.

#include <cstdint>
#include <functional>

#include "gpu/KernelArguments.h"

namespace qvkernels {

// Called with each converted row of an 8-bit output (n texels, blue first when `bgr`) while it is in cache.
using ConvertedRowStep = std::function<void(uint8_t* row, uint32_t n, bool bgr)>;

// An affine map of the converted colour as 0..1 values: channel c (0 red, 1 green, 2 blue) becomes
// m[c][0] r + m[c][1] g + m[c][2] b + m[c][3], clamped and rounded to a code value.
struct ConvertedColorMap {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// Converts the tile's rows of texture 0 from the planes at textures 1 to 3, then runs `step` (if any) on each.
// With a `map`, the 8-bit road applies it inside the conversion, on the colour rounded to code values as the
// step would see it (within one code value of the step), and runs no step; every other road runs the step.
void yuvToRGBRows(const gpu::ComputeArguments& args, const gpu::Tile& tile, const ConvertedColorMap* map,
                  const ConvertedRowStep& step);

} // namespace qvkernels
