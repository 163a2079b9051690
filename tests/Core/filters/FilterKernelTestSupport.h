#pragma once

// Helpers for the kernel tests of the filters: a detailed BGRA8 picture and one kernel run over it.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "../metal/kernels/KernelRig.h"

namespace filterkerneltest {

// Detail in every channel; alpha varies too unless `opaque`.
inline std::vector<uint8_t> detailed(uint32_t w, uint32_t h, bool opaque)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t((x * 37 + y * 11) % 256), p[1] = uint8_t((y * 29 + x * 5) % 256);
            p[2] = uint8_t((x * y * 7) % 256), p[3] = opaque ? 255 : uint8_t(128 + (x * 3 + y) % 128);
        }
    return px;
}

// `kernel` over a w x h BGRA8 output with `in` at texture 1 and the given buffers; the output's bytes.
inline std::vector<uint8_t> run(const char* kernel, const std::vector<uint8_t>& in, uint32_t w, uint32_t h,
                                std::vector<std::pair<uint32_t, std::vector<uint8_t>>> buffers = {})
{
    auto src = kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, w, h, in.data(), w * 4);
    auto dst = kerneltest::texture(gpu::PixelFormat::BGRA8Unorm, w, h);
    kerneltest::Dispatch d;
    d.textures = {{0, dst}, {1, src}};
    d.buffers = std::move(buffers);
    d.gridW = w, d.gridH = h;
    EXPECT_TRUE(d.run(kernel)) << kernel;
    return kerneltest::bytes(*dst);
}

} // namespace filterkerneltest
