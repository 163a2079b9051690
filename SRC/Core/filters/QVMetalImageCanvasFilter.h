#pragma once

#include <array>
#include <memory>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// The last stage of a clip's chain: draws the clip's picture (slot 0) as one quad onto a transparent canvas of
// the project size, placed by its frame, anchor, rotation, extra transform, opacity and mirror bits, stretched
// over the frame (isFill) or fitted into it with its aspect kept. Canvas coordinates have y up (y = 0 is the
// bottom edge); the whole canvas maps onto the whole output texture, whatever the output's size. A frame or
// canvas of zero, negative or non-finite size, or a non-finite placement value, draws nothing: the output
// stays transparent.
//
// Owned by the clip's chain builder; threads and locks as the node base. The placement setters take no
// lock: the owner sets them on the render queue before each frame.
class QVMetalImageCanvasFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageCanvasFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageCanvasFilter> create() { return make<QVMetalImageCanvasFilter>(); }

    using QVMetalImageOutput::renderToTextureAtTime;

    bool loadRPS() override;
    bool loadCPS() override { return false; }
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;

    QSizeF projectSize() const;
    // Each side rounded up as a 32-bit float; also the output size, and autoSize goes off.
    void setProjectSize(QSizeF size);
    QRectF frame() const;
    void setFrame(QRectF frame);
    QPointF anchor() const;
    void setAnchor(QPointF anchor);
    float rotate() const;
    void setRotate(float degrees);
    bool isFill() const;
    void setIsFill(bool fill);
    QTransform renderTransform() const;
    void setRenderTransform(const QTransform& transform);
    float alpha() const;
    void setAlpha(float alpha);
    int64_t mirrorType() const;
    void setMirrorType(int64_t mirror);

    // One vertex as the vertex buffer holds it: position (x, y, z, w) and texture coordinate (u, v).
    struct Vertex {
        float x, y, z, w, u, v;
    };
    // The four vertices and the parameter record for an input of `input` texels under the current settings.
    std::array<Vertex, 4> vertices(QSizeF input) const;
    std::array<float, 7> params() const;

    std::shared_ptr<gpu::Buffer> vertexBuffer() const;
    std::shared_ptr<gpu::Buffer> paramsBuffer() const;
    std::shared_ptr<gpu::Buffer> alphaBuffer() const;

protected:
    void updateParams() override;
    // Writes the vertex buffer; under the node's lock, from updateParams().
    void updateVertex();

private:
    std::array<Vertex, 4> verticesLocked(QSizeF input) const;
    std::array<float, 7> paramsLocked() const;

    // Under the node's lock.
    QSizeF projectSize_{0, 0};
    QRectF frame_{0, 0, 0, 0};
    QPointF anchor_{0, 0};
    float rotate_ = 0;
    bool isFill_ = false;
    QTransform renderTransform_{0, 0, 0, 0, 0, 0};
    float alpha_ = 0;
    int64_t mirrorType_ = 0;
    std::shared_ptr<gpu::Buffer> vertexBuffer_, paramsBuffer_, alphaBuffer_;
};
