// "MetalImageCanvasFilter_vertex_func" / "MetalImageCanvasFilter_fragment_func": one clip's picture drawn as
// a quad on the project canvas.
//
// Vertex buffer 0: 32-byte vertices, the corner (x, y) in units of the frame's size relative to the anchor
// at 0 (z and w at 8 and 12), texture coordinate (u, v) at 16. Vertex buffer 1: canvas width and height,
// frame width and height, the anchor point on the canvas (canvas pixels), the rotation in radians. The
// corner is scaled by the frame size, turned about the anchor (positive angles turn counter-clockwise on
// the y-up canvas), moved to the anchor point, and mapped to clip space with canvas y = 0 at the bottom.
//
// The fragment function samples fragment texture 0 bilinearly with clamp to edge (a sampler of its own)
// and scales the premultiplied colour by fragment buffer 2's opacity; over a flat quad it steps the texture
// coordinates through the pixel layer's affine rows. "QVDrawObject_fragment_func" (the canvas draw object)
// is the same function with its opacity at fragment buffer 0.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gpu/KernelRegistry.h"
#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"

namespace {

gpu::SamplerDescriptor canvasSampler()
{
    gpu::SamplerDescriptor d;
    d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
    return d;
}

void canvasVertex(const gpu::ResourceTable& args, uint32_t id, gpu::VertexOutput& out)
{
    float v[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    float p[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    args.read(0, v, size_t(id) * sizeof(v));
    args.read(1, p);
    const double angle = p[6], c = std::cos(angle), s = std::sin(angle);
    const double x = double(v[0]) * p[2], y = double(v[1]) * p[3];
    const double cx = p[4] + x * c - y * s, cy = p[5] + x * s + y * c;
    // An empty canvas maps every corner to one point: nothing is drawn.
    const double X = p[0] > 0 ? cx / p[0] * 2.0 - 1.0 : 0.0, Y = p[1] > 0 ? cy / p[1] * 2.0 - 1.0 : 0.0;
    out.position = {float(X), float(Y), 0.0f, 1.0f};
    out.varyings[0] = v[4];
    out.varyings[1] = v[5];
}

template <size_t kOpacityBuffer>
float opacityOf(const gpu::ResourceTable& args)
{
    float a = 1.0f;
    args.read(kOpacityBuffer, a);
    return a > 0.0f ? std::min(a, 1.0f) : 0.0f; // NaN is invisible
}

template <size_t kOpacityBuffer>
void canvasFragment(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::Float4* out)
{
    const gpu::Texture* picture = args.texture(0);
    const gpu::LoadRowFn load = picture ? gpu::loadRowFunction(picture->pixelFormat()) : nullptr;
    if (!picture || !load || span.varyingCount < 2) {
        std::fill(out, out + span.count, gpu::Float4{});
        return;
    }
    gpu::RowSampler rows(*picture, canvasSampler());
    thread_local std::vector<uint8_t> texels;
    texels.resize(size_t(span.count) * gpu::bytesPerPixel(picture->pixelFormat()));
    rows.samplePoints(span.varying(0), span.varying(1), span.count, texels.data());
    load(texels.data(), out, span.count);
    const float a = opacityOf<kOpacityBuffer>(args);
    for (uint32_t i = 0; i < span.count; ++i) out[i] = {out[i].x * a, out[i].y * a, out[i].z * a, out[i].w * a};
}

template <size_t kOpacityBuffer>
bool canvasFragmentRows(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::PixelFormat target,
                        uint8_t* out)
{
    const gpu::Texture* picture = args.texture(0);
    if (!picture || !span.affine || span.varyingCount < 2 || gpu::bytesPerPixel(target) != 4) return false;
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(picture->pixelFormat(), target);
    if (!convert || gpu::bytesPerPixel(picture->pixelFormat()) != 4) return false;
    gpu::RowSampler rows(*picture, canvasSampler());
    const double sx = picture->width(), sy = picture->height();
    const bool sameFormat = picture->pixelFormat() == target;
    thread_local std::vector<uint8_t> texels;
    uint8_t* dst = out;
    if (!sameFormat) {
        texels.resize(size_t(span.count) * 4);
        dst = texels.data();
    }
    rows.sampleAffineRow(span.start[0] * sx, span.start[1] * sy, span.step[0] * sx, span.step[1] * sy, span.count, dst);
    if (!sameFormat) convert(dst, out, span.count);
    const float a = opacityOf<kOpacityBuffer>(args);
    if (a < 1.0f) {
        // Premultiplied texels scale as a whole: every channel by the same factor, rounded.
        const uint32_t k = uint32_t(std::lrint(a * 65536.0f));
        for (size_t i = 0; i < size_t(span.count) * 4; ++i) out[i] = uint8_t((out[i] * k + 32768u) >> 16);
    }
    return true;
}

} // namespace

GPU_REGISTER_VERTEX_FUNCTION("MetalImageCanvasFilter_vertex_func", canvasVertex, 2)
GPU_REGISTER_FRAGMENT_FUNCTION_ROWS("MetalImageCanvasFilter_fragment_func", canvasFragment<2>, canvasFragmentRows<2>)
GPU_REGISTER_FRAGMENT_FUNCTION_ROWS("QVDrawObject_fragment_func", canvasFragment<0>, canvasFragmentRows<0>)
