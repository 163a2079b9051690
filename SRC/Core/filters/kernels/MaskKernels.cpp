// Grey conversion and the mask kernel. Output at texture 0, input at texture 1.
#include <algorithm>
#include <cmath>

#include "filters/kernels/detail/FilterKernelSupport.h"
#include "gpu/KernelRegistry.h"

namespace {

// BT.601 luma in every colour channel, alpha kept.
void grayscale(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::shadePicture(args, tile, [](uint32_t, uint32_t, gpu::Float4& c) {
        c.x = c.y = c.z = 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
    });
}

// Keeps each pixel as far as the lookup texture (texture 4) lets it through: its grey level times its
// alpha, placed with its centre at (0.5 + x, 0.5 + y) and ScaleX x ScaleY of the picture's size; outside
// it nothing passes. Buffers 0 invert flag, 1 x, 2 y, 3 ScaleX, 4 ScaleY. Without a lookup texture the
// picture passes unchanged. Pictures are premultiplied, so every channel is scaled.
void maskFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* mask = args.texture(4);
    uint8_t invert = 0;
    float x = 0, y = 0, sx = 0, sy = 0;
    args.read(0, invert), args.read(1, x), args.read(2, y), args.read(3, sx), args.read(4, sy);
    gpu::Texture* out = args.texture(0);
    if (!out) return;
    if (!mask || mask->width() == 0 || mask->height() == 0) {
        qvfilterkernels::shadePicture(args, tile, [](uint32_t, uint32_t, gpu::Float4&) {});
        return;
    }
    const gpu::SamplerState sampler([] {
        gpu::SamplerDescriptor d = qvfilterkernels::linearClamp();
        d.normalizedCoordinates = true;
        return d;
    }());
    const float W = float(out->width()), H = float(out->height());
    const bool placed = std::isfinite(x) && std::isfinite(y) && std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0;
    qvfilterkernels::shadePicture(args, tile, [&](uint32_t px, uint32_t py, gpu::Float4& c) {
        float pass = 0;
        if (placed) {
            const float u = ((px + 0.5f) / W - 0.5f - x) / sx + 0.5f, v = ((py + 0.5f) / H - 0.5f - y) / sy + 0.5f;
            if (u >= 0 && u <= 1 && v >= 0 && v <= 1) {
                const gpu::Float4 m = gpu::sample(*mask, sampler, u, v);
                pass = std::clamp(m.x * m.w, 0.0f, 1.0f);
            }
        }
        if (invert) pass = 1 - pass;
        c.x *= pass, c.y *= pass, c.z *= pass, c.w *= pass;
    });
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageGrayscaleFilter", grayscale)
GPU_REGISTER_KERNEL("MetalImageMaskFilter", maskFilter)
