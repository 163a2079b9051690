#pragma once

#include <memory>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
struct RenderPassDescriptor;
} // namespace gpu

// Sharpens the picture: a full-picture quad drawn with "Sharpen_vertex_func" / "Sharpen_fragment_func"
// (BGRA8 target, blending one/zero) instead of a compute pass. Vertex buffer 0 holds the four 32-byte
// vertices, vertex buffers 1 to 3 the picture width, height and the sharpness as floats; fragment texture 0
// is the input. The width and height are taken from the first frame's output when they are 0 and then kept
// until an owner sets them again. Made with create() (null when the functions are missing); shared by owner
// and graph; used on the render queue.
class QVMetalImageSharpenFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageSharpenFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageSharpenFilter> create() { return make<QVMetalImageSharpenFilter>(); }

    // The sharpening amount: 0 keeps the picture, positive sharpens.
    float SharpenNess() const;
    void setSharpenNess(float sharpness);
    float imageWidth() const;
    void setImageWidth(float width);
    float imageHeight() const;
    void setImageHeight(float height);

    std::shared_ptr<gpu::Buffer> vertex_buffer() const;
    std::shared_ptr<gpu::Buffer> imageWidth_buffer() const;
    std::shared_ptr<gpu::Buffer> imageHeight_buffer() const;
    std::shared_ptr<gpu::Buffer> sharpenNess_buffer() const;

    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;
    using QVMetalImageOutput::renderToTextureAtTime;

protected:
    bool loadRPS() override;
    bool loadCPS() override { return false; }
    void updateParams() override;

private:
    // The four vertices of the full-picture strip (under the node's lock).
    std::shared_ptr<gpu::Buffer> get_Vertex_Buffer();

    float sharpenNess_ = 0;
    float imageWidth_ = 0;
    float imageHeight_ = 0;
    std::shared_ptr<gpu::Buffer> vertexBuffer_;
    std::shared_ptr<gpu::Buffer> imageWidthBuffer_;
    std::shared_ptr<gpu::Buffer> imageHeightBuffer_;
    std::shared_ptr<gpu::Buffer> sharpenNessBuffer_;
    std::shared_ptr<gpu::RenderPassDescriptor> rpd_;
};
