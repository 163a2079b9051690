// The wipe and shake kernels: buffer 0 (the shake: buffer 1) is the progress a, 0 .. 1 (NaN reads 0).
// Output at texture 0, the picture at texture 1; what a wipe does not show is transparent.
#include <algorithm>
#include <cmath>

#include "filters/kernels/detail/FilterKernelSupport.h"
#include "gpu/KernelRegistry.h"

namespace {

float progress(const gpu::ComputeArguments& args, size_t index)
{
    float a = 0;
    args.read(index, a);
    return std::isfinite(a) ? std::clamp(a, 0.0f, 1.0f) : 0.0f;
}

// Keeps the pixels `shown(u, v)` accepts (normalised centres), clears the rest.
template <class Shown>
void wipe(const gpu::ComputeArguments& args, const gpu::Tile& tile, Shown&& shown)
{
    const gpu::Texture* out = args.texture(0);
    if (!out) return;
    const float W = float(out->width()), H = float(out->height());
    qvfilterkernels::shadePicture(args, tile, [&](uint32_t x, uint32_t y, gpu::Float4& c) {
        if (!shown((x + 0.5f) / W, (y + 0.5f) / H)) c = gpu::Float4{0, 0, 0, 0};
    });
}

void opening01(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float a = progress(args, 0);
    wipe(args, tile, [a](float, float v) { return v < a; });
}

void opening02(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float a = progress(args, 0);
    wipe(args, tile, [a](float u, float) { return u < a; });
}

void closing(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float a = progress(args, 0);
    wipe(args, tile, [a](float u, float) { return std::abs(u - 0.5f) < 0.5f * (1.0f - a); });
}

void verticalOpening(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const float a = progress(args, 0);
    wipe(args, tile, [a](float, float v) { return std::abs(v - 0.5f) < 0.5f * a; });
}

// Four swings over the progress, up to 4 % of the picture, fading out towards the end.
void shake(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    float horizontal = 1;
    args.read(0, horizontal);
    const float a = progress(args, 1);
    const double d = 0.04 * std::sin(2 * M_PI * 4.0 * a) * (1.0 - a);
    qvfilterkernels::mapPicture(args, tile, [&](double& u, double& v, double) {
        if (horizontal != 0.0f)
            u += d;
        else
            v += d;
    });
}

} // namespace

GPU_REGISTER_KERNEL("QVMetalImageOpening01", opening01)
GPU_REGISTER_KERNEL("QVMetalImageOpening02", opening02)
GPU_REGISTER_KERNEL("QVMetalImageVerticleClosingRotateFilter", closing)
GPU_REGISTER_KERNEL("QVMetalImageVerticleOpeningFilter", verticalOpening)
GPU_REGISTER_KERNEL("QVMetalImageShakeFilter", shake)
