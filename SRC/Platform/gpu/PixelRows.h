#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/GPUTypes.h"
#include "gpu/RenderPipelineState.h"
#include "gpu/SamplerState.h"

// The device's one pixel layer: every kernel and the rasteriser load, sample, convert, blend and store
// whole rows through it. Each row function is chosen once per dispatch (by format, address mode, mapping
// and blend factors) and then runs a plain loop; nothing here switches per pixel.
//
// Lanes: texels stay in their memory layout (1, 2 or 4 channels of 8 or 16 bits) while they are sampled;
// Float4 appears only in the general path and in kernels that need floating point. The paths:
// - identity (same size, texel centres): row pointers directly (memcpy);
// - scale (axis-aligned, the taps of a tile's columns computed once): the two source rows are blended
//   vertically into 16/32-bit lanes, then horizontally, with weights in 1/256 steps;
// - affine (rotated or sheared rows): 32.32 fixed-point stepping with a clamp-free middle run; the
//   pixels near the edges go through the general path;
// - general: the exact sampler rules of TexelAccess (sample()), one texel at a time.
// Fast paths agree with the general path exactly for identity and nearest sampling and within one code
// value for bilinear sampling and blending (the tests hold them to that).
//
// Libraries, and where they stop: Highway (run-time dispatched SIMD) blends premultiplied source-over rows,
// loads and stores Float4 rows of 4 x 8-bit texels, makes doubled chroma rows, and samples 4 x 8-bit texels
// (the affine middle run, and the horizontal pass of scaled rows, from lane permutations of one load where a
// vector's taps allow and gathers elsewhere, then the vertical pass with the last two source rows kept), with
// the same integer arithmetic as the scalar loops. libyuv's bilinear scaler places its samples off the texel
// centres (errors of dozens of code values against the rules above); its YUV to RGB rows replicate chroma
// instead of sampling it at the luma's centres and, in Debian's version, are up to 13 code values off for
// BT.709 limited range (2 for BT.601 limited); its RGB to YUV rows are within one code value but exist for
// BT.601 only. pixman filters bilinearly with 7-bit weights (three code values off). None of them meets the
// sampler rules for every matrix the textures carry, so the sampling and the 8-bit YUV conversions (in the YUV
// kernels, fixed point with 14-bit coefficients, on Highway) are our own loops; the other formats' loops are
// written for the compiler's vectoriser (this file builds with -O3), with 64-bit SWAR for 4 x 8-bit texels
// where SIMD does not apply.
//
// Everything here is called on the device's threads; objects are per tile, never shared between threads.
namespace gpu {

class Texture;

// The layout of one texel in memory.
struct TexelLayout {
    uint32_t channels = 0;        // 1, 2 or 4
    uint32_t bytesPerChannel = 0; // 1 or 2
    bool unorm = false;           // integer formats are sampled by the general path only
    bool bgr = false;             // BGRA8: channels 0 and 2 are blue and red
};
TexelLayout texelLayout(PixelFormat f);

// Converts `count` texels of format `from` to format `to`, as decodeTexel followed by encodeTexel would.
using ConvertRowFn = void (*)(const uint8_t* src, uint8_t* dst, uint32_t count);
ConvertRowFn convertRowFunction(PixelFormat from, PixelFormat to);

// Rows to and from Float4 (r, g, b, a), for kernels that compute in floating point.
using LoadRowFn = void (*)(const uint8_t* src, Float4* dst, uint32_t count);
using StoreRowFn = void (*)(const Float4* src, uint8_t* dst, uint32_t count);
LoadRowFn loadRowFunction(PixelFormat f);
StoreRowFn storeRowFunction(PixelFormat f);

// Blends a row of source colours (already in the destination's format) onto the destination row.
// Chosen once per draw from the attachment's factors and operations; null when blending replaces.
using BlendState = RenderPipelineColorAttachmentDescriptor;
using BlendRowFn = void (*)(const BlendState& state, const uint8_t* src, uint8_t* dst, uint32_t count);
// Null when the state replaces the destination. Otherwise an 8-bit function for 4-channel 8-bit unorm
// targets with Add and the usual factors, and a Float4 function for everything else.
BlendRowFn blendRowFunction(const BlendState& state, PixelFormat target);
// The exact floating-point blend of one colour onto another (the reference of every blend function).
Float4 blendColor(const BlendState& state, const Float4& src, const Float4& dst);
// Premultiplied source-over of 4 x 8-bit texels (alpha in channel 3) onto `under`, written to `dst` (which
// may be `under`): the blend row of One / OneMinusSourceAlpha with a separate destination.
void blendOverRow8(const uint8_t* src, const uint8_t* under, uint8_t* dst, uint32_t count);

// A weighted sum of `count` byte rows in 1/65536: out[i] = min(255, (sum of weights[k] * sources[k][i] + 32768)
// >> 16) for n bytes; the weights add up to at most 2 x 65536. The taps of a one-direction blur.
void weightedSumRows8(const uint8_t* const* sources, const uint32_t* weights, uint32_t count, size_t n, uint8_t* out);

// Samples one source texture along rows; the result is in the source's memory layout
// (texelLayout(source)), clamp-to-zero reading as all-zero memory. Coordinates are in texel units
// (texel k's centre at k + 0.5) whatever the descriptor's normalizedCoordinates, except in samplePoints,
// which takes them as the sampler does. Made per tile; the taps of a resample are shared (see below).
class RowSampler {
public:
    RowSampler(const Texture& source, const SamplerDescriptor& sampler);

    // Axis-aligned rows: output column i of every row reads at x0 + i * dx. Sets up the columns once.
    void setColumns(double x0, double dx, uint32_t count);
    // One row of the columns set up, read at source row coordinate y.
    void sampleRow(double y, uint8_t* out);

    // The same row as 16-bit values of sixteen times the code value (four more fractional bits), for kernels
    // that compute on 8-bit samples and must not round them first (chroma before a YCbCr matrix).
    void sampleRowFine(double y, uint16_t* out);

    // Rotated or sheared rows: output pixel i reads at (x0 + i * dx, y0 + i * dy).
    void sampleAffineRow(double x0, double y0, double dx, double dy, uint32_t count, uint8_t* out);

    // Pixel i at (u[i], v[i]) in the sampler's own coordinates: bilinear 4 x 8-bit texels on SIMD (weights
    // in 1/256, as the rows above), everything else by the general rules.
    void samplePoints(const float* u, const float* v, uint32_t count, uint8_t* out) const;

    // The columns and rows of an output of outW x outH texels spread over the whole source, at the
    // output's texel centres (what resampling a picture to another size does). The column taps depend
    // only on the two widths and the sampler, so they are made once for the whole output and shared,
    // read-only, by every tile of a dispatch (and by later dispatches of the same geometry).
    void setColumnsForScale(uint32_t outX0, uint32_t count, uint32_t outWidth);
    void sampleRowForScale(uint32_t outY, uint32_t outHeight, uint8_t* out);
    double rowForScale(uint32_t outY, uint32_t outHeight) const
    {
        return (double(outY) + 0.5) * double(sourceHeight()) / double(outHeight);
    }
    uint32_t sourceHeight() const;

    bool fast() const { return fast_; }
    // True when the columns set up are the source's own texel centres.
    bool identityColumns() const { return identityColumns_; }

private:
    struct Tap {
        int32_t i0, i1;
        uint16_t w0, w1; // in 1/256; zero for taps outside under clamp-to-zero
    };
    struct SharedColumns;
    static std::shared_ptr<const SharedColumns> scaleColumns(uint32_t sourceWidth, uint32_t outWidth,
                                                             const RowSampler& sampler, bool simd);
    Tap tapAt(double s, uint32_t size, SamplerAddressMode mode) const;
    void finishColumns(double x0, double dx, uint32_t count);
    void samplePointTexels(double x, double y, uint8_t* out) const;
    const uint32_t* horizontalRow(int32_t row, int32_t keep);
    bool sampleRowFineHalf(const Tap& ty, const uint8_t* r0, const uint8_t* r1, uint16_t* out);
    void ensureColumns();

    const Texture& source_;
    SamplerDescriptor desc_;
    TexelLayout layout_;
    size_t bpp_ = 0;
    bool linear_ = false;
    bool fast_ = false; // unorm formats take the fixed-point paths
    bool identityColumns_ = false;
    uint32_t columnCount_ = 0;
    double columnX0_ = 0, columnDx_ = 0;
    int32_t columnFirst_ = 0; // first source column of an identity run
    int32_t spanLo_ = 0, spanHi_ = 0; // source columns the taps reach
    const Tap* taps_ = nullptr;   // columnCount_ taps, in ownTaps_ or in shared_
    std::vector<Tap> ownTaps_;    // taps of setColumns
    std::shared_ptr<const SharedColumns> shared_; // taps of a resample, whole output width
    // One vertically blended row of the span: 16-bit lanes for 8-bit texels, 32-bit for 16-bit texels.
    std::vector<uint16_t> blended16_;
    std::vector<uint32_t> blended32_;
    std::vector<uint8_t> fine8_;
    // 4 x 8-bit texels on the SIMD rows: the taps as offsets and weights (padded to whole blocks), and
    // the last two source rows passed horizontally, by source row (-1: none).
    // Columns of an output twice the source's width (4:2:0 chroma at the luma's texel centres): every
    // fine sample is a sum of quarter-weighted texels, exact in 16-bit lanes.
    bool halfColumns_ = false;
    // Columns set up for a scale whose taps are made on first use.
    bool columnsPending_ = false;
    uint32_t scaleX0_ = 0, scaleOutWidth_ = 1;
    std::vector<uint16_t> quarters_, pairs_;
    bool simdColumns_ = false;
    bool simdAffine_ = false;
    std::vector<int32_t> off0_, off1_;
    std::vector<uint32_t> w0_, w1_;
    // What the SIMD rows read: the arrays above or shared_'s, simdCount_ (whole blocks) from the first column.
    const int32_t *simdOff0_ = nullptr, *simdOff1_ = nullptr;
    const uint32_t *simdW0_ = nullptr, *simdW1_ = nullptr;
    uint32_t simdCount_ = 0;
    std::vector<uint32_t> horizontal_[2];
    int32_t horizontalRow_[2] = {-1, -1};
};

} // namespace gpu
