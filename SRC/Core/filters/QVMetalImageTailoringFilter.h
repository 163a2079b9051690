#pragma once

#include <memory>

#include <QImage>
#include <QRectF>

#include "metal/QVMetalImageGeneralFilter.h"

namespace gpu {
class Buffer;
}

// The crop stage of a clip's chain: crops the picture to a normalised rectangle (y from the bottom edge),
// optionally stretches the region over the whole output (auto-fit), turns the picture upright by the
// orientation code of its decoded frames (1 upright, 2 turned 180, 3 turned 90, 4 turned 270 degrees) and
// applies an optional mask picture. Its output always has its input's size.
//
// Owned by the clip's chain builder; threads and locks as the node base. The setters other than
// setMaskImage() take no lock: the owner calls them on the render queue between frames.
class QVMetalImageTailoringFilter : public QVMetalImageGeneralFilter {
public:
    explicit QVMetalImageTailoringFilter(Token t) : QVMetalImageGeneralFilter(t) {}
    static std::shared_ptr<QVMetalImageTailoringFilter> create() { return make<QVMetalImageTailoringFilter>(); }

    bool loadCPS() override;
    // Always true, whatever was set: the output follows the input's size.
    bool autoSize() const override { return true; }

    QRectF cropRect() const;
    void setCropRect(QRectF rect);
    bool isAutoFit() const;
    void setIsAutoFit(bool fit);
    int32_t orientation() const;
    void setOrientation(int32_t orientation);
    QImage maskImage() const;
    // Under the node's lock: a picture that is not empty also becomes the mask texture; an empty one leaves
    // the mask texture as it was.
    void setMaskImage(const QImage& image);
    std::shared_ptr<gpu::Texture> maskTexture() const;
    void setMaskTexture(const std::shared_ptr<gpu::Texture>& texture);

    // The crop buffer's four floats for a rectangle: x, top edge from the top (1 - (y + h)), width, height.
    static std::array<float, 4> cropRectBufferValues(QRectF rect);

    std::shared_ptr<gpu::Buffer> cropRectBuffer() const;
    std::shared_ptr<gpu::Buffer> isFullBuffer() const;
    std::shared_ptr<gpu::Buffer> orientationBuffer() const;

protected:
    // The whole picture, upright, without a mask: the input goes on as it is.
    bool passesInputThrough() const override;
    void updateTextureToRender() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    // Under the node's lock.
    QRectF cropRect_{0, 0, 1, 1};
    bool isAutoFit_ = false;
    int32_t orientation_ = 1;
    QImage maskImage_;
    std::shared_ptr<gpu::Texture> maskTexture_;
    std::shared_ptr<gpu::Texture> pMaskTexture_;
    std::shared_ptr<gpu::Buffer> cropRectBuffer_, isFullBuffer_, orientationBuffer_;
};
