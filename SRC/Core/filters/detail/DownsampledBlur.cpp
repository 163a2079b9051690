/*
 * Blurs a picture at reduced size. A downsampling pass averages the wanted region into a scratch
 * texture, then a row pass and a column pass apply a short Gaussian, alternating between two
 * textures that are kept for the next call. The reduction factor grows with sigma, and the
 * Gaussian's width is lowered by the blur that resampling adds by itself. load must succeed before
 * encode produces anything.
 */
#include "filters/detail/DownsampledBlur.h"

#include <algorithm>
#include <cmath>

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Texture.h"

namespace qvfilters {

namespace {

// The Gaussian left to run on the scratch picture, whose texels already average factor x factor output
// pixels (a box of variance 1/12 texel squared) and are upsampled bilinearly (about 1/6 more).
constexpr double kScratchSigma = 1.6;
// Variances of successive blurs add up, so this sum, 0.25 texel squared, is subtracted from the
// wanted variance in encode.
constexpr double kResamplingVariance = 1.0 / 12.0 + 1.0 / 6.0;
// Sub-samples per axis of a scratch texel's footprint: enough to average a footprint of that many input
// texels; larger footprints are blurred by the Gaussian anyway.
constexpr uint32_t kMaxSubSamples = 8;

bool fourByteUnorm(gpu::PixelFormat f)
{
    return f == gpu::PixelFormat::BGRA8Unorm || f == gpu::PixelFormat::RGBA8Unorm;
}

} // namespace

qvblur::GaussianParams gaussianParams(double sigma)
{
    qvblur::GaussianParams g;
    // Written as a negation so that NaN also lands here; 65536 stands for a weight of one.
    if (!(sigma > 0.05)) {
        g.weights[0] = 65536;
        return g;
    }
    // For sigma 1 the radius is 3 and the centre weight 26152. When the cap cuts the tails off,
    // dividing by the sum of the kept taps still normalises the rest.
    const int32_t radius = std::min(qvblur::GaussianParams::kMaxRadius, int32_t(std::ceil(3.0 * sigma)));
    double w[2 * qvblur::GaussianParams::kMaxRadius + 1];
    double sum = 0;
    for (int32_t i = -radius; i <= radius; ++i) sum += w[i + radius] = std::exp(-double(i) * i / (2 * sigma * sigma));
    uint32_t total = 0;
    for (int32_t i = 0; i <= 2 * radius; ++i) total += g.weights[i] = uint32_t(std::lround(w[i] / sum * 65536.0));
    // If rounding overshoots, the unsigned difference wraps and the addition wraps it back, so the
    // centre is lowered correctly.
    g.weights[radius] += 65536 - total; // the rounding rest goes to the centre, so flat areas stay exact
    g.radius = radius;
    return g;
}

uint32_t DownsampledBlur::factorFor(double sigma)
{
    // Below 3.2, and for NaN, the blur runs at full output resolution. Above it the quotient is
    // truncated: sigma 10 gives 6.25, so factor 6. Until the 4096 cap, the sigma left in scratch
    // texels stays between 1.6 and 2.4.
    if (!(sigma >= 2 * kScratchSigma)) return 1;
    return uint32_t(std::min(sigma / kScratchSigma, 4096.0));
}

bool DownsampledBlur::load(const std::shared_ptr<gpu::Library>& library)
{
    downsample_ = computePipeline(library, qvblur::kDownsampleKernel);
    rows_ = computePipeline(library, qvblur::kRowsKernel);
    columns_ = computePipeline(library, qvblur::kColumnsKernel);
    return downsample_ && rows_ && columns_;
}

std::shared_ptr<gpu::Texture> DownsampledBlur::scratch(std::shared_ptr<gpu::Texture>& slot, uint32_t w, uint32_t h,
                                                       uint32_t format)
{
    const auto f = gpu::PixelFormat(format);
    // A change of size or format replaces the texture in the slot; otherwise the previous one is
    // reused with its old contents.
    if (slot && slot->width() == w && slot->height() == h && slot->pixelFormat() == f) return slot;
    auto d = gpu::TextureDescriptor::texture2D(f, w, h, false);
    d.storageMode = gpu::StorageMode::Private;
    d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite;
    slot = QVMetalShared::sharedDevice()->newTexture(d);
    return slot;
}

std::shared_ptr<gpu::Texture> DownsampledBlur::encode(gpu::ComputeCommandEncoder& encoder,
                                                      const std::shared_ptr<gpu::Texture>& input, uint32_t outWidth,
                                                      uint32_t outHeight, double sigma, QRectF region, bool mirrorX,
                                                      bool mirrorY)
{
    if (!input || !downsample_ || !rows_ || !columns_ || outWidth == 0 || outHeight == 0) return nullptr;
    if (!fourByteUnorm(input->pixelFormat()) || input->width() == 0 || input->height() == 0) return nullptr;
    // An infinite, NaN or negative sigma means no blur, yet the region is still resampled.
    if (!std::isfinite(sigma) || sigma < 0) sigma = 0;
    factor_ = factorFor(sigma);
    // Rounded up so the scratch covers the last pixels: 1920 pixels at factor 7 need 275 texels.
    const uint32_t sw = (outWidth + factor_ - 1) / factor_, sh = (outHeight + factor_ - 1) / factor_;
    const uint32_t format = uint32_t(input->pixelFormat());
    auto small = scratch(small_, sw, sh, format);
    auto across = scratch(across_, sw, sh, format);
    if (!small || !across) return nullptr;

    qvblur::DownsampleParams p;
    const double rx = region.x(), ry = region.y(), rw = region.width(), rh = region.height();
    // Mirroring starts at the far edge and steps backwards: x 0.25 with width 0.5 starts at 0.75.
    p.u0 = float(mirrorX ? rx + rw : rx);
    p.v0 = float(mirrorY ? ry + rh : ry);
    // Input distance per scratch texel, 6 / 1920 = 0.003125 for a full region at factor 6.
    // Dividing by the output size, not the rounded scratch size, keeps texel k at output pixel k *
    // factor; the last texel may reach past the region.
    p.du = float((mirrorX ? -rw : rw) * factor_ / outWidth);
    p.dv = float((mirrorY ? -rh : rh) * factor_ / outHeight);
    // Input texels under one scratch texel, on the wider axis: 0.003125 * 1920 = 6 gives 6
    // sub-samples per axis. The limit of 64 keeps the conversion to integer in range.
    const double footprint = std::max(std::abs(double(p.du)) * input->width(), std::abs(double(p.dv)) * input->height());
    // A footprint of one texel, give or take rounding, is one sample at its centre.
    p.sub = std::clamp(uint32_t(std::ceil(std::isfinite(footprint) ? std::min(footprint, 64.0) - 1e-3 : 1.0)), 1u, kMaxSubSamples);

    const gpu::Size perGroup{32, 32, 1};
    encoder.setComputePipelineState(downsample_);
    encoder.setTexture(small, 0);
    encoder.setTexture(input, 1);
    encoder.setBytes(&p, sizeof(p), 0);
    encoder.dispatchThreads({sw, sh, 1}, perGroup);

    // With sigma 10 and factor 6: 100 / 36 - 0.25 = 2.53, a sigma of about 1.59 and radius 5. At
    // factor 1 nothing is subtracted.
    const double variance = factor_ == 1 ? sigma * sigma : sigma * sigma / (double(factor_) * factor_) - kResamplingVariance;
    const qvblur::GaussianParams g = gaussianParams(std::sqrt(std::max(0.0, variance)));
    // The column pass writes back into small, so the result is in the same texture whether or not
    // the blur runs.
    if (g.radius > 0) {
        encoder.setBytes(&g, sizeof(g), 0);
        encoder.setComputePipelineState(rows_);
        encoder.setTexture(across, 0);
        encoder.setTexture(small, 1);
        encoder.dispatchThreads({sw, sh, 1}, perGroup);
        encoder.setComputePipelineState(columns_);
        encoder.setTexture(small, 0);
        encoder.setTexture(across, 1);
        encoder.dispatchThreads({sw, sh, 1}, perGroup);
    }
    // This is the reused slot itself: the next encode with the same size and format draws over it.
    return small;
}

} // namespace qvfilters
