// YUV to RGB. "MetalImageYUV2RGBFilter": output at texture 0, luma at 1, chroma at 2 (U, or interleaved
// CbCr) and 3 (V, or none), the conversion matrix in buffer 0, sampler 0. "kCVPixelBufferYUV2RGBFilter":
// the same bindings with interleaved chroma and no sampler. Planes tagged with a matrix and range convert
// by their tag (BT.601 / BT.709, limited / full); untagged planes use buffer 0's matrix at full range.
// Every plane is resampled to the output's texel centres through the pixel layer (bilinear, clamp to
// edge: a luma plane of the output's size is read directly, 4:2:0 chroma is upsampled); alpha is 1.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gpu/KernelRegistry.h"
#include "gpu/PixelRows.h"
#include "gpu/YCbCrRows.h"
#include "metal/kernels/KernelSupport.h"
#include "metal/kernels/YUVToRGBRows.h"

namespace {

using namespace qvkernels;

// One plane's samples along the rows of a tile, as 0..1 values of channel c.
struct PlaneRows {
    gpu::RowSampler sampler;
    std::vector<uint8_t> row;
    std::vector<uint16_t> fine; // 8-bit planes: samples x 16
    uint32_t channels = 1;
    bool sixteen = false;

    PlaneRows(const gpu::Texture& t, const gpu::SamplerDescriptor& d, uint32_t c, bool s16) : sampler(t, d), channels(c), sixteen(s16) {}
    void prepare(uint32_t x0, uint32_t n, uint32_t outW)
    {
        sampler.setColumnsForScale(x0, n, outW);
        row.resize(size_t(n) * channels * (sixteen ? 2 : 1));
    }
    void load(uint32_t y, uint32_t outH) { sampler.sampleRowForScale(y, outH, row.data()); }
    void loadFine(uint32_t y, uint32_t outH)
    {
        fine.resize(row.size());
        sampler.sampleRowFine(sampler.rowForScale(y, outH), fine.data());
    }
    float at(uint32_t i, uint32_t c) const
    {
        const size_t k = size_t(i) * channels + c;
        if (!sixteen) return row[k] * (1.0f / 255.0f);
        uint16_t v;
        std::memcpy(&v, row.data() + 2 * k, 2);
        return v * (1.0f / 65535.0f);
    }
};

// The conversion of 8-bit planes into 8-bit colour in the pixel layer's fixed point.
gpu::YCbCrFixed fixedConversion(const YCbCrConversion& c)
{
    gpu::YCbCrFixed f;
    f.yOffset = int32_t(std::lrint(c.yOffset * 255.0f));
    f.cOffset = int32_t(std::lrint(c.cOffset * 255.0f));
    const float scale[3] = {c.yScale, c.cScale, c.cScale};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) f.m[r][k] = int32_t(std::lrint(c.m[r][k] * scale[k] * float(1 << gpu::YCbCrFixed::kShift)));
    return f;
}

// The offsets are exact in 8-bit code values only for the standard ranges (16 / 128, 0 / 128).
bool fixedConversionIsExact(const YCbCrConversion& c)
{
    const float y = c.yOffset * 255.0f, cb = c.cOffset * 255.0f;
    return std::fabs(y - std::nearbyint(y)) < 1e-3f && std::fabs(cb - std::nearbyint(cb)) < 1e-3f;
}

// The map for the 8-bit conversion's colour: code values in and out, half a code value added for the floor.
// False when its coefficients are too large for the conversion's fixed point.
bool codeMap(const qvkernels::ConvertedColorMap& map, gpu::YCbCrFixed& f)
{
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) f.map[c][k] = map.m[c][k];
        f.map[c][3] = map.m[c][3] * 255.0f + 0.5f;
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(f.map[c][k]) || std::fabs(f.map[c][k]) > (k == 3 ? 16384.0f : 64.0f)) return false;
    }
    f.mapped = true;
    return true;
}

} // namespace

void qvkernels::yuvToRGBRows(const gpu::ComputeArguments& args, const gpu::Tile& tile, const ConvertedColorMap* map,
                             const ConvertedRowStep& step)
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
    const gpu::StoreRowFn store = gpu::storeRowFunction(out->pixelFormat());
    const Span2D s = clip(tile, out->width(), out->height());
    if (s.empty() || !store) return;

    const YCbCrConversion conv = decoding(lumaTex->ycbcrEncoding(), y16, args, 0);
    const uint32_t n = s.x1 - s.x0, W = out->width(), H = out->height();
    gpu::SamplerDescriptor linear;
    linear.minFilter = linear.magFilter = gpu::SamplerMinMagFilter::Linear;
    const size_t bpp = gpu::bytesPerPixel(out->pixelFormat());
    const gpu::PixelFormat of = out->pixelFormat();
    const bool eightBitOut = of == gpu::PixelFormat::BGRA8Unorm || of == gpu::PixelFormat::RGBA8Unorm;
    const bool eightBit = !y16 && !c16 && !v16 && fixedConversionIsExact(conv) && eightBitOut;
    // On the 8-bit road a luma plane of the output's size is read as it is (its samples at the output's
    // texel centres), with no columns to set up.
    const bool lumaDirect = eightBit && lumaTex->width() == W && lumaTex->height() == H;
    PlaneRows luma(*lumaTex, linear, 1, y16), chroma(*chromaTex, linear, cc, c16);
    if (!lumaDirect) luma.prepare(s.x0, n, W);
    chroma.prepare(s.x0, n, W);
    std::optional<PlaneRows> vRows;
    if (!interleaved) {
        vRows.emplace(*vTex, linear, 1, v16);
        vRows->prepare(s.x0, n, W);
    }
    if (eightBit) {
        gpu::YCbCrFixed fixed = fixedConversion(conv);
        const bool bgr = of == gpu::PixelFormat::BGRA8Unorm;
        // The map's channels in the row's memory order are the conversion's (R, G, B) either way.
        const bool folded = map && codeMap(*map, fixed);
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            if (!lumaDirect) luma.loadFine(y, H);
            chroma.loadFine(y, H);
            if (vRows) vRows->loadFine(y, H);
            const uint16_t* cb = chroma.fine.data();
            const uint16_t* cr = interleaved ? cb + 1 : vRows->fine.data();
            uint8_t* const row = out->rowPointer(y) + s.x0 * bpp;
            gpu::convertYCbCrRow8(fixed, lumaDirect ? lumaTex->rowPointer(y) + s.x0 : nullptr, luma.fine.data(), cb, cr,
                                  interleaved ? 2 : 1, bgr, n, row);
            if (step && !folded) step(row, n, bgr);
        }
        return;
    }
    thread_local std::vector<gpu::Float4> colours;
    colours.resize(n);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        luma.load(y, H);
        chroma.load(y, H);
        if (vRows) vRows->load(y, H);
        for (uint32_t k = 0; k < n; ++k) {
            const float cb = chroma.at(k, 0);
            const float cr = interleaved ? chroma.at(k, 1) : vRows->at(k, 0);
            float r, g, b;
            toRGB(conv, luma.at(k, 0), cb, cr, r, g, b);
            colours[k] = {r, g, b, 1.0f};
        }
        uint8_t* const row = out->rowPointer(y) + s.x0 * bpp;
        store(colours.data(), row, n);
        if (step && eightBitOut) step(row, n, of == gpu::PixelFormat::BGRA8Unorm);
    }
}

namespace {

void yuvToRGB(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvkernels::yuvToRGBRows(args, tile, nullptr, nullptr);
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageYUV2RGBFilter", yuvToRGB)
GPU_REGISTER_KERNEL("kCVPixelBufferYUV2RGBFilter", yuvToRGB)
