// "MetalImageOutput": the pass-through copy. Output at texture 0, input at texture 1, sampler 0.
// Same size: rows are copied (or their channels swapped between BGRA and RGBA); other sizes are
// resampled at the output's texel centres (bilinear, clamp to edge, in 8-bit fixed point for 4-byte
// colour textures).
#include <vector>

#include "gpu/KernelRegistry.h"
#include "gpu/SamplerState.h"
#include "gpu/TexelAccess.h"
#include "metal/kernels/detail/KernelSupport.h"

namespace {

using qvkernels::Span2D;

bool fourByteColour(gpu::PixelFormat f)
{
    return f == gpu::PixelFormat::BGRA8Unorm || f == gpu::PixelFormat::RGBA8Unorm;
}

void copyRows(const gpu::Texture& in, gpu::Texture& out, const Span2D& s)
{
    const size_t bpp = gpu::bytesPerPixel(out.pixelFormat());
    const size_t n = size_t(s.x1 - s.x0) * bpp;
    for (uint32_t y = s.y0; y < s.y1; ++y) std::memcpy(out.rowPointer(y) + s.x0 * bpp, in.rowPointer(y) + s.x0 * bpp, n);
}

void swapRedBlue(const gpu::Texture& in, gpu::Texture& out, const Span2D& s)
{
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const uint8_t* p = in.rowPointer(y) + size_t(s.x0) * 4;
        uint8_t* q = out.rowPointer(y) + size_t(s.x0) * 4;
        for (uint32_t x = s.x0; x < s.x1; ++x, p += 4, q += 4) q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
    }
}

// Bilinear at texel centres, weights in 1/256 steps.
void resample4x8(const gpu::Texture& in, gpu::Texture& out, const Span2D& s)
{
    const bool swap = in.pixelFormat() != out.pixelFormat();
    const uint32_t n = s.x1 - s.x0;
    thread_local std::vector<int32_t> i0, i1, wx;
    i0.resize(n), i1.resize(n), wx.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        const qvkernels::Tap t = qvkernels::tapAt((s.x0 + k + 0.5f) / float(out.width()), in.width());
        i0[k] = t.i0 * 4, i1[k] = t.i1 * 4, wx[k] = int32_t(std::lrint(t.w * 256.0f));
    }
    static constexpr int kOrder[2][4] = {{0, 1, 2, 3}, {2, 1, 0, 3}};
    const int* order = kOrder[swap ? 1 : 0];
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const qvkernels::Tap ty = qvkernels::tapAt((y + 0.5f) / float(out.height()), in.height());
        const int32_t wy = int32_t(std::lrint(ty.w * 256.0f));
        const uint8_t* r0 = in.rowPointer(uint32_t(ty.i0));
        const uint8_t* r1 = in.rowPointer(uint32_t(ty.i1));
        uint8_t* q = out.rowPointer(y) + size_t(s.x0) * 4;
        for (uint32_t k = 0; k < n; ++k, q += 4) {
            const uint8_t *a = r0 + i0[k], *b = r0 + i1[k], *c = r1 + i0[k], *d = r1 + i1[k];
            const int32_t w1 = wx[k], w0 = 256 - w1;
            for (int ch = 0; ch < 4; ++ch) {
                const int32_t top = a[ch] * w0 + b[ch] * w1, bottom = c[ch] * w0 + d[ch] * w1;
                q[order[ch]] = uint8_t((top * (256 - wy) + bottom * wy + 32768) >> 16);
            }
        }
    }
}

void sampleGeneric(const gpu::Texture& in, const gpu::SamplerState& sampler, gpu::Texture& out, const Span2D& s)
{
    const uint32_t n = s.x1 - s.x0;
    thread_local std::vector<float> us, vs;
    thread_local std::vector<gpu::Float4> colours;
    us.resize(n), vs.resize(n), colours.resize(n);
    for (uint32_t k = 0; k < n; ++k) us[k] = (s.x0 + k + 0.5f) / float(out.width());
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        std::fill(vs.begin(), vs.end(), (y + 0.5f) / float(out.height()));
        gpu::sampleSpan(in, sampler, us.data(), vs.data(), n, colours.data());
        gpu::storeRow(out, s.x0, y, n, colours.data());
    }
}

void metalImageOutput(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    if (!out || !in) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const bool sameSize = in->width() == out->width() && in->height() == out->height();
    if (sameSize && in->pixelFormat() == out->pixelFormat()) return copyRows(*in, *out, s);
    if (sameSize && fourByteColour(in->pixelFormat()) && fourByteColour(out->pixelFormat())) return swapRedBlue(*in, *out, s);
    const gpu::SamplerState* sampler = args.sampler(0);
    if ((!sampler || sampler->isLinear()) && fourByteColour(in->pixelFormat()) && fourByteColour(out->pixelFormat()))
        return resample4x8(*in, *out, s);
    gpu::SamplerDescriptor linear;
    linear.minFilter = linear.magFilter = gpu::SamplerMinMagFilter::Linear;
    const gpu::SamplerState fallback(linear);
    sampleGeneric(*in, sampler ? *sampler : fallback, *out, s);
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageOutput", metalImageOutput)
