// "QVDrawObject_vertex_func": the canvas draw object's quad. Vertex buffer 0 holds 32-byte vertices, the
// position in normalised device coordinates (x, y, z, w) and the texture coordinate (u, v) at 16; one byte
// at vertex buffer 3 (not 0: mirror horizontally) and vertex buffer 4 (not 0: mirror vertically) turn u or
// v over. (Its fragment function is the canvas placement's, in CanvasFunctions.cpp.)
//
// "QVCanvasResolve": the canvas's resolve, a box average of each 2 x 2 block of samples at texture 1 into
// the pixel at texture 0, rounded; both BGRA8.
#include <cstdint>

#include "gpu/KernelRegistry.h"
#include "gpu/Texture.h"
#include "metal/kernels/KernelSupport.h"

namespace {

void drawObjectVertex(const gpu::ResourceTable& args, uint32_t id, gpu::VertexOutput& out)
{
    float v[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    args.read(0, v, size_t(id) * sizeof(v));
    uint8_t horizontal = 0, vertical = 0;
    args.read(3, horizontal);
    args.read(4, vertical);
    out.position = {v[0], v[1], v[2], v[3]};
    out.varyings[0] = horizontal ? 1.0f - v[4] : v[4];
    out.varyings[1] = vertical ? 1.0f - v[5] : v[5];
}

void canvasResolve(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* samples = args.texture(1);
    if (!out || !samples || out->pixelFormat() != gpu::PixelFormat::BGRA8Unorm
        || samples->pixelFormat() != gpu::PixelFormat::BGRA8Unorm || samples->width() < out->width() * 2
        || samples->height() < out->height() * 2)
        return;
    const qvkernels::Span2D s = qvkernels::clip(tile, out->width(), out->height());
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const uint8_t* a = samples->rowPointer(2 * y);
        const uint8_t* b = samples->rowPointer(2 * y + 1);
        uint8_t* dst = out->rowPointer(y);
        for (uint32_t x = s.x0; x < s.x1; ++x) {
            const size_t i = size_t(x) * 8;
            for (size_t c = 0; c < 4; ++c)
                dst[size_t(x) * 4 + c] = uint8_t((uint32_t(a[i + c]) + a[i + 4 + c] + b[i + c] + b[i + 4 + c] + 2) >> 2);
        }
    }
}

} // namespace

GPU_REGISTER_VERTEX_FUNCTION("QVDrawObject_vertex_func", drawObjectVertex, 2)
GPU_REGISTER_KERNEL("QVCanvasResolve", canvasResolve)
