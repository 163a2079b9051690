#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include "metal/QVMediaTime.h"

class PixelBuffer;

namespace gpu {
class ComputePipelineState;
class Fence;
class RenderPipelineState;
class SamplerState;
class Texture;
} // namespace gpu

class QVMetalImageOutputProtocal;

using QVFenceList = std::vector<std::shared_ptr<gpu::Fence>>;
// The frame callback: the node that finished the frame and its output texture (null for plane outputs).
using QVMetalImageHander =
    std::function<void(const std::shared_ptr<QVMetalImageOutputProtocal>& node, const std::shared_ptr<gpu::Texture>& texture)>;

// The protocol of every node of the picture graph: targets with input locations, up to three input slots
// with their frame checks, the render and push steps of a frame, output size, pipelines, read-back outputs
// and the node properties. Nodes are shared (std::shared_ptr) and compared by identity; a producer holds
// its targets strongly, never the other way round.
//
// Threads: a graph is built and rendered on its owner's serial queue; completion handlers arrive on the
// device's completion thread. Implementations guard their state with one lock per node, taken from
// producer to consumer along the graph.
//
// Overloads: a subclass that overrides one of the renderToTextureAtTime / informTargetsAboutNewFrameAtTime /
// imageWithTexture / addTarget overloads adds `using Base::name;` to keep the others visible.
class QVMetalImageOutputProtocal : public std::enable_shared_from_this<QVMetalImageOutputProtocal> {
public:
    virtual ~QVMetalImageOutputProtocal() = default;

    virtual void addTarget(const std::shared_ptr<QVMetalImageOutputProtocal>& target) = 0;
    virtual void addTarget(const std::shared_ptr<QVMetalImageOutputProtocal>& target, int64_t location) = 0;
    // -1 when the node is not a target.
    virtual int64_t textureLocationForTarget(const std::shared_ptr<QVMetalImageOutputProtocal>& target) const = 0;
    virtual void removeTarget(const std::shared_ptr<QVMetalImageOutputProtocal>& target) = 0;
    virtual void removeAllTargets() = 0;
    virtual int64_t nextAvailableTextureIndex() = 0;

    // `previousTarget` is the sending node (an observer pointer, may be null).
    virtual void setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                                 const QVMetalImageOutputProtocal* previousTarget) = 0;
    virtual void clearTextureAtIndex(uint64_t index) = 0;
    virtual void clearAllTextures() = 0;

    virtual void disableFirstFrameCheck() = 0;
    virtual void enableFirstFrameCheck() = 0;
    virtual void disableSecondFrameCheck() = 0;
    virtual void enableSecondFrameCheck() = 0;
    virtual void disableThirdFrameCheck() = 0;
    virtual void enableThirdFrameCheck() = 0;
    virtual bool canRenderOneInputForTextureIndex(uint64_t index) = 0;
    virtual bool canRenderTwoInputForTextureIndex(uint64_t index) = 0;
    virtual bool canRenderThreeInputForTextureIndex(uint64_t index) = 0;

    virtual void processImageWithHander(const QVMetalImageHander& hander) = 0;
    virtual void processImageAtTime(const QVMediaTime& time, const QVMetalImageHander& hander) = 0;
    virtual void renderToTextureAtTime(const QVMediaTime& time, uint64_t textureIndex, const QVMetalImageHander& hander) = 0;
    virtual QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                              const QVMetalImageHander& hander) = 0;
    virtual QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                         const QVMetalImageHander& hander) = 0;
    virtual QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                         const std::shared_ptr<gpu::Texture>& outputTexture,
                                                         const QVMetalImageHander& hander) = 0;

    virtual void updateOutputSize(QSizeF size) = 0;
    virtual void createBlankTextureWithOutputSize(QSizeF size) = 0;
    virtual bool loadRPS() = 0;
    virtual bool loadCPS() = 0;

    virtual QByteArray data() = 0;
    // Copies the output picture (4 bytes per pixel) into the caller's memory, rows `bytesPerRow` apart, with
    // no allocation; false (nothing written) when there is no 4-byte picture or the rows are too short.
    // `width` and `height` must be the picture's own (outputTexture()'s, or the source's picture size).
    virtual bool data(uint8_t* bytes, size_t bytesPerRow, uint32_t width, uint32_t height) = 0;
    // A new BGRA pixel buffer of the output, or null.
    virtual std::shared_ptr<PixelBuffer> pixbuffer() = 0;
    virtual QImage image() = 0;
    virtual QImage imageWithTexture(const std::shared_ptr<gpu::Texture>& texture) = 0;
    virtual QByteArray yData() = 0;
    virtual QByteArray uData() = 0;
    virtual QByteArray vData() = 0;
    virtual QImage imageWithTexture(const std::shared_ptr<gpu::Texture>& texture, QRectF rect) = 0;

    virtual std::shared_ptr<gpu::Texture> outputTexture() const = 0;
    virtual QSizeF outputSize() const = 0;
    virtual bool needMipmapped() const = 0;
    virtual std::shared_ptr<gpu::Texture> inputTexture1() const = 0;
    virtual std::shared_ptr<gpu::Texture> inputTexture2() const = 0;
    virtual std::shared_ptr<gpu::Texture> inputTexture3() const = 0;
    virtual std::shared_ptr<gpu::RenderPipelineState> rps() const = 0;
    virtual std::shared_ptr<gpu::ComputePipelineState> cps() const = 0;
    virtual std::shared_ptr<gpu::SamplerState> sampler() const = 0;
    virtual bool autoRender() const = 0;
    virtual void setAutoRender(bool autoRender) = 0;
    virtual QVFenceList waitFences() const = 0;
    virtual void setWaitFences(const QVFenceList& fences) = 0;
    virtual bool autoSize() const = 0;
    virtual void setAutoSize(bool autoSize) = 0;
};

using QVMetalImageNode = std::shared_ptr<QVMetalImageOutputProtocal>;
