#pragma once

#include <memory>
#include <vector>

#include "metal/QVMetalImageRGB2YUVFilter.h"

namespace av_detail {
class PixelBufferPool;
}

// The last node of an export graph: lays the picture of slot 1 (a watermark layer) over the picture of
// slot 0 (the composed tracks) over a background colour, and writes either the encoder's YUV planes in the
// same pass (YUV output, the default) or one BGRA picture (RGB output). Renders when both inputs of a frame
// have arrived; the fences of the first arrival wait in inputFences() for the render that the second starts.
//
// Owned by the project render; threads and locks as the node base. setIsYUVOutput() and updateOutputSize()
// are called between frames.
class QVMetalImageTrackMixFilter : public QVMetalImageRGB2YUVFilter {
public:
    explicit QVMetalImageTrackMixFilter(Token t) : QVMetalImageRGB2YUVFilter(t) {}
    static std::shared_ptr<QVMetalImageTrackMixFilter> create() { return make<QVMetalImageTrackMixFilter>(); }

    using QVMetalImageRGB2YUVFilter::informTargetsAboutNewFrameAtTime;
    using QVMetalImageRGB2YUVFilter::renderToTextureAtTime;

    bool loadCPS() override;
    // 2 once slot 1 holds a picture, 1 once slot 0 does, else 0.
    int64_t nextAvailableTextureIndex() override;
    // Slots 0, 1 and 2; any other index is ignored.
    void setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                         const QVMetalImageOutputProtocal* previousTarget) override;
    void clearTextureAtIndex(uint64_t index) override;
    // Makes the textures of the current mode when the size or mode changed: planes in YUV mode, a
    // zero-filled BGRA output in RGB mode; the other mode's textures are dropped.
    void updateOutputSize(QSizeF size) override;
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;
    QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                 const QVMetalImageHander& hander) override;
    QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                 const std::shared_ptr<gpu::Texture>& outputTexture,
                                                 const QVMetalImageHander& hander) override;

    bool isYUVOutput() const;
    void setIsYUVOutput(bool yuv);
    // The colour's components in its own colour space: four (r, g, b, a), three (r, g, b; opaque) or two
    // (grey, alpha); any other count, or none, is clear.
    std::vector<double> backgroundColor() const;
    void setBackgroundColor(const std::vector<double>& components);
    // The four floats the kernels receive for a colour (straight alpha).
    static std::array<float, 4> colorBufferValues(const std::vector<double>& components);
    std::shared_ptr<gpu::Buffer> colorBuffer() const;
    std::shared_ptr<gpu::ComputePipelineState> cps1() const;
    QVFenceList inputFences() const;

protected:
    void updateParams() override;
    // Builds the RGB-mode pipeline from `kernel` into cps1_; false when the library has none.
    bool loadRGBPipeline(const char* kernel);
    void updateOutputSizeLocked(QSizeF size);
    // YUV mode: the frame's Y, U and V planes over a fresh buffer of the pool (the last picture's buffer
    // stays with whoever took it); the node's own planes when the pool gives none.
    void takePlaneBufferLocked();

    // Under the node's lock.
    std::shared_ptr<gpu::ComputePipelineState> cps1_;
    std::shared_ptr<gpu::Buffer> colorBuffer_;
    std::vector<double> backgroundColor_;
    QVFenceList inputFences_;
    bool isYUVOutput_ = false;
    std::shared_ptr<av_detail::PixelBufferPool> planePool_;
};
