#pragma once

#include <QPointF>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// One direction of a single-component Gaussian (nine taps one step apart): the edge branch of the
// beautify chain blurs its grey picture with it. layerIndex 0 steps along x (1 / width), any other value
// along y (1 / height); the step follows the output size.
//
// Ownership, queue and lock as the node base. Setters take no lock.
class QVMetalImageSingleGaussianBlurFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageSingleGaussianBlurFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageSingleGaussianBlurFilter> create()
    {
        return make<QVMetalImageSingleGaussianBlurFilter>();
    }

    int64_t layerIndex() const { return layerIndex_; }
    // Takes effect at the next updateOutputSize.
    void setLayerIndex(int64_t index) { layerIndex_ = index; }
    QPointF stepOffset() const { return stepOffset_; }
    // The base's, then the step for the output made (0 on an axis without pixels).
    void updateOutputSize(QSizeF size) override;

    std::shared_ptr<gpu::Buffer> offsetBuffer() const { return offsetBuffer_; }

protected:
    // Texels per step on the pass's axis.
    virtual double stepTexels() const { return 1.0; }
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

    int64_t layerIndex_ = 0;
    QPointF stepOffset_{0, 0};
    std::shared_ptr<gpu::Buffer> offsetBuffer_;
};
