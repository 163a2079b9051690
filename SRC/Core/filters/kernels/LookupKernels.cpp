// "MetalImageLookupFilter" and "MetalImageNeonFilter": recolouring through a lookup table held as a picture.
//
// The table layout (the same for every table the engine bundle ships): a 512 x 512 picture of 8 x 8 tiles of
// 64 x 64 texels. For a straight colour (r, g, b) in 0..1 the blue level b * 63 picks the tile (tile row =
// level / 8, tile column = level % 8) and inside the tile the texel at x = r * 63, y = g * 63 holds the new
// colour. Between levels the kernel interpolates bilinearly inside each of the two nearest blue tiles and
// then between them. A texture of another size or format is not a table: the picture passes unchanged.
//
// The lookup filter: output at texture 0, input at 1, table at 4 (unbound: the picture passes unchanged),
// intensity at buffer 7 (1 when unbound) mixing the recoloured picture with the input. The neon filter:
// the same table at texture 4 and its intensity at buffer 0; it draws the picture's edges as glowing lines
// in the table's colours over a darkened picture.
#include <algorithm>
#include <cstring>
#include <vector>

#include "filters/kernels/detail/FilterRows.h"
#include "filters/kernels/detail/LookupRowsSimd.h"
#include "gpu/KernelRegistry.h"

namespace {

using qvfilterkernels::InputRows;
using qvfilterkernels::OutputRows;
using qvfilterkernels::Span;
using qvfilterkernels::detail::LookupTableView;

constexpr uint32_t kTableSide = 512;

// The table bound at texture 4, or an empty view (no texels) when there is none or it is not a table.
LookupTableView tableAt(const gpu::ComputeArguments& args)
{
    const gpu::Texture* t = args.texture(4);
    if (!t || t->width() != kTableSide || t->height() != kTableSide) return {};
    const gpu::TexelLayout layout = gpu::texelLayout(t->pixelFormat());
    if (layout.channels != 4 || layout.bytesPerChannel != 1 || !layout.unorm || t->bytesPerRow() % 4 != 0) return {};
    return {reinterpret_cast<const uint32_t*>(t->rowPointer(0)), t->bytesPerRow() / 4, layout.bgr};
}

// Copies the input when there is nothing to recolour with.
void passThrough(const Span& s, InputRows& input, OutputRows& output)
{
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        std::copy_n(input.row(y) + size_t(s.x0) * 4, size_t(s.width()) * 4, output.begin(s.x0, y, s.width()));
        output.commit(s.x0, y, s.width());
    }
}

void lookupFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture&) {
        const LookupTableView table = tableAt(args);
        const float intensity = qvfilterkernels::sane(qvfilterkernels::param(args, 7, 1.0f), 0.0f, 1.0f, 1.0f);
        if (!table.texels || intensity == 0) return passThrough(s, input, output);
        const uint32_t n = s.width();
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            qvfilterkernels::detail::lookupRecolourRow(table, input.row(y) + size_t(s.x0) * 4, output.begin(s.x0, y, n),
                                                       n, intensity);
            output.commit(s.x0, y, n);
        }
    });
}

// Texels x0 - 1 .. x0 + n of a row `w` texels wide, the edge texels repeated past either end: the row itself
// inside the picture, else a copy in `scratch`.
const uint8_t* withNeighbours(const uint8_t* row, uint32_t x0, uint32_t n, uint32_t w, std::vector<uint8_t>& scratch)
{
    if (x0 > 0 && x0 + n < w) return row + (size_t(x0) - 1) * 4;
    scratch.resize((size_t(n) + 2) * 4);
    std::memcpy(scratch.data(), row + size_t(x0 > 0 ? x0 - 1 : 0) * 4, 4);
    std::memcpy(scratch.data() + 4, row + size_t(x0) * 4, size_t(n) * 4);
    std::memcpy(scratch.data() + (size_t(n) + 1) * 4, row + size_t(std::min(x0 + n, w - 1)) * 4, 4);
    return scratch.data();
}

void neonFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture& outTexture) {
        const LookupTableView table = tableAt(args);
        const float intensity = qvfilterkernels::sane(qvfilterkernels::param(args, 0, 1.0f), 0.0f, 1.0f, 1.0f);
        const uint32_t n = s.width();
        const uint32_t w = outTexture.width();
        std::vector<uint8_t> scratch;
        // The luma of rows y - 1, y and y + 1, each found once as y moves down the tile.
        std::vector<float> luma[3];
        auto lumaOf = [&](int64_t y, std::vector<float>& out) {
            out.resize(size_t(n) + 2);
            qvfilterkernels::detail::neonLumaRow(withNeighbours(input.row(y), s.x0, n, w, scratch), n + 2, out.data());
        };
        lumaOf(int64_t(s.y0) - 1, luma[0]);
        lumaOf(s.y0, luma[1]);
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            lumaOf(int64_t(y) + 1, luma[2]);
            qvfilterkernels::detail::neonRow(table.texels ? &table : nullptr, luma[0].data(), luma[1].data(),
                                             luma[2].data(), input.row(y) + size_t(s.x0) * 4,
                                             output.begin(s.x0, y, n), n, intensity);
            output.commit(s.x0, y, n);
            std::swap(luma[0], luma[1]);
            std::swap(luma[1], luma[2]);
        }
    });
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageLookupFilter", lookupFilter)
GPU_REGISTER_KERNEL("MetalImageNeonFilter", neonFilter)
