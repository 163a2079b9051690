// "MetalImageParticleFilter": the particle picture at texture 4, its every channel weighted by buffer 0's
// opacity (1 when unbound; clamped to 0..1), laid over the input at texture 1 by the premultiplied "over"
// rule. A particle picture of another size is resampled to the output's texel centres; an unbound one
// leaves the input as it is. Output at texture 0.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "filters/kernels/detail/FilterRows.h"
#include "gpu/KernelRegistry.h"

namespace {

using qvfilterkernels::InputRows;
using qvfilterkernels::OutputRows;
using qvfilterkernels::Span;

inline uint32_t div255(uint32_t v)
{
    v += 128;
    return (v + (v >> 8)) >> 8;
}

void particle(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture& out) {
        const uint32_t n = s.width();
        const gpu::Texture* picture = args.texture(4);
        float opacity = qvfilterkernels::param(args, 0, 1.0f);
        opacity = qvfilterkernels::sane(opacity, 0.0f, 1.0f, 1.0f);
        const uint32_t k = uint32_t(std::lround(opacity * 256.0f)); // 0..256
        std::optional<InputRows> particles;
        if (picture) particles.emplace(*picture, out.width(), out.height());
        const bool over = particles && particles->valid() && k > 0;
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            const uint8_t* src = input.row(y) + size_t(s.x0) * 4;
            uint8_t* dst = output.begin(s.x0, y, n);
            if (!over) {
                std::memmove(dst, src, size_t(n) * 4);
            } else {
                const uint8_t* p = particles->row(y) + size_t(s.x0) * 4;
                for (size_t i = 0; i < size_t(n) * 4; i += 4) {
                    const uint32_t a = (uint32_t(p[i + 3]) * k) >> 8;
                    for (size_t c = 0; c < 4; ++c) {
                        const uint32_t top = (uint32_t(p[i + c]) * k) >> 8;
                        dst[i + c] = uint8_t(std::min<uint32_t>(255, top + div255(uint32_t(src[i + c]) * (255 - a))));
                    }
                }
            }
            output.commit(s.x0, y, n);
        }
    });
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageParticleFilter", particle)
