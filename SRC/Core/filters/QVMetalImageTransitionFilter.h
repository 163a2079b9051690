#pragma once

#include <map>
#include <memory>

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// One frame of a transition between two clips of a track, drawn by the kernel "MetalImageTransitionFilter"
// for every transition type (0 passes the first picture through). A frame that is the first picture
// unchanged (type 0 or progress 0 at a unit placement, nothing beneath it, no cut-out shape) runs no kernel:
// the first input's texture goes on to the targets. Slot 0 takes the first (outgoing)
// clip, slot 1 the second (incoming) one, any larger location the optional third input. The frame renders
// when both slots have arrived (a slot whose frame check is disabled counts as arrived); the input that
// arrives first leaves its fences, which the frame's kernel waits on.
//
// Types 47, 48 and 49 are shaped by a mask picture from the engine bundle, loaded on first use of the
// type and kept. Owned by the layer render of a track (one per track, made with the track's render size);
// lives on the render queue like every node. All state is guarded by the node's lock.
class QVMetalImageTransitionFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageTransitionFilter(Token t);
    ~QVMetalImageTransitionFilter() override;

    static std::shared_ptr<QVMetalImageTransitionFilter> create() { return make<QVMetalImageTransitionFilter>(); }

    int32_t transitionType() const;
    // Switches the type's mask with it; the same type again changes nothing.
    void setTransitionType(int32_t type);
    double aspect() const;
    // Progress, clamped into 0..1 (NaN gives 0).
    void setAspect(double aspect);
    QPointF firstImageCenter() const;
    void setFirstImageCenter(QPointF centre);
    QSizeF firstImageSize() const;
    void setFirstImageSize(QSizeF size);
    QPointF secondImageCenter() const;
    void setSecondImageCenter(QPointF centre);
    QSizeF secondImageSize() const;
    void setSecondImageSize(QSizeF size);
    QImage maskImage() const;
    // An equal image changes nothing; a null image removes the mask.
    void setMaskImage(const QImage& image);
    std::shared_ptr<gpu::Texture> maskTexture() const;
    std::shared_ptr<gpu::Texture> transitionMaskTexture() const;
    std::shared_ptr<gpu::Texture> pMaskTexture() const;
    std::shared_ptr<gpu::Texture> pTransitionMaskTexture() const;
    std::shared_ptr<gpu::Buffer> buffer() const;
    QVFenceList inputFences() const;

    // The owner sizes the output with updateOutputSize(): never sized by its producers.
    bool autoSize() const override { return false; }
    // 1 while slot 0 holds a picture, else 0: added sources fill slot 0, then slot 1.
    int64_t nextAvailableTextureIndex() override;

    using QVMetalImageOutput::renderToTextureAtTime;
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;

    // The mask file of a masked type ("" for the others).
    static QString maskFileForType(int32_t type);

protected:
    bool loadCPS() override;
    void updateTextureToRender() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    // The frame's result is its first input unchanged (under the lock, after the inputs are taken).
    bool showsFirstPictureAsItIs() const;

    // Guarded by the node's lock.
    int32_t transitionType_ = 0;
    double aspect_ = 0;
    QPointF firstImageCenter_, secondImageCenter_;
    QSizeF firstImageSize_{0, 0}, secondImageSize_{0, 0};
    QImage maskImage_;
    std::shared_ptr<gpu::Texture> maskTexture_, transitionMaskTexture_;
    std::shared_ptr<gpu::Texture> pMaskTexture_, pTransitionMaskTexture_;
    std::map<int32_t, std::shared_ptr<gpu::Texture>> loadedMasks_;
    std::shared_ptr<gpu::Buffer> buffer_;
    QVFenceList inputFences_;
};
