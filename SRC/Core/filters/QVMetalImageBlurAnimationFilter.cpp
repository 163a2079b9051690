/*
 * Blurs the picture with a table of weighted taps that is rebuilt from the blur radius whenever
 * the parameters are written. updateParams() computes a square grid of Gaussian weights, scales
 * them to a sum of 1 and writes the table, the tap count and the inherited phase into three
 * buffers. updateParamsForEncoder() then binds them for the kernel that the subclass names. A
 * separate helper copies a texture through main memory.
 */
#include "filters/QVMetalImageBlurAnimationFilter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/Buffer.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Device.h"
#include "gpu/Library.h"
#include "gpu/Texture.h"
#include "metal/QVMetalShared.h"

namespace {

// Half the side of the widest table: x runs from -s to s in steps of 1, at most 100 values.
constexpr float kMaxSpread = 49.5f;

// Working form of a tap: the offset from the centre and the weight before scaling. It has three
// floats, while the buffer uses four per tap.
struct TapEntry {
    float x, y, w;
};

} // namespace

bool QVMetalImageTapBlurAnimationFilter::loadCPS()
{
    auto guard = lockNode();
    // Built on the shared library and device; a missing kernel is not logged.
    auto library = QVMetalShared::sharedLibrary();
    auto function = library ? library->newFunctionWithName(QString::fromLatin1(kernelName())) : nullptr;
    // Loading again also clears the phase, the radius and the remembered tap count, so the next
    // table is allocated afresh.
    cps_ = function ? QVMetalShared::sharedDevice()->newComputePipelineState(function, nullptr) : nullptr;
    progress_ = 0;
    lastNum_ = 0;
    blurRadius_ = 0;
    return cps_ != nullptr;
}

float QVMetalImageTapBlurAnimationFilter::blurRadius() const
{
    auto guard = lockNode();
    return blurRadius_;
}

void QVMetalImageTapBlurAnimationFilter::setBlurRadius(float radius)
{
    auto guard = lockNode();
    if (radius != blurRadius_) blurRadius_ = radius;
}

int32_t QVMetalImageTapBlurAnimationFilter::lastNum() const
{
    auto guard = lockNode();
    return lastNum_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageTapBlurAnimationFilter::buffer2() const
{
    auto guard = lockNode();
    return buffer2_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageTapBlurAnimationFilter::buffer3() const
{
    auto guard = lockNode();
    return buffer3_;
}

void QVMetalImageTapBlurAnimationFilter::updateParams()
{
    assertLocked();
    float s = blurRadius_ * 5.0f;
    std::vector<TapEntry> taps;
    float sum = 0;
    if (s >= 0) { // a negative radius (or NaN) gives no taps
        // A radius beyond what the table holds is taken as the largest that fits.
        s = std::min(s, kMaxSpread);
        const double a = 1 / (6.283185307179586 * double(s) * double(s));
        const double b = 2 * double(s) * double(s);
        // The cost grows with the square of the radius: radius 1 gives s = 5, 11 steps a side and
        // 121 taps, while radius 9.9 or more reaches the cap with 100 a side and 10000 taps.
        for (float x = -s; x <= s; x += 1.0f)
            for (float y = -s; y <= s; y += 1.0f) {
                const float d2 = x * x + y * y;
                const float w = float(std::exp(-double(d2) / b) * a);
                taps.push_back({x, y, w});
                sum += w;
            }
        // At s = 0 the single tap's weight is NaN (0/0): the one tap carries everything.
        if (taps.size() == 1) taps[0].w = sum = 1;
    }
    const int32_t count = int32_t(taps.size());
    auto device = QVMetalShared::sharedDevice();
    // A new buffer is needed only when the tap count changes. A radius change that keeps the count
    // reuses the buffer, and the loop below rewrites its contents in either case.
    if (!buffer2_ || lastNum_ != count) {
        lastNum_ = count;
        buffer2_ = device->newBuffer(size_t(count) * 16);
    }
    auto* p = static_cast<uint8_t*>(buffer2_->contents());
    for (int32_t k = 0; k < count; ++k) {
        // Dividing by the sum keeps the overall brightness, since the grid cuts off the Gaussian's
        // tails. The trailing zero pads each entry to the 16-byte stride.
        const float v[4] = {taps[size_t(k)].x, taps[size_t(k)].y, taps[size_t(k)].w / sum, 0};
        std::memcpy(p + 16 * size_t(k), v, 16);
    }
    if (!buffer3_) buffer3_ = device->newBuffer(4);
    std::memcpy(buffer3_->contents(), &count, 4);
    // The base updateParams() is not called here, so the phase has to be written explicitly.
    writeProgressLocked();
}

void QVMetalImageTapBlurAnimationFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                                const std::shared_ptr<gpu::Texture>& outputTexture)
{
    // The inherited call binds the textures, the sampler and the phase at buffer 0, which leaves 1
    // and 2 for the table and its count.
    QVMetalImageAlphaAnimationFilter::updateParamsForEncoder(encoder, outputTexture);
    encoder->setBuffer(buffer2_, 0, 1);
    encoder->setBuffer(buffer3_, 0, 2);
}

std::shared_ptr<gpu::Texture> QVMetalImageTapBlurAnimationFilter::copyTexture(const std::shared_ptr<gpu::Texture>& texture) const
{
    if (!texture || texture->width() == 0 || texture->height() == 0) return nullptr;
    const uint32_t w = texture->width(), h = texture->height();
    auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false);
    d.storageMode = gpu::StorageMode::Managed;
    d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
    auto copy = QVMetalShared::sharedDevice()->newTexture(d);
    if (!copy) return nullptr;
    // Rows are packed at four bytes a pixel, so 1920 by 1080 takes 8294400 bytes. The bytes are
    // moved without conversion, so the source needs a four-byte pixel format. Widening to size_t
    // first keeps the product from overflowing 32 bits.
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    const auto region = gpu::Region::make2D(0, 0, w, h);
    if (!texture->getBytes(bytes.data(), size_t(w) * 4, region, 0)) return nullptr;
    copy->replaceRegion(region, 0, bytes.data(), size_t(w) * 4);
    return copy;
}
