// "MetalImageView_vertex_func" / "MetalImageView_fragment_func": the display view's textured rectangle.
// Vertex buffer 0 holds 32-byte vertices: position (4 floats, normalised device coordinates) at 0 and
// texture coordinate (2 floats) at 16. Texture coordinate v = 0 lies on the bottom edge (y = -1), and
// the picture's first row is its top, so the vertex function turns v over to show the picture upright.
// The fragment function samples fragment texture 0 with fragment sampler 0; over an affine span (a flat
// quad, turned or not) it steps the texture coordinates through the pixel layer's affine rows.
#include <optional>
#include <vector>

#include "gpu/KernelRegistry.h"
#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "gpu/TexelAccess.h"
#include "gpu/Texture.h"

namespace {

void viewVertex(const gpu::ResourceTable& args, uint32_t id, gpu::VertexOutput& out)
{
    float v[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    args.read(0, v, size_t(id) * sizeof(v));
    out.position = {v[0], v[1], v[2], v[3]};
    out.varyings[0] = v[4];
    out.varyings[1] = 1.0f - v[5];
}

void viewFragment(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::Float4* out)
{
    const gpu::Texture* picture = args.texture(0);
    const gpu::SamplerState* sampler = args.sampler(0);
    if (!picture || !sampler) {
        for (uint32_t i = 0; i < span.count; ++i) out[i] = {0, 0, 0, 0};
        return;
    }
    gpu::sampleSpan(*picture, *sampler, span.varying(0), span.varying(1), span.count, out);
}

// The row sampler of the last picture a thread drew from: a draw's spans (a few per row) share it (its affine
// rows keep no texels between calls). Keyed by the texture's process-unique identity, so a sampler is never
// used for a texture it was not made for.
gpu::RowSampler& rowSamplerFor(const gpu::Texture& picture, const gpu::SamplerDescriptor& d)
{
    struct Kept {
        uint64_t identity = 0;
        gpu::SamplerDescriptor descriptor;
        std::optional<gpu::RowSampler> rows;
    };
    thread_local Kept kept;
    const gpu::SamplerDescriptor& k = kept.descriptor;
    const bool same = kept.rows && kept.identity == picture.identity() && k.normalizedCoordinates == d.normalizedCoordinates
                      && k.sAddressMode == d.sAddressMode && k.tAddressMode == d.tAddressMode
                      && k.minFilter == d.minFilter && k.magFilter == d.magFilter;
    if (!same) {
        kept.rows.emplace(picture, d);
        kept.identity = picture.identity();
        kept.descriptor = d;
    }
    return *kept.rows;
}

bool viewFragmentRows(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::PixelFormat target,
                      uint8_t* out)
{
    const gpu::Texture* picture = args.texture(0);
    const gpu::SamplerState* sampler = args.sampler(0);
    if (!picture || !sampler || !span.affine || span.varyingCount < 2) return false;
    const bool sameFormat = picture->pixelFormat() == target;
    const gpu::ConvertRowFn convert = sameFormat ? nullptr : gpu::convertRowFunction(picture->pixelFormat(), target);
    if (!sameFormat && !convert) return false;
    const gpu::SamplerDescriptor& d = sampler->descriptor();
    const double sx = d.normalizedCoordinates ? picture->width() : 1.0;
    const double sy = d.normalizedCoordinates ? picture->height() : 1.0;
    gpu::RowSampler& rows = rowSamplerFor(*picture, d);
    thread_local std::vector<uint8_t> texels;
    uint8_t* dst = out;
    if (!sameFormat) {
        texels.resize(size_t(span.count) * gpu::bytesPerPixel(picture->pixelFormat()));
        dst = texels.data();
    }
    rows.sampleAffineRow(span.start[0] * sx, span.start[1] * sy, span.step[0] * sx, span.step[1] * sy, span.count, dst);
    if (!sameFormat) convert(dst, out, span.count);
    return true;
}

} // namespace

GPU_REGISTER_VERTEX_FUNCTION("MetalImageView_vertex_func", viewVertex, 2)
GPU_REGISTER_FRAGMENT_FUNCTION_ROWS("MetalImageView_fragment_func", viewFragment, viewFragmentRows)
