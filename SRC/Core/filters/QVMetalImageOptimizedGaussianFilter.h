#pragma once

#include <memory>

#include <QRectF>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
struct RenderPassDescriptor;
} // namespace gpu

// A Gaussian blur drawn as a full-picture quad with "Gaussian_vertex_func" / "Gaussian_fragment_func"
// (BGRA8 target, premultiplied source-over blending onto the cleared output) instead of a compute pass.
// Vertex buffer 0 holds the four 80-byte vertices (position, texture coordinate, 56 bytes of 0), vertex
// buffer 1 `blurRadiusOffset` as four floats; fragment texture 0 is the input. The fragment reads a 5 x 5
// binomial footprint whose taps are 1 + blurRadiusOffset.x texels apart across and 1 + blurRadiusOffset.y
// down (the rectangle's size is not used), so the default offset of 0 is a gentle one-texel blur. Nothing in
// the engine makes one at present.
//
// Made with create() (null when the functions are missing); ownership, queue and lock as the node base.
class QVMetalImageOptimizedGaussianFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageOptimizedGaussianFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageOptimizedGaussianFilter> create()
    {
        return make<QVMetalImageOptimizedGaussianFilter>();
    }

    QRectF blurRadiusOffset() const;
    void setBlurRadiusOffset(QRectF offset);
    std::shared_ptr<gpu::Buffer> vertex_buffer() const;
    std::shared_ptr<gpu::Buffer> blurOffset_Buffer() const;

    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;
    using QVMetalImageOutput::renderToTextureAtTime;

protected:
    bool loadRPS() override;
    bool loadCPS() override { return false; }
    void updateParams() override;

private:
    // Makes the four vertices of the full-picture strip once.
    void update_Vertex_Buffer();

    QRectF blurRadiusOffset_{0, 0, 0, 0};
    std::shared_ptr<gpu::Buffer> vertexBuffer_;
    std::shared_ptr<gpu::Buffer> blurOffsetBuffer_;
    std::shared_ptr<gpu::RenderPassDescriptor> rpd_;
};
