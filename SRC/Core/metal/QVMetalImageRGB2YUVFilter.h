#pragma once

#include <memory>

#include "gpu/GPUTypes.h"
#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
class CommandBuffer;
}

// The YUV output node: turns its one input picture into 4:2:0 planes for the encoders — luma of the output
// size, Cb and Cr of ceil(w / 2) x ceil(h / 2) (the decoder's and the encoder's chroma size, so odd sizes
// keep every chroma sample), and the same chroma interleaved in one two-channel plane. It has no colour
// output texture; it hands luma, Cb and Cr to its targets at locations L, L + 1 and L + 2, and reads any plane
// back for the CPU.
//
// The planes are written with `outputEncoding()` (BT.601 video range unless set), which they carry as their
// tag; the 48-byte matrix buffer (full-range BT.601) serves only a kernel that meets untagged planes.
// Owned by the project render; threads and locks as the node base. Plane reads take no lock and are
// current from the frame's callback on.
class QVMetalImageRGB2YUVFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageRGB2YUVFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageRGB2YUVFilter> create() { return make<QVMetalImageRGB2YUVFilter>(); }

    using QVMetalImageOutput::informTargetsAboutNewFrameAtTime;
    using QVMetalImageOutput::renderToTextureAtTime;

    bool loadCPS() override;
    int64_t nextAvailableTextureIndex() override { return 0; }
    // Rounds to whole pixels (ties to even; no default size) and makes the planes when the size changes.
    void updateOutputSize(QSizeF size) override;
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;
    QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                 const QVMetalImageHander& hander) override;

    // Plane read-back: rows packed (w bytes for Y, U, V; 2 x w for the interleaved plane); empty before the
    // planes exist.
    QByteArray yData() override;
    QByteArray uData() override;
    QByteArray vData() override;
    QByteArray uvData();
    // The same into caller memory, rows `bytesPerRow` apart; false when there is no plane or rows are short.
    bool yData(uint8_t* bytes, size_t bytesPerRow);
    bool uvData(uint8_t* bytes, size_t bytesPerRow);
    // The input picture waiting for the next frame.
    QImage image() override;
    // A new bi-planar 4:2:0 buffer of the current planes ("420v" or "420f" by the output range), tagged with
    // the output matrix; null before the planes exist. The caller owns it.
    std::shared_ptr<PixelBuffer> YUVPixelBuffer();

    // The matrix and range the planes are written with; a change remakes the planes.
    gpu::YCbCrEncoding outputEncoding() const;
    void setOutputEncoding(gpu::YCbCrEncoding encoding);

    std::shared_ptr<gpu::Texture> yTexture() const;
    std::shared_ptr<gpu::Texture> uTexture() const;
    std::shared_ptr<gpu::Texture> vTexture() const;
    std::shared_ptr<gpu::Texture> uvTexture() const;
    std::shared_ptr<gpu::Buffer> colorConversionMatrix() const;
    // The buffer the Y, U and V planes of the last picture lie in ('y420' or 'f420', tagged with the output
    // matrix), when they lie in one of ours: the encoder takes it as it is. It is not written again (the
    // next picture takes another); null when the planes are textures of the node's own.
    std::shared_ptr<PixelBuffer> planeBuffer() const;

    // Chroma size of a w x h picture.
    static uint32_t chromaSide(uint32_t side) { return (side + 1) / 2; }

protected:
    // Makes the four planes of outputSize_ (under the node's lock); false when the size is empty or too large.
    bool makePlanesLocked();
    void dropPlanesLocked();
    bool planesExistLocked() const { return yTexture_ && uTexture_ && vTexture_ && uvTexture_; }
    void bindPlanesLocked(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder) const;
    // Threads per group and groups for a grid of gw x gh positions on the current pipeline.
    void dispatchLocked(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                        const std::shared_ptr<gpu::ComputePipelineState>& pipeline, uint64_t gw, uint64_t gh) const;
    // Commits the frame's pass: held for the automatically rendering targets, or followed by the CPU
    // synchronisation of the planes (or of `colour`) and `hander`.
    void commitFrameLocked(const std::shared_ptr<gpu::CommandBuffer>& buffer,
                           const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder, const QVFenceList& fences,
                           const std::shared_ptr<gpu::Texture>& colour, const QVMetalImageHander& hander);
    // Hands the planes (or `colour`, when set) to the frame's targets and renders those that render by themselves.
    QVFenceList informTargetsLocked(const QVMediaTime& time, const QVFenceList& fences,
                                    const std::shared_ptr<gpu::Texture>& colour, const QVMetalImageHander& hander);

    // Under the node's lock.
    std::shared_ptr<gpu::Texture> yTexture_, uTexture_, vTexture_, uvTexture_;
    std::shared_ptr<gpu::Buffer> colorConversionMatrix_;
    std::shared_ptr<PixelBuffer> planeBuffer_;
    gpu::YCbCrEncoding outputEncoding_{gpu::YCbCrMatrix::BT601, false};
};
