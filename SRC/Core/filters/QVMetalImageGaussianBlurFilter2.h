#pragma once

#include <vector>

#include <QRectF>
#include <QSizeF>

#include "filters/detail/DownsampledBlur.h"
#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// The two-dimensional Gaussian blur with a crop and mirror step: the blurred background that fills the
// canvas behind a clip. It reads `clipRect` of its input (the centred part that covers the container with
// the aspect ratio kept), mirrored as asked, and fills its whole output (the size its owner gives with
// updateOutputSize) with it blurred by a Gaussian of 5 x blurRadius output pixels. The tap table of the
// buffers describes that Gaussian; the kernel runs it downsampled and separably.
//
// Ownership, queue and lock as the node base. Setters take no lock: owners set parameters between frames.
class QVMetalImageGaussianBlurFilter2 : public QVMetalImageOutput {
public:
    // One tap of the table: offset x, offset y, weight, 4 bytes not written.
    struct Tap {
        float x = 0, y = 0, weight = 0;
        uint32_t unused = 0;
    };
    // The tap table holds at most this many taps per axis (offsets -b .. b, b = 5 x blurRadius).
    static constexpr int32_t kMaxTapsPerAxis = 100;
    // Radii at or above 10 would need more taps than the table holds: radii from a document are clamped
    // to this.
    static constexpr float kMaxBlurRadius = 9.99f;

    explicit QVMetalImageGaussianBlurFilter2(Token t);
    static std::shared_ptr<QVMetalImageGaussianBlurFilter2> create() { return make<QVMetalImageGaussianBlurFilter2>(); }

    float blurRadius() const { return blurRadius_; }
    // Clamped to 0 .. kMaxBlurRadius (NaN gives 0); builds the tap table at once when the value changes.
    void setBlurRadius(float radius);
    bool isHorizontalMirror() const { return isHorizontalMirror_; }
    void setIsHorizontalMirror(bool mirror);
    bool isVerticalMirror() const { return isVerticalMirror_; }
    void setIsVerticalMirror(bool mirror);
    QSizeF containerSize() const { return containerSize_; }
    void setContainerSize(QSizeF size) { containerSize_ = size; }
    QRectF clipRect() const { return clipRect_; }
    void setClipRect(QRectF rect);
    bool isBlurBackground() const { return isBlurBackground_; }
    void setIsBlurBackground(bool v) { isBlurBackground_ = v; }
    bool isFirstTexture() const { return isFirstTexture_; }
    void setIsFirstTexture(bool v) { isFirstTexture_ = v; }
    int32_t lastNum() const { return lastNum_; }

    // The table for a radius, x varying slowest, weights summing to 1 (one tap (0, 0, 1) for radius 0).
    static std::vector<Tap> tapTable(float blurRadius);

    // A blurred background that feeds a transition filter lands at its background locations: 2 for the
    // first picture, 3 for the second, whatever location was asked.
    using QVMetalImageOutput::addTarget;
    void addTarget(const QVMetalImageNode& target, int64_t location) override;
    // Stores the picture, then works out clipRect from its size and the container size.
    void setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                         const QVMetalImageOutputProtocal* previousTarget) override;
    bool needMipmapped() const override { return false; }
    // A new BGRA texture of the same size holding a copy of the source's pixels.
    static std::shared_ptr<gpu::Texture> copyTexture(const std::shared_ptr<gpu::Texture>& texture);

    // Buffers as the kernel receives them (null until made).
    std::shared_ptr<gpu::Buffer> buffer2() const { return buffer2_; }
    std::shared_ptr<gpu::Buffer> buffer3() const { return buffer3_; }
    std::shared_ptr<gpu::Buffer> buffer4() const { return buffer4_; }
    std::shared_ptr<gpu::Buffer> buffer5() const { return buffer5_; }
    std::shared_ptr<gpu::Buffer> clipRectBufer() const { return clipRectBufer_; }

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    void writeTable(bool replace);

    float blurRadius_ = 0;
    bool isHorizontalMirror_ = false;
    bool isVerticalMirror_ = false;
    QSizeF containerSize_{0, 0};
    QRectF clipRect_{0, 0, 1, 1};
    bool isBlurBackground_ = false;
    bool isFirstTexture_ = true;
    int32_t lastNum_ = 0;
    std::shared_ptr<gpu::Buffer> buffer2_, buffer3_, buffer4_, buffer5_, clipRectBufer_;
    qvfilters::DownsampledBlur blur_;
};
