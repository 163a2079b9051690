// RGB to YUV 4:2:0 and the track mix. One grid position per 2 x 2 block of output pixels (the last grid
// column and row also cover what lies beyond the grid, so a one-position grid covers the whole picture).
//
// "MetalImageRGB2YUVFilter": writes luma to texture 0 (R8), Cb to 1, Cr to 2 and CbCr to 3 (RG8) from the
// picture at texture 4; buffer 0 holds the matrix (3 columns of 4 floats multiplying R, G, B).
// "MetalImageTrackMixFilter": the same planes from the picture at texture 5 laid over the picture at
// texture 4 laid over buffer 0's background colour (four floats, straight alpha); matrix in buffer 1.
// "MetalImageTrackMixFilter1": that mix as BGRA into texture 0, one position per pixel.
// "QVMetalBlendFilter": the slot 1 picture screen-blended onto the slot 0 picture, into texture 0.
//
// Pictures are premultiplied; laying one over another is a + b (1 - a.alpha). Planes tagged with a matrix
// and range are written by their tag; untagged planes with the buffer's matrix at full range. Chroma is
// the average of the block.
#include <cmath>
#include <optional>
#include <vector>

#include "gpu/KernelRegistry.h"
#include "gpu/PixelRows.h"
#include "gpu/TexelAccess.h"
#include "gpu/YCbCrRows.h"
#include "metal/kernels/KernelSupport.h"

namespace {

using namespace qvkernels;

inline gpu::Float4 over(const gpu::Float4& top, const gpu::Float4& below)
{
    const float k = 1.0f - top.w;
    return {top.x + below.x * k, top.y + below.y * k, top.z + below.z * k, top.w + below.w * k};
}

inline gpu::Float4 screen(const gpu::Float4& a, const gpu::Float4& b)
{
    return {a.x + b.x - a.x * b.x, a.y + b.y - a.y * b.y, a.z + b.z - a.z * b.z, a.w + b.w - a.w * b.w};
}

// Rows of a picture at the output's texel centres, for columns [x0, x0 + n) of a tile: read as they are
// when the picture has the output's size, resampled bilinearly through the pixel layer otherwise.
class PictureRows {
public:
    PictureRows(const gpu::Texture& pic, uint32_t outW, uint32_t outH, uint32_t x0, uint32_t n)
        : pic_(pic), sampler_(pic, linearSampler()), load_(gpu::loadRowFunction(pic.pixelFormat())), outH_(outH),
          x0_(x0), n_(n), direct_(pic.width() == outW && pic.height() == outH)
    {
        if (!direct_) {
            sampler_.setColumnsForScale(x0, n, outW);
            texels_.resize(size_t(n) * gpu::bytesPerPixel(pic.pixelFormat()));
        }
    }
    void row(uint32_t y, gpu::Float4* out)
    {
        if (!load_) return std::fill(out, out + n_, gpu::Float4{});
        if (direct_) return load_(pic_.rowPointer(y) + size_t(x0_) * gpu::bytesPerPixel(pic_.pixelFormat()), out, n_);
        sampler_.sampleRowForScale(y, outH_, texels_.data());
        load_(texels_.data(), out, n_);
    }

private:
    static gpu::SamplerDescriptor linearSampler()
    {
        gpu::SamplerDescriptor d;
        d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
        return d;
    }
    const gpu::Texture& pic_;
    gpu::RowSampler sampler_;
    gpu::LoadRowFn load_;
    uint32_t outH_, x0_, n_;
    bool direct_;
    std::vector<uint8_t> texels_;
};

// Produces rows of the composed picture for the YUV writers.
struct Composer {
    const gpu::Texture* lower = nullptr; // slot 0 (or the only picture)
    const gpu::Texture* upper = nullptr; // slot 1, laid over
    bool hasBackground = false;
    gpu::Float4 background;              // premultiplied
    std::optional<PictureRows> lowerRows, upperRows;

    void prepare(uint32_t w, uint32_t h, uint32_t x0, uint32_t n)
    {
        lowerRows.emplace(*lower, w, h, x0, n);
        if (upper) upperRows.emplace(*upper, w, h, x0, n);
    }

    void row(uint32_t y, uint32_t n, gpu::Float4* out, gpu::Float4* scratch)
    {
        lowerRows->row(y, out);
        if (hasBackground)
            for (uint32_t k = 0; k < n; ++k) out[k] = over(out[k], background);
        if (upperRows) {
            upperRows->row(y, scratch);
            for (uint32_t k = 0; k < n; ++k) out[k] = over(scratch[k], out[k]);
        }
    }
};

gpu::Float4 backgroundOf(const gpu::ResourceTable& args, size_t index)
{
    float c[4] = {0, 0, 0, 0};
    args.read(index, c);
    return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
}

// The 8-bit road: pictures in 4 x 8-bit texels (resampled to the output's size by the pixel layer),
// composed in premultiplied BGRA rows by the pixel layer's source-over, converted in fixed point (coefficients in 1/16384 of a code value, well inside
// one code value of the float conversion). Chroma blocks at the right and bottom edges may hold 1 or 2
// pixels; their sums divide by a shift.
struct FixedEncoder {
    static constexpr int kShift = 14;
    int32_t k[3][3] = {};  // per output: R, G, B coefficients in 1 / 2^kShift
    int32_t offset[3] = {}; // per output, in 1 / 2^kShift

    explicit FixedEncoder(const YCbCrConversion& c)
    {
        const float scale[3] = {c.yScale, c.cScale, c.cScale}, off[3] = {c.yOffset, c.cOffset, c.cOffset};
        for (int o = 0; o < 3; ++o) {
            for (int i = 0; i < 3; ++i) k[o][i] = int32_t(std::lrint(c.m[o][i] / scale[o] * float(1 << kShift)));
            offset[o] = int32_t(std::lrint(off[o] * 255.0f * float(1 << kShift)));
        }
    }
    static bool exactFor(const YCbCrConversion& c)
    {
        const float y = c.yOffset * 255.0f, cb = c.cOffset * 255.0f;
        return std::fabs(y - std::nearbyint(y)) < 1e-3f && std::fabs(cb - std::nearbyint(cb)) < 1e-3f;
    }
    // From sums of `1 << countShift` pixels' R, G, B codes.
    uint8_t code(int o, int32_t r, int32_t g, int32_t b, int countShift) const
    {
        const int shift = kShift + countShift;
        // Sums reach 4 x 255 and coefficients 2^15: well inside 32 bits.
        const int32_t v = k[o][0] * r + k[o][1] * g + k[o][2] * b + (offset[o] << countShift) + (1 << (shift - 1));
        return uint8_t(std::clamp(v >> shift, 0, 255));
    }
};

bool eightBitPicture(const gpu::Texture* t)
{
    if (!t) return false;
    const gpu::TexelLayout l = gpu::texelLayout(t->pixelFormat());
    return l.channels == 4 && l.bytesPerChannel == 1 && l.unorm;
}

// Rows of a 4 x 8-bit picture at the output's texel centres, in the picture's own format: its rows when it
// has the output's size, resampled bilinearly (clamp to edge) through the pixel layer otherwise.
class PictureRows8 {
public:
    PictureRows8(const gpu::Texture& pic, uint32_t outW, uint32_t outH, uint32_t x0, uint32_t n)
        : pic_(pic), outW_(outW), outH_(outH), x0_(x0), n_(n)
    {
        if (pic.width() == outW && pic.height() == outH) return;
        gpu::SamplerDescriptor d;
        d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
        sampler_.emplace(pic, d);
        sampler_->setColumnsForScale(x0, n, outW);
        texels_.resize(size_t(n) * 4);
    }
    // True when rows are the picture's own memory (valid for the whole dispatch).
    bool direct() const { return !sampler_; }
    // Asks for the memory row y will read (the picture's own row, or the source rows of a resampled one).
    void prefetch(uint32_t y) const
    {
        if (sampler_) {
            const uint32_t sy = std::min(pic_.height() - 1, uint32_t(sampler_->rowForScale(y, outH_)));
            const size_t first = size_t(x0_) * pic_.width() / outW_, texels = size_t(n_) * pic_.width() / outW_;
            prefetchBytes(pic_.rowPointer(sy) + first * 4, texels * 4);
        } else {
            prefetchBytes(pic_.rowPointer(y) + size_t(x0_) * 4, size_t(n_) * 4);
        }
    }
    // Row y; a resampled row stays valid until the next call.
    const uint8_t* row(uint32_t y)
    {
        if (!sampler_) return pic_.rowPointer(y) + size_t(x0_) * 4;
        sampler_->sampleRowForScale(y, outH_, texels_.data());
        return texels_.data();
    }

private:
    static void prefetchBytes(const uint8_t* p, size_t bytes)
    {
        for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
    }
    const gpu::Texture& pic_;
    uint32_t outW_, outH_, x0_, n_;
    std::optional<gpu::RowSampler> sampler_;
    std::vector<uint8_t> texels_;
};

// False (nothing written) when the tile is not the 8-bit road.
bool writePlanes8(const gpu::ComputeArguments& args, Composer& composer, const YCbCrConversion& conv, uint32_t bx0,
                  uint32_t bx1, uint32_t by0, uint32_t by1)
{
    gpu::Texture* yTex = args.texture(0);
    gpu::Texture* planes[3] = {args.texture(1), args.texture(2), args.texture(3)};
    const uint32_t W = yTex->width(), H = yTex->height();
    if (yTex->pixelFormat() != gpu::PixelFormat::R8Unorm || !FixedEncoder::exactFor(conv)) return false;
    if (!eightBitPicture(composer.lower) || (composer.upper && !eightBitPicture(composer.upper))) return false;
    const gpu::PixelFormat wanted[3] = {gpu::PixelFormat::R8Unorm, gpu::PixelFormat::R8Unorm, gpu::PixelFormat::RG8Unorm};
    for (int i = 0; i < 3; ++i)
        if (planes[i] && planes[i]->pixelFormat() != wanted[i]) return false;
    const gpu::PixelFormat bgra = gpu::PixelFormat::BGRA8Unorm;
    const gpu::ConvertRowFn lowerRow = gpu::convertRowFunction(composer.lower->pixelFormat(), bgra);
    const gpu::ConvertRowFn upperRow = composer.upper ? gpu::convertRowFunction(composer.upper->pixelFormat(), bgra) : nullptr;
    if (!lowerRow || (composer.upper && !upperRow)) return false;

    const FixedEncoder enc(conv);
    gpu::RGBToYCbCrFixed fixed;
    std::memcpy(fixed.k, enc.k, sizeof(fixed.k));
    std::memcpy(fixed.offset, enc.offset, sizeof(fixed.offset));
    const uint32_t px0 = 2 * bx0, px1 = std::min(W, 2 * bx1), n = px1 - px0;
    PictureRows8 lowerRows(*composer.lower, W, H, px0, n);
    std::optional<PictureRows8> upperRows;
    if (composer.upper) upperRows.emplace(*composer.upper, W, H, px0, n);
    const uint32_t nb = bx1 - bx0;
    thread_local std::vector<uint8_t> lines[2], scratch[2], background, cbRow, crRow;
    for (auto& l : lines) l.resize(size_t(n) * 4);
    for (auto& l : scratch) l.resize(size_t(n) * 4);
    // A clear background (the default) leaves the lower picture as it is.
    uint8_t bg[4] = {0, 0, 0, 0};
    if (composer.hasBackground) gpu::encodeTexel(bgra, bg, composer.background);
    const bool withBackground = bg[0] | bg[1] | bg[2] | bg[3];
    if (withBackground) {
        background.resize(size_t(n) * 4);
        for (uint32_t k = 0; k < n; ++k) std::memcpy(&background[size_t(k) * 4], bg, 4);
    }
    const bool lowerIsBgra = composer.lower->pixelFormat() == bgra;
    const bool upperIsBgra = composer.upper && composer.upper->pixelFormat() == bgra;
    // With nothing laid under or over it, a lower picture of the output's size is encoded where it lies, in
    // its own channel order.
    const bool inPlace = !withBackground && !composer.upper && lowerRows.direct();
    const bool bgr = !inPlace || lowerIsBgra;
    for (uint32_t by = by0; by < by1; ++by) {
        const uint32_t y0 = 2 * by, count = std::min<uint32_t>(2, H - y0);
        const uint8_t* line[2] = {nullptr, nullptr};
        // The next block's rows are asked for while this one is encoded: a tile reads its pictures and
        // writes four planes at once, more streams than the hardware prefetcher keeps up with.
        if (by + 1 < by1)
            for (uint32_t l = 0; l < 2 && y0 + 2 + l < H; ++l) {
                lowerRows.prefetch(y0 + 2 + l);
                if (upperRows) upperRows->prefetch(y0 + 2 + l);
            }
        for (uint32_t l = 0; l < count; ++l) {
            const uint8_t* lower = lowerRows.row(y0 + l);
            if (inPlace) {
                line[l] = lower;
            } else {
                if (!lowerIsBgra) {
                    lowerRow(lower, scratch[0].data(), n);
                    lower = scratch[0].data();
                }
                const uint8_t* upper = composer.upper ? upperRows->row(y0 + l) : nullptr;
                if (upper && !upperIsBgra) {
                    upperRow(upper, scratch[1].data(), n);
                    upper = scratch[1].data();
                }
                uint8_t* composed = lines[l].data();
                if (withBackground) {
                    gpu::blendOverRow8(lower, background.data(), composed, n);
                    if (upper) gpu::blendOverRow8(upper, composed, composed, n);
                } else if (upper) {
                    gpu::blendOverRow8(upper, lower, composed, n);
                } else {
                    std::memcpy(composed, lower, size_t(n) * 4);
                }
                line[l] = composed;
            }
            gpu::encodeLumaRow8(fixed, line[l], bgr, n, yTex->rowPointer(y0 + l) + px0);
        }
        // Whole 2 x 2 blocks on the pixel layer's rows; a last block of one column or one line here.
        const uint32_t whole = count == 2 ? n / 2 : 0;
        cbRow.resize(nb), crRow.resize(nb);
        gpu::encodeChromaRow8(fixed, line[0], count == 2 ? line[1] : line[0], bgr, whole, cbRow.data(), crRow.data());
        for (uint32_t bx = bx0 + whole; bx < bx1; ++bx) {
            const uint32_t k0 = 2 * bx - px0, cols = std::min<uint32_t>(2, W - 2 * bx);
            int32_t r = 0, g = 0, b = 0;
            for (uint32_t l = 0; l < count; ++l)
                for (uint32_t c = 0; c < cols; ++c) {
                    const uint8_t* p = line[l] + size_t(k0 + c) * 4;
                    r += p[bgr ? 2 : 0], g += p[1], b += p[bgr ? 0 : 2];
                }
            const int shift = (count == 2) + (cols == 2);
            cbRow[bx - bx0] = enc.code(1, r, g, b, shift), crRow[bx - bx0] = enc.code(2, r, g, b, shift);
        }
        for (int i = 0; i < 3; ++i) {
            gpu::Texture* t = planes[i];
            if (!t || by >= t->height() || bx0 >= t->width()) continue;
            const uint32_t m = std::min(bx1, t->width()) - bx0;
            uint8_t* dst = t->rowPointer(by) + size_t(bx0) * (i == 2 ? 2 : 1);
            if (i < 2) std::memcpy(dst, (i == 0 ? cbRow : crRow).data(), m);
            else gpu::interleaveRows8(cbRow.data(), crRow.data(), m, dst);
        }
    }
    return true;
}

void writePlanes(const gpu::ComputeArguments& args, const gpu::Tile& tile, Composer& composer, size_t matrixBuffer)
{
    gpu::Texture* yTex = args.texture(0);
    gpu::Texture* uTex = args.texture(1);
    gpu::Texture* vTex = args.texture(2);
    gpu::Texture* uvTex = args.texture(3);
    if (!yTex || !composer.lower) return;
    const uint32_t W = yTex->width(), H = yTex->height();
    const uint32_t blocksX = (W + 1) / 2, blocksY = (H + 1) / 2;
    const uint64_t gw = args.gridSize.width, gh = args.gridSize.height;
    uint32_t bx0 = tile.x0, by0 = tile.y0;
    uint32_t bx1 = tile.x1 >= gw ? blocksX : std::min(tile.x1, blocksX);
    uint32_t by1 = tile.y1 >= gh ? blocksY : std::min(tile.y1, blocksY);
    if (bx0 >= bx1 || by0 >= by1) return;
    const YCbCrConversion conv = encoding(yTex->ycbcrEncoding(), args, matrixBuffer);
    if (writePlanes8(args, composer, conv, bx0, bx1, by0, by1)) return;

    const uint32_t px0 = 2 * bx0, px1 = std::min(W, 2 * bx1), n = px1 - px0, nb = bx1 - bx0;
    // Row functions of the output planes, chosen once for the tile.
    const gpu::StoreRowFn storeY = gpu::storeRowFunction(yTex->pixelFormat());
    struct PlaneOut {
        gpu::Texture* texture;
        gpu::StoreRowFn store;
        uint32_t count; // blocks of this tile inside the plane
    };
    auto planeOut = [&](gpu::Texture* t) {
        PlaneOut p{t, t ? gpu::storeRowFunction(t->pixelFormat()) : nullptr, 0};
        if (t && p.store && bx0 < t->width()) p.count = std::min(bx1, t->width()) - bx0;
        return p;
    };
    const PlaneOut planes[3] = {planeOut(uTex), planeOut(vTex), planeOut(uvTex)};
    if (!storeY) return;
    thread_local std::vector<gpu::Float4> rows[2], scratch, lumaRow, chroma[3];
    rows[0].resize(n), rows[1].resize(n), scratch.resize(n), lumaRow.resize(n);
    for (auto& c : chroma) c.resize(nb);
    composer.prepare(W, H, px0, n);
    const size_t yBpp = gpu::bytesPerPixel(yTex->pixelFormat());
    for (uint32_t by = by0; by < by1; ++by) {
        const uint32_t y0 = 2 * by, lines = std::min<uint32_t>(2, H - y0);
        for (uint32_t l = 0; l < lines; ++l) {
            composer.row(y0 + l, n, rows[l].data(), scratch.data());
            for (uint32_t k = 0; k < n; ++k) {
                float yy, cb, cr;
                toYCbCr(conv, rows[l][k].x, rows[l][k].y, rows[l][k].z, yy, cb, cr);
                lumaRow[k] = {yy, 0, 0, 1};
            }
            storeY(lumaRow.data(), yTex->rowPointer(y0 + l) + px0 * yBpp, n);
        }
        for (uint32_t bx = bx0; bx < bx1; ++bx) {
            const uint32_t k0 = 2 * bx - px0, cols = std::min<uint32_t>(2, W - 2 * bx);
            float r = 0, g = 0, b = 0;
            for (uint32_t l = 0; l < lines; ++l)
                for (uint32_t c = 0; c < cols; ++c) r += rows[l][k0 + c].x, g += rows[l][k0 + c].y, b += rows[l][k0 + c].z;
            const float inv = 1.0f / float(lines * cols);
            float yy, cb, cr;
            toYCbCr(conv, r * inv, g * inv, b * inv, yy, cb, cr);
            chroma[0][bx - bx0] = {cb, 0, 0, 1};
            chroma[1][bx - bx0] = {cr, 0, 0, 1};
            chroma[2][bx - bx0] = {cb, cr, 0, 1};
        }
        for (int i = 0; i < 3; ++i) {
            const PlaneOut& p = planes[i];
            if (p.count == 0 || by >= p.texture->height()) continue;
            p.store(chroma[i].data(), p.texture->rowPointer(by) + bx0 * gpu::bytesPerPixel(p.texture->pixelFormat()), p.count);
        }
    }
}

// True for a picture of a few texels that are all transparent; larger pictures are not looked through.
bool clearPicture(const gpu::Texture& t)
{
    constexpr uint64_t kMaxTexels = 16;
    if (uint64_t(t.width()) * t.height() > kMaxTexels) return false;
    for (uint32_t y = 0; y < t.height(); ++y)
        for (uint32_t x = 0; x < t.width(); ++x)
            if (gpu::readTexel(t, x, y).w != 0) return false;
    return true;
}

void rgbToYUV(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    Composer c;
    c.lower = args.texture(4);
    writePlanes(args, tile, c, 0);
}

void trackMixYUV(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    Composer c;
    c.lower = args.texture(4);
    c.upper = args.texture(5);
    c.hasBackground = true;
    c.background = backgroundOf(args, 0);
    if (!c.lower) std::swap(c.lower, c.upper);
    // A clear upper picture (the placeholder of a mix without a second picture) lays nothing over the lower.
    if (c.upper && clearPicture(*c.upper)) c.upper = nullptr;
    writePlanes(args, tile, c, 1);
}

template <bool Screen>
void mixRGB(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* lower = args.texture(4);
    const gpu::Texture* upper = args.texture(5);
    if (!out || (!lower && !upper)) return;
    const Span2D s = clip(tile, out->width(), out->height());
    const gpu::StoreRowFn store = gpu::storeRowFunction(out->pixelFormat());
    if (s.empty() || !store) return;
    const size_t bpp = gpu::bytesPerPixel(out->pixelFormat());
    const gpu::Float4 bg = backgroundOf(args, 0);
    const uint32_t n = s.x1 - s.x0;
    thread_local std::vector<gpu::Float4> a, b;
    a.resize(n), b.resize(n);
    std::optional<PictureRows> lowerRows, upperRows;
    if (lower) lowerRows.emplace(*lower, out->width(), out->height(), s.x0, n);
    if (upper) upperRows.emplace(*upper, out->width(), out->height(), s.x0, n);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        if (lowerRows) lowerRows->row(y, a.data());
        else std::fill(a.begin(), a.end(), gpu::Float4{});
        if (upperRows) upperRows->row(y, b.data());
        else std::fill(b.begin(), b.end(), gpu::Float4{});
        for (uint32_t k = 0; k < n; ++k) a[k] = Screen ? over(screen(a[k], b[k]), bg) : over(b[k], over(a[k], bg));
        store(a.data(), out->rowPointer(y) + s.x0 * bpp, n);
    }
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageRGB2YUVFilter", rgbToYUV)
GPU_REGISTER_KERNEL("MetalImageTrackMixFilter", trackMixYUV)
GPU_REGISTER_KERNEL("MetalImageTrackMixFilter1", mixRGB<false>)
GPU_REGISTER_KERNEL("QVMetalBlendFilter", mixRGB<true>)
