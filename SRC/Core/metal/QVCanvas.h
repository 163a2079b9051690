#pragma once

#include <cstdint>
#include <memory>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "gpu/RenderPassDescriptor.h"

namespace gpu {
class CommandBuffer;
class CommandQueue;
class ComputePipelineState;
class RenderCommandEncoder;
class RenderPipelineState;
class Texture;
} // namespace gpu

// An off-screen drawing surface of a fixed size: draws land on a four-sample target (here a single-sample
// texture of twice the size on each side, four samples per pixel) that resolves into the plain BGRA
// `outputTexture` at the end of every pass. QVDrawObject draws one texture onto it per call; each draw is
// one pass that blends over what the canvas holds and waits for the device.
//
// Shared by whoever draws on it; no lock: one thread draws on a canvas at a time.
class QVCanvas : public std::enable_shared_from_this<QVCanvas> {
public:
    // Samples per pixel along each side of the multisample target.
    static constexpr uint32_t kSamplesPerSide = 2;

    // Sides truncated to whole numbers; null for a side under 1 or over half the device's largest texture.
    static std::shared_ptr<QVCanvas> initWithSize(QSizeF size);
    explicit QVCanvas(QSizeF size);
    ~QVCanvas();
    QVCanvas(const QVCanvas&) = delete;
    QVCanvas& operator=(const QVCanvas&) = delete;

    // Makes the canvas transparent black (a clearing pass, committed without waiting).
    void clear();
    // The encoder of a pass that keeps what is drawn already.
    std::shared_ptr<gpu::RenderCommandEncoder> prepareRender();
    void drawWithTexture(const std::shared_ptr<gpu::Texture>& texture, QPointF anchor, QRectF frame, float rotate,
                         float alpha, int64_t mirrorType, bool isFill);
    // Resolves the pass, commits it and waits until it has run.
    void commit();

    std::shared_ptr<gpu::Texture> outputTexture() const { return outputTexture_; }
    std::shared_ptr<gpu::Texture> texture() const { return texture_; }
    QSizeF size() const { return size_; }
    std::shared_ptr<gpu::CommandQueue> commandQueue() const { return commandQueue_; }
    std::shared_ptr<gpu::CommandBuffer> commandBuffer() const { return commandBuffer_; }
    std::shared_ptr<gpu::RenderCommandEncoder> encoder() const { return encoder_; }
    const gpu::RenderPassDescriptor& renderDescr() const { return renderDescr_; }
    std::shared_ptr<gpu::RenderPipelineState> rps() const { return rps_; }

private:
    bool made() const { return outputTexture_ && texture_ && commandQueue_; }

    QSizeF size_;
    std::shared_ptr<gpu::Texture> outputTexture_;
    std::shared_ptr<gpu::Texture> texture_;
    std::shared_ptr<gpu::CommandQueue> commandQueue_;
    std::shared_ptr<gpu::CommandBuffer> commandBuffer_;
    std::shared_ptr<gpu::RenderCommandEncoder> encoder_;
    std::shared_ptr<gpu::RenderPipelineState> rps_; // not set by the canvas
    std::shared_ptr<gpu::ComputePipelineState> resolve_;
    gpu::RenderPassDescriptor renderDescr_;
};
