// "MetalImageOutput": the pass-through copy. Output at texture 0, input at texture 1, sampler 0.
// Same size: rows are copied (or converted between formats, BGRA <-> RGBA a channel swap); other sizes
// are resampled at the output's texel centres through the pixel layer (the bound sampler's filter and
// address modes; bilinear clamp-to-edge when none is bound).
#include <vector>

#include "gpu/KernelRegistry.h"
#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "metal/kernels/KernelSupport.h"

namespace {

using qvkernels::Span2D;

void metalImageOutput(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    if (!out || !in) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(in->pixelFormat(), out->pixelFormat());
    if (!convert) return;
    const size_t inBpp = gpu::bytesPerPixel(in->pixelFormat()), outBpp = gpu::bytesPerPixel(out->pixelFormat());
    const uint32_t n = s.x1 - s.x0;
    if (in->width() == out->width() && in->height() == out->height()) {
        for (uint32_t y = s.y0; y < s.y1; ++y) convert(in->rowPointer(y) + s.x0 * inBpp, out->rowPointer(y) + s.x0 * outBpp, n);
        return;
    }
    const gpu::SamplerState* sampler = args.sampler(0);
    gpu::SamplerDescriptor linear;
    linear.minFilter = linear.magFilter = gpu::SamplerMinMagFilter::Linear;
    gpu::RowSampler rows(*in, sampler ? sampler->descriptor() : linear);
    rows.setColumnsForScale(s.x0, n, out->width());
    const bool direct = in->pixelFormat() == out->pixelFormat();
    thread_local std::vector<uint8_t> texels;
    texels.resize(size_t(n) * inBpp);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        uint8_t* dst = out->rowPointer(y) + s.x0 * outBpp;
        rows.sampleRowForScale(y, out->height(), direct ? dst : texels.data());
        if (!direct) convert(texels.data(), dst, n);
    }
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageOutput", metalImageOutput)
