// YUV to RGB. "MetalImageYUV2RGBFilter": output at texture 0, luma at 1, chroma at 2 (U, or interleaved
// CbCr) and 3 (V, or none), the conversion matrix in buffer 0, sampler 0. "kCVPixelBufferYUV2RGBFilter":
// the same bindings with interleaved chroma and no sampler. Planes tagged with a matrix and range convert
// by their tag (BT.601 / BT.709, limited / full); untagged planes use buffer 0's matrix at full range.
// Chroma is upsampled bilinearly at the output's texel centres; alpha is 1.
#include <vector>

#include "gpu/KernelRegistry.h"
#include "gpu/TexelAccess.h"
#include "metal/kernels/detail/KernelSupport.h"

namespace {

using namespace qvkernels;

void yuvToRGB(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* lumaTex = args.texture(1);
    const gpu::Texture* chromaTex = args.texture(2);
    const gpu::Texture* vTex = args.texture(3);
    if (!out || !lumaTex || !chromaTex) return;
    uint32_t yc, cc, vc = 1;
    bool y16, c16, v16 = false;
    if (!planeLayout(*lumaTex, yc, y16) || !planeLayout(*chromaTex, cc, c16)) return;
    const bool interleaved = cc == 2;
    if (!interleaved && (!vTex || !planeLayout(*vTex, vc, v16))) return;
    const Span2D s = clip(tile, out->width(), out->height());
    if (s.empty()) return;

    const YCbCrConversion conv = decoding(lumaTex->ycbcrEncoding(), y16, args, 0);
    const uint32_t n = s.x1 - s.x0, W = out->width(), H = out->height();
    const bool lumaDirect = lumaTex->width() == W && lumaTex->height() == H;
    thread_local std::vector<Tap> lx, cx;
    thread_local std::vector<gpu::Float4> colours;
    lx.resize(n), cx.resize(n), colours.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        const float u = (s.x0 + k + 0.5f) / float(W);
        lx[k] = tapAt(u, lumaTex->width());
        cx[k] = tapAt(u, chromaTex->width());
    }
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const float v = (y + 0.5f) / float(H);
        const Tap ly = tapAt(v, lumaTex->height()), cy = tapAt(v, chromaTex->height());
        const PlaneRow l0{lumaTex->rowPointer(uint32_t(ly.i0)), 1, y16}, l1{lumaTex->rowPointer(uint32_t(ly.i1)), 1, y16};
        const PlaneRow c0{chromaTex->rowPointer(uint32_t(cy.i0)), cc, c16}, c1{chromaTex->rowPointer(uint32_t(cy.i1)), cc, c16};
        PlaneRow v0, v1;
        float vw = 0;
        if (!interleaved) {
            const Tap vy = tapAt(v, vTex->height());
            v0 = {vTex->rowPointer(uint32_t(vy.i0)), 1, v16};
            v1 = {vTex->rowPointer(uint32_t(vy.i1)), 1, v16};
            vw = vy.w;
        }
        for (uint32_t k = 0; k < n; ++k) {
            const float luma = lumaDirect ? l0.at(int32_t(s.x0 + k), 0) : bilerp(l0, l1, lx[k], 0, ly.w);
            const float cb = bilerp(c0, c1, cx[k], 0, cy.w);
            const float cr = interleaved ? bilerp(c0, c1, cx[k], 1, cy.w) : bilerp(v0, v1, cx[k], 0, vw);
            float r, g, b;
            toRGB(conv, luma, cb, cr, r, g, b);
            colours[k] = {r, g, b, 1.0f};
        }
        gpu::storeRow(*out, s.x0, y, n, colours.data());
    }
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageYUV2RGBFilter", yuvToRGB)
GPU_REGISTER_KERNEL("kCVPixelBufferYUV2RGBFilter", yuvToRGB)
