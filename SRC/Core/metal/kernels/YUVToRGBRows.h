#pragma once

// The YUV to RGB conversion of "MetalImageYUV2RGBFilter" for kernels that work on its rows as they come
// out (bindings as that kernel's). Used on the device's threads.

#include <cstdint>
#include <functional>

#include "gpu/KernelArguments.h"

namespace qvkernels {

// Called with each converted row of an 8-bit output (n texels, blue first when `bgr`) while it is in cache.
using ConvertedRowStep = std::function<void(uint8_t* row, uint32_t n, bool bgr)>;

// Converts the tile's rows of texture 0 from the planes at textures 1 to 3, then runs `step` (if any) on each.
void yuvToRGBRows(const gpu::ComputeArguments& args, const gpu::Tile& tile, const ConvertedRowStep& step);

} // namespace qvkernels
