/*
 * Crops, mirrors and blurs a picture to fill an output of a given size. An incoming texture and
 * the container size determine clipRect_, while the radius determines a table of weighted taps;
 * both are kept as fields and mirrored into buffers. updateParams() rewrites the buffers from the
 * fields, then updateParamsForEncoder() encodes the downsampled blur and the final kernel on one
 * encoder. The container size has to be set before the texture arrives, because the crop is worked
 * out only at that moment.
 */
#include "filters/QVMetalImageGaussianBlurFilter2.h"

#include <cmath>
#include <cstring>

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Texture.h"

namespace {

// Tested as floats, so a double too large for float counts as infinite and fails. NaN and sizes of
// 1 or less fail too, which keeps zero out of the crop's divisions.
bool isNormalSize(double w, double h)
{
    const float fw = float(w), fh = float(h);
    return fw > 1 && fh > 1 && std::isfinite(fw) && std::isfinite(fh);
}

float clampedRadius(float r)
{
    if (!(r > 0)) return 0; // negative and NaN
    return std::min(r, QVMetalImageGaussianBlurFilter2::kMaxBlurRadius);
}

} // namespace

QVMetalImageGaussianBlurFilter2::QVMetalImageGaussianBlurFilter2(Token t) : QVMetalImageOutput(t)
{
    // With automatic sizing off, 300 x 300 stands until the owner gives a size.
    autoSize_ = false;
    outputSize_ = QSizeF(300, 300);
}

bool QVMetalImageGaussianBlurFilter2::loadCPS()
{
    const bool loaded = loadComputePipeline("MetalImageGaussianBlurFilter2");
    // The blur's own load comes first in the condition so that it runs even when the main pipeline
    // failed; both must succeed.
    return blur_.load(defaultLibrary_) && loaded;
}

// Samples a Gaussian whose sigma equals the reach b, on a square grid with a step of 1. Radius 1
// gives b = 5, offsets -5 to 5, so 11 per axis and 121 taps. Radius 0.1 gives b = 0.5, offsets
// -0.5 and 0.5, and four taps of weight 0.25.
std::vector<QVMetalImageGaussianBlurFilter2::Tap> QVMetalImageGaussianBlurFilter2::tapTable(float blurRadius)
{
    const float b = 5.0f * clampedRadius(blurRadius);
    const double s = b;
    std::vector<Tap> taps;
    std::vector<float> axis;
    // The grid starts at -b, so a fractional b has no tap at 0. The largest radius gives b = 49.95
    // and exactly 100 offsets.
    for (float o = -b; o <= b && int32_t(axis.size()) < kMaxTapsPerAxis; o += 1.0f) axis.push_back(o);
    const double twoS2 = 2 * s * s;
    if (b > 0 && twoS2 > 0 && std::isfinite(twoS2)) {
        taps.reserve(axis.size() * axis.size());
        float sum = 0;
        for (float x : axis)
            for (float y : axis) {
                const float r2 = x * x + y * y;
                const float w = float(std::exp(-double(r2) / twoS2) / (M_PI * twoS2));
                taps.push_back({x, y, w, 0});
                sum += w;
            }
        if (sum > 0 && std::isfinite(sum)) {
            // Cutting the curve at one sigma leaves a raw sum well short of 1, about 0.53 at
            // radius 1; dividing by it keeps the brightness.
            for (Tap& t : taps) t.weight /= sum;
            return taps;
        }
    }
    // Radius 0, and radii so small that the Gaussian underflows: the picture as it is.
    return {Tap{0, 0, 1, 0}};
}

// With replace set, new buffers are made and holders of the old ones keep their contents. Without
// it the table is overwritten in place, unless it is absent or the tap count changed.
void QVMetalImageGaussianBlurFilter2::writeTable(bool replace)
{
    const std::vector<Tap> taps = tapTable(blurRadius_);
    const int32_t n = int32_t(taps.size());
    // Compared with lastNum_ before that is updated, since a longer table would overrun the old
    // buffer.
    if (replace || !buffer2_ || n != lastNum_) buffer2_ = QVMetalShared::sharedDevice()->newBuffer(taps.size() * sizeof(Tap));
    lastNum_ = n;
    // The fourth word of each record is not written.
    auto* dst = static_cast<uint8_t*>(buffer2_->contents());
    for (size_t i = 0; i < taps.size(); ++i) std::memcpy(dst + i * sizeof(Tap), &taps[i], 12);
    if (replace) buffer3_.reset();
    qvfilters::writeBuffer(buffer3_, n);
}

void QVMetalImageGaussianBlurFilter2::setBlurRadius(float radius)
{
    radius = clampedRadius(radius);
    // The radius is clamped before the comparison, so 20 followed by 30 builds one table. The
    // buffer test lets a first call with radius 0 still build it.
    if (radius == blurRadius_ && buffer2_) return;
    blurRadius_ = radius;
    writeTable(true);
}

void QVMetalImageGaussianBlurFilter2::setIsHorizontalMirror(bool mirror)
{
    isHorizontalMirror_ = mirror;
    qvfilters::writeFlag(buffer4_, mirror);
}

void QVMetalImageGaussianBlurFilter2::setIsVerticalMirror(bool mirror)
{
    isVerticalMirror_ = mirror;
    qvfilters::writeFlag(buffer5_, mirror);
}

void QVMetalImageGaussianBlurFilter2::setClipRect(QRectF rect)
{
    clipRect_ = rect;
    clipRectBufer_.reset();
    const float v[4] = {float(rect.x()), float(rect.y()), float(rect.width()), float(rect.height())};
    qvfilters::writeBuffer(clipRectBufer_, v);
}

void QVMetalImageGaussianBlurFilter2::setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                                                      const QVMetalImageOutputProtocal* previousTarget)
{
    // The base gets the texture in every case; the returns below only leave the previous clipRect_
    // in force.
    QVMetalImageOutput::setInputTexture(texture, index, previousTarget);
    if (index != 0 || !texture) return;
    const double tw = texture->width(), th = texture->height();
    const double cw = containerSize_.width(), ch = containerSize_.height();
    if (!isNormalSize(tw, th) || !isNormalSize(cw, ch)) return;
    // The larger ratio makes the scaled picture cover the container on both axes. A 200 x 100
    // picture in a 100 x 100 container has k = 1 and the crop x 0.25, y 0, width 0.5, height 1, as
    // fractions of the picture.
    const float k = float(std::max(cw / tw, ch / th));
    const double sw = k * tw, sh = k * th;
    setClipRect(QRectF(((sw - cw) / 2) / sw, ((sh - ch) / 2) / sh, cw / sw, ch / sh));
}

// The background flags are read only while linking, so set them before this call; changing them
// later does not move an existing link.
void QVMetalImageGaussianBlurFilter2::addTarget(const QVMetalImageNode& target, int64_t location)
{
    // The transition filter is known by its class name, so that this node does not depend on its header.
    if (isBlurBackground_ && target) {
        auto* node = dynamic_cast<QVMetalImageOutput*>(target.get());
        if (node && node->className() == QLatin1String("QVMetalImageTransitionFilter")) location = isFirstTexture_ ? 2 : 3;
    }
    QVMetalImageOutput::addTarget(target, location);
}

void QVMetalImageGaussianBlurFilter2::updateParams()
{
    // Also fills the buffers of a node whose setters were never called.
    writeTable(false);
    const float v[4] = {float(clipRect_.x()), float(clipRect_.y()), float(clipRect_.width()), float(clipRect_.height())};
    qvfilters::writeBuffer(clipRectBufer_, v);
    qvfilters::writeFlag(buffer4_, isHorizontalMirror_);
    qvfilters::writeFlag(buffer5_, isVerticalMirror_);
}

void QVMetalImageGaussianBlurFilter2::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                             const std::shared_ptr<gpu::Texture>& outputTexture)
{
    // Sigma is 5 x blurRadius_, the same as in tapTable(). The pipeline and bindings are set after
    // this call, so the final kernel does not depend on what the blur left on the encoder.
    auto blurred = blur_.encode(*encoder, pTexture1_, outputTexture->width(), outputTexture->height(),
                                5.0 * blurRadius_, clipRect_, isHorizontalMirror_, isVerticalMirror_);
    const uint32_t factor = blur_.factor();
    encoder->setComputePipelineState(cps_);
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(blurred, qvblur::kBlurredTextureIndex);
    encoder->setBuffer(buffer2_, 0, 0);
    encoder->setBuffer(buffer3_, 0, 1);
    encoder->setBuffer(buffer4_, 0, 2);
    encoder->setBuffer(buffer5_, 0, 3);
    encoder->setBuffer(clipRectBufer_, 0, 4);
    encoder->setBytes(&factor, sizeof(factor), qvblur::kFactorBufferIndex);
    encoder->setSamplerState(sampler_, 0);
}

std::shared_ptr<gpu::Texture> QVMetalImageGaussianBlurFilter2::copyTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    if (!texture || texture->width() == 0 || texture->height() == 0) return nullptr;
    auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, texture->width(), texture->height(), false);
    d.storageMode = gpu::StorageMode::Managed;
    d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
    auto copy = QVMetalShared::sharedDevice()->newTexture(d);
    if (!copy) return nullptr;
    const size_t rowBytes = size_t(texture->width()) * 4;
    std::vector<uint8_t> pixels(rowBytes * texture->height());
    const gpu::Region region{{0, 0, 0}, {texture->width(), texture->height(), 1}};
    // Row size and storage assume 4 bytes per pixel, so other formats give null, as does a failed
    // read. The bytes are copied without conversion.
    if (gpu::bytesPerPixel(texture->pixelFormat()) != 4 || !texture->getBytes(pixels.data(), rowBytes, region, 0)) return nullptr;
    copy->replaceRegion(region, 0, pixels.data(), rowBytes);
    return copy;
}
