#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QVCanvas;

namespace gpu {
class Buffer;
class RenderPipelineState;
class Texture;
} // namespace gpu

// Draws one texture onto a canvas (QVCanvas) as a quad placed by a frame (canvas points, origin at the
// bottom left, y up), an anchor (a fraction of the drawn quad, from the frame's origin), a rotation (degrees,
// counter-clockwise about the anchor), an opacity, mirror bits (1 horizontal, 2 vertical) and a fill or fit
// rule. Made per draw by its canvas (or its user) and dropped afterwards; used on one thread. The vertex
// computation is plain arithmetic and runs on the caller's thread.
class QVDrawObject {
public:
    // Where a texture lands: the drawn quad's size, its margins inside the frame, the pivot (from the
    // frame's origin) and the four corners in canvas points, in vertex order (top left, bottom left, top
    // right, bottom right). None for a frame that is not a usable rectangle.
    struct Placement {
        QSizeF quad;
        QPointF margin;
        QPointF pivot;
        std::array<QPointF, 4> corners;
    };
    static std::optional<Placement> placement(QRectF frame, QSizeF textureSize, QPointF anchor, float rotate, bool isFill);

    QVDrawObject();
    ~QVDrawObject();

    void setFrame(QRectF frame) { frame_ = frame; }
    void setAnchor(QPointF anchor) { anchor_ = anchor; }
    void setTexture(std::shared_ptr<gpu::Texture> texture) { texture_ = std::move(texture); }
    void setCanvas(std::shared_ptr<QVCanvas> canvas) { canvas_ = std::move(canvas); }
    void setIsFill(bool isFill) { isFill_ = isFill; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    void setMirrorType(int64_t mirrorType) { mirrorType_ = mirrorType; }
    // Stores the rotation and computes the vertices with what is set so far: set the frame, texture,
    // anchor, fill rule and canvas first.
    void setRotate(float rotate);

    QRectF frame() const { return frame_; }
    QPointF anchor() const { return anchor_; }
    float rotate() const { return rotate_; }
    float alpha() const { return alpha_; }
    int64_t mirrorType() const { return mirrorType_; }
    bool isFill() const { return isFill_; }

    // The vertex computation: makes vertex_buffer (128 bytes) when the frame is a usable rectangle.
    void vertexBuffer();
    // A canvas point in normalised device coordinates of the canvas's output.
    QPointF convertVectorPoint(QPointF point) const;
    // New alpha and mirror buffers for this draw.
    void updataParams();
    // One pass on the canvas, committed and waited for; nothing for an unusable frame.
    void render();

    std::shared_ptr<gpu::Buffer> vertex_buffer() const { return vertex_buffer_; }
    std::shared_ptr<gpu::Buffer> alpha_buffer() const { return alpha_buffer_; }
    std::shared_ptr<gpu::RenderPipelineState> rps() const { return rps_; }

private:
    bool isFill_ = false;
    float alpha_ = 0;
    float rotate_ = 0;
    std::shared_ptr<gpu::Texture> texture_;
    std::shared_ptr<QVCanvas> canvas_;
    int64_t mirrorType_ = 0;
    std::shared_ptr<gpu::RenderPipelineState> rps_;
    std::shared_ptr<gpu::Buffer> vertex_buffer_;
    std::shared_ptr<gpu::Buffer> alpha_buffer_;
    std::shared_ptr<gpu::Buffer> horizontalMirror_buffer_;
    std::shared_ptr<gpu::Buffer> verticalMirror_buffer_;
    QPointF anchor_;
    QRectF frame_;
};
