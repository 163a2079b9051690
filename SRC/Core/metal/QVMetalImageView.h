#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QRectF>
#include <QSize>

#include "gpu/GPUTypes.h"
#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// The on-screen end of a picture graph: a node that takes the picture arriving at its input, draws it
// into its drawable (a BGRA texture of 1.7 times its frame size) as one textured rectangle placed by
// `metalContentMode` over `bgColor`, and presents it. A host widget (app/player/QVMetalImageViewWidget)
// gives it its frame, calls layout() on resize and paints the presented drawable. It has no targets and
// no output of its own, and draws on demand only: when its producer renders it, and on every layout pass.
//
// Shared by its producer (as a target) and its host. The frame, layout, the display handler and the
// drawing step belong to the main thread; render calls come from the producer's queue, where only the
// frame's snapshot is taken and the drawing is queued on the main queue (never waited for). Completion
// handlers run on the device's completion thread. The node's lock guards the input slot, the flags, the
// drawables and the cached frame; the frame size is cached so that other threads never read widget
// geometry.
class QVMetalImageView : public QVMetalImageOutput {
public:
    explicit QVMetalImageView(Token t, QRectF frame);
    ~QVMetalImageView() override;

    // A view on the shared device with the given frame; its drawable follows the layout rule at once.
    static std::shared_ptr<QVMetalImageView> initWithFrame(QRectF frame);
    // The same with clear colour opaque black and background colour black; null when
    // QVVideoGeneral::isSupportMetal() is NO.
    static std::shared_ptr<QVMetalImageView> gpuImageViewWithFrame(const QRectF& frame);

    using QVMetalImageOutput::informTargetsAboutNewFrameAtTime;
    using QVMetalImageOutput::renderToTextureAtTime;

    // The rectangle of a picture tw x th in a drawable dw x dh: positions in normalised device coordinates
    // (x from -1 at the left edge, y from -1 at the bottom edge) and texture coordinates (0 to 1 over the
    // picture; v = 0 on the bottom edge), as 32-bit floats. Modes outside 1 to 12 stretch.
    struct ContentRect {
        float xa, xb, ya, yb, ua, ub, va, vb;
    };
    static ContentRect contentRect(int64_t mode, double tw, double th, double dw, double dh);
    // The drawable of a frame: 1.7 times its size in points, each side rounded to the nearest whole number.
    static QSize drawableSizeForFrame(QSizeF frameSize);

    // ---- geometry (main thread) ----
    QRectF frame() const;
    void setFrame(QRectF frame);
    // Sets the drawable to the frame's drawable size and draws the last picture again.
    void layout();
    QSize drawableSize() const;

    // ---- settings (any thread; take effect at the next drawing) ----
    int64_t metalContentMode() const;
    void setMetalContentMode(int64_t mode);
    // Colours are their components in their own colour space: four (r, g, b, a), three (r, g, b; opaque)
    // or two (grey, alpha); any other count, or none, is clear.
    std::vector<double> bgColor() const;
    void setBgColor(const std::vector<double>& components);
    gpu::ClearColor clearColor() const;
    void setClearColor(gpu::ClearColor color);

    // ---- presentation ----
    // The drawable of the last drawing whose GPU work completed; null before the first.
    std::shared_ptr<gpu::Texture> presentedTexture() const;
    // A copy of it (premultiplied ARGB32, the drawable's size); null before the first drawing.
    QImage presentedImage() const;
    // Called on the main thread after each drawing is presented. Main thread only; the host clears it
    // before it goes away.
    void setNeedsDisplayHandler(std::function<void()> handler);

    // ---- the node protocol ----
    void addTarget(const QVMetalImageNode&) override {}
    void addTarget(const QVMetalImageNode&, int64_t) override {}
    int64_t textureLocationForTarget(const QVMetalImageNode&) const override { return -1; }
    void removeTarget(const QVMetalImageNode&) override {}
    void removeAllTargets() override {}
    int64_t nextAvailableTextureIndex() override { return 0; }
    QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime&, const QVFenceList&, const QVMetalImageHander&) override
    {
        return {};
    }
    QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime&, const QVFenceList&,
                                                 const std::shared_ptr<gpu::Texture>&, const QVMetalImageHander&) override
    {
        return {};
    }
    // Every slot is the one picture slot.
    void setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                         const QVMetalImageOutputProtocal* previousTarget) override;
    void clearTextureAtIndex(uint64_t index) override;
    void clearAllTextures() override;
    bool canRenderThreeInputForTextureIndex(uint64_t index) override;
    // Draws the picture of the frame. On the main thread the drawing runs at once; elsewhere it is queued
    // on the main queue and the answer is empty (the new fence becomes waitFences() when the drawing runs).
    // A frame that arrives while one is in flight is drawn when that one ends (the latest such frame, with its
    // callback), so a view that gets no further frame never keeps an older picture.
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;
    void updateOutputSize(QSizeF) override {}
    // The frame size in points (cached on the main thread); the setter's value is not used.
    QSizeF outputSize() const override;
    bool loadRPS() override;
    bool loadCPS() override { return false; }
    // The current drawable: the last drawn one.
    std::shared_ptr<gpu::Texture> outputTexture() const override;
    // The current drawable read back, BGRA rows packed.
    QByteArray data() override;
    QImage image() override;
    QImage imageWithRect(QRectF rect);
    QImage screenImage() { return image(); }
    bool autoSize() const override { return false; }
    void setAutoSize(bool) override {}

    // The vertex buffer of the last drawing (128 bytes: four vertices of position x, y, z, w and texture
    // u, v, then 8 bytes of padding).
    std::shared_ptr<gpu::Buffer> vertexBuffer() const;
    std::shared_ptr<gpu::Texture> pTexture1() const;

protected:
    bool init() override;
    void updateTextureToRender() override;

private:
    // Writes the vertex buffer of `texture` for the current drawable; under the node's lock, by a drawing.
    void updateParamsForTexture(const std::shared_ptr<gpu::Texture>& texture);
    void drawFrame(const std::shared_ptr<gpu::Texture>& picture, const QVFenceList& fences,
                   const QVMetalImageHander& hander);
    std::shared_ptr<gpu::Texture> nextDrawableLocked();
    void presented(const std::shared_ptr<gpu::Texture>& drawable);

    // Guarded by the node's lock.
    QRectF frame_;
    QSize drawableSize_;
    int64_t metalContentMode_ = 0;
    std::vector<double> bgColor_;
    gpu::ClearColor clearColor_{0, 0, 0, 0};
    std::shared_ptr<gpu::Buffer> vertexBuffer_;
    std::vector<std::shared_ptr<gpu::Texture>> drawables_; // the swap chain of the current drawable size
    std::shared_ptr<gpu::Texture> currentDrawable_;
    std::shared_ptr<gpu::Texture> presented_;
    // The latest frame that arrived while one was in flight: drawn when that one ends.
    bool redrawPending_ = false;
    QVFenceList pendingFences_;
    QVMetalImageHander pendingHander_;
    // Main thread only.
    std::function<void()> needsDisplay_;
};
