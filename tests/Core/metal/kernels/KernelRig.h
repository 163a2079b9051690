/*
 * Lets a test upload pixels, dispatch a compute kernel by name and read the result back on the
 * CPU. A Dispatch pairs textures and raw byte buffers with their binding indices, and its run()
 * blocks until the command buffer completes. The caller keeps its own shared pointer to an output
 * texture and passes it to bytes() after run() returns, since only then is the kernel's output
 * there.
 */
#pragma once

// Runs one engine kernel with given bindings and waits for it.

#include <memory>
#include <vector>

#include "gpu/Buffer.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"

namespace kerneltest {

inline std::shared_ptr<gpu::Device> device()
{
    return gpu::Device::systemDefaultDevice();
}

inline std::shared_ptr<gpu::Texture> texture(gpu::PixelFormat f, uint32_t w, uint32_t h, const void* bytes = nullptr,
                                             size_t row = 0, std::optional<gpu::YCbCrEncoding> tag = std::nullopt)
{
    auto d = gpu::TextureDescriptor::texture2D(f, w, h, false);
    d.ycbcrEncoding = tag;
    auto t = device()->newTexture(d);
    // Without bytes nothing is uploaded, which is how outputs are made; row is the source stride
    // in bytes and counts only with an upload.
    if (t && bytes) t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, bytes, row);
    return t;
}

inline std::vector<uint8_t> bytes(const gpu::Texture& t)
{
    const size_t bpp = gpu::bytesPerPixel(t.pixelFormat());
    std::vector<uint8_t> out(size_t(t.width()) * t.height() * bpp);
    // Rows come back with no padding, so texel (x, y) starts at (y * width + x) * bpp.
    t.getBytes(out.data(), t.width() * bpp, gpu::Region::make2D(0, 0, t.width(), t.height()), 0);
    return out;
}

inline std::shared_ptr<gpu::SamplerState> linearSampler()
{
    gpu::SamplerDescriptor d;
    d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
    return device()->newSamplerState(d);
}

struct Dispatch {
    std::vector<std::pair<uint32_t, std::shared_ptr<gpu::Texture>>> textures;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> buffers;
    bool sampler = true;
    // Grid: one thread per position of gridW x gridH, in groups of 32 x 32 (1 x 1 for a single thread).
    uint64_t gridW = 0, gridH = 0;

    // False when the library has no such kernel.
    bool run(const char* name) const
    {
        auto pipeline = device()->newComputePipelineState(
            device()->newDefaultLibrary()->newFunctionWithName(QString::fromLatin1(name)));
        if (!pipeline) return false;
        auto cb = device()->newCommandQueue()->commandBuffer();
        auto enc = cb->computeCommandEncoder();
        enc->setComputePipelineState(pipeline);
        for (const auto& [i, t] : textures) enc->setTexture(t, i);
        for (const auto& [i, b] : buffers) enc->setBytes(b.data(), b.size(), i);
        if (sampler) enc->setSamplerState(linearSampler(), 0);
        // Group counts round up: a 37 x 6 grid gives 68 / 32 = 2 by 37 / 32 = 1 groups, so threads
        // beyond the grid's edge run too.
        const uint64_t tw = gridW == 1 && gridH == 1 ? 1 : 32, th = tw;
        enc->dispatchThreadgroups({(gridW + tw - 1) / tw, (gridH + th - 1) / th, 1}, {tw, th, 1});
        enc->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        return true;
    }
};

// n counts elements, not bytes: 4 floats become 16 bytes.
template <class T>
std::vector<uint8_t> asBytes(const T* values, size_t n)
{
    const auto* p = reinterpret_cast<const uint8_t*>(values);
    return std::vector<uint8_t>(p, p + n * sizeof(T));
}

} // namespace kerneltest
