// "kBeautifyFilter": output at texture 0; texture 1 the smoothed picture, texture 2 the edge map (its red
// channel: 0 flat, 1 a strong edge), texture 3 the unfiltered picture; buffer 0 smoothDegree (0 .. 1).
// Each texel moves from the picture towards the smoothed one by smoothDegree times how flat it is there.
#include <algorithm>
#include <cmath>

#include "filters/kernels/detail/FilterRows.h"
#include "gpu/KernelRegistry.h"

namespace {

using qvfilterkernels::InputRows;
using qvfilterkernels::OutputRows;

void beautify(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* smooth = args.texture(1);
    const gpu::Texture* edges = args.texture(2);
    const gpu::Texture* picture = args.texture(3);
    if (!out || !smooth || !edges || !picture) return;
    const qvfilterkernels::Span s = qvfilterkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const uint32_t w = out->width(), h = out->height();
    InputRows smoothRows(*smooth, w, h), edgeRows(*edges, w, h), pictureRows(*picture, w, h);
    OutputRows output(*out);
    if (!smoothRows.valid() || !edgeRows.valid() || !pictureRows.valid() || !output.valid()) return;
    // The degree in 1/256; the weight of the smoothed texel is degree * (255 - edge) / 255, also in 1/256.
    const float degree = qvfilterkernels::sane(qvfilterkernels::param(args, 0, 0.5f), 0.0f, 1.0f, 0.0f);
    const uint32_t degree256 = uint32_t(std::lround(degree * 256.0f));
    uint32_t weightOfEdge[256];
    for (uint32_t e = 0; e < 256; ++e) weightOfEdge[e] = (degree256 * (255 - e) + 127) / 255;
    const uint32_t n = s.width();
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const uint8_t* a = smoothRows.row(y) + size_t(s.x0) * 4;
        const uint8_t* e = edgeRows.row(y) + size_t(s.x0) * 4;
        const uint8_t* p = pictureRows.row(y) + size_t(s.x0) * 4;
        uint8_t* o = output.begin(s.x0, y, n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t k = weightOfEdge[e[i * 4 + 2]], keep = 256 - k;
            for (uint32_t c = 0; c < 4; ++c) {
                const size_t at = size_t(i) * 4 + c;
                o[at] = uint8_t((p[at] * keep + a[at] * k + 128) >> 8);
            }
        }
        output.commit(s.x0, y, n);
    }
}

} // namespace

GPU_REGISTER_KERNEL("kBeautifyFilter", beautify)
