/*
 * Draws the picture in the node's input slot as one textured rectangle into a small set of
 * drawables and hands the finished one to a host on the main thread. A render call snapshots the
 * input and takes a hold on it, then draws at once on the main thread or queues the drawing there.
 * The completion handler publishes the drawable, reopens the node, runs the callback and starts
 * the redraw that a frame arriving meanwhile asked for. The node's lock guards the slot, flags and
 * drawables, and the hold on a picture must be given back on each way out of a drawing.
 */
#include "metal/QVMetalImageView.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "decode/QVVideoGeneral.h"
#include "foundation/Dispatch.h"
#include "gpu/Buffer.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/RenderCommandEncoder.h"
#include "gpu/RenderPassDescriptor.h"
#include "gpu/RenderPipelineState.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageTrackMixFilter.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"
#include "metal/QVMetalTextureCache.h"

namespace {

// The drawable is this many pixels per point of the frame.
constexpr double kDrawableScale = 1.7;
// Drawables of one size in turn: one is drawn while the host may still paint the one presented before.
constexpr size_t kDrawableCount = 2;

std::shared_ptr<QVMetalTextureCache> pool()
{
    return QVMetalShared::textureCache();
}

// Low is the -1 end of an axis, so left for x and bottom for y; High is the opposite end.
enum class Place { Centre, Low, High };

// pa and pb are the two ends in device coordinates, ta and tb the texture coordinates at those
// ends.
struct Axis {
    double pa, pb, ta, tb;
};

// One axis at one picture pixel per drawable pixel; f is the picture's side over the drawable's.
Axis actualSize(double f, Place place)
{
    // The picture fits, so it is shown whole and the rectangle shrinks. With f = 0.5, Centre spans
    // -0.5 to 0.5, Low -1 to 0 and High 0 to 1.
    if (f <= 1) {
        switch (place) {
        case Place::Centre: return {-f, f, 0, 1};
        case Place::Low: return {-1, 2 * f - 1, 0, 1};
        case Place::High: return {1 - 2 * f, 1, 0, 1};
        }
    }
    // The picture is larger than the drawable, so the rectangle fills the axis and only the share
    // g of the picture is sampled. With f = 2, g is 0.5: Centre samples 0.25 to 0.75, Low 0 to
    // 0.5, High 0.5 to 1.
    const double g = 1 / f;
    switch (place) {
    case Place::Centre: return {-1, 1, (1 - g) / 2, (1 + g) / 2};
    case Place::Low: return {-1, 1, 0, g};
    case Place::High: return {-1, 1, 1 - g, 1};
    }
    // Not reached for the three values of Place; it stretches the axis like the default mode.
    return {-1, 1, 0, 1};
}

} // namespace

QVMetalImageView::QVMetalImageView(Token t, QRectF frame) : QVMetalImageOutput(t), frame_(frame)
{
    drawableSize_ = drawableSizeForFrame(frame.size());
    bgColor_ = {0, 1}; // black, replaced by the clear colour once the pipeline is loaded
}

// Gives back the hold that setInputTexture() took on the current picture. A drawing in flight
// keeps the view alive through its completion handler, so this cannot run in the middle of one.
QVMetalImageView::~QVMetalImageView()
{
    auto guard = lockNode();
    pool()->unlockTexture(inputTexture1_);
    inputTexture1_.reset();
    setPTexture1Locked(nullptr);
}

std::shared_ptr<QVMetalImageView> QVMetalImageView::initWithFrame(QRectF frame)
{
    return make<QVMetalImageView>(frame);
}

// Both colours are set after creation because loadRPS(), run during init, overwrites the
// background with the clear colour, which starts as transparent black.
std::shared_ptr<QVMetalImageView> QVMetalImageView::gpuImageViewWithFrame(const QRectF& frame)
{
    if (!QVVideoGeneral::isSupportMetal()) return nullptr;
    auto view = initWithFrame(frame);
    if (!view) return nullptr;
    view->setClearColor({0, 0, 0, 1.0});
    view->setBgColor({0, 0, 0, 1.0});
    return view;
}

bool QVMetalImageView::init()
{
    QVMetalImageOutput::init(); // queue, library, sampler, then loadRPS(); a view without a pipeline still exists
    return true;
}

bool QVMetalImageView::loadRPS()
{
    auto guard = lockNode();
    gpu::RenderPipelineDescriptor d;
    d.label = QStringLiteral("MetalImageView");
    d.vertexFunction = defaultLibrary_ ? defaultLibrary_->newFunctionWithName(QStringLiteral("MetalImageView_vertex_func")) : nullptr;
    d.fragmentFunction =
        defaultLibrary_ ? defaultLibrary_->newFunctionWithName(QStringLiteral("MetalImageView_fragment_func")) : nullptr;
    d.sampleCount = 1;
    d.colorAttachment.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    // One and Zero make the source replace the target: where the rectangle lies, the picture's own
    // alpha is written and the background does not show through.
    d.colorAttachment.blendingEnabled = true;
    d.colorAttachment.rgbBlendOperation = d.colorAttachment.alphaBlendOperation = gpu::BlendOperation::Add;
    d.colorAttachment.sourceRGBBlendFactor = d.colorAttachment.sourceAlphaBlendFactor = gpu::BlendFactor::One;
    d.colorAttachment.destinationRGBBlendFactor = d.colorAttachment.destinationAlphaBlendFactor = gpu::BlendFactor::Zero;
    d.depthAttachmentPixelFormat = d.stencilAttachmentPixelFormat = gpu::PixelFormat::Depth32Float_Stencil8;
    QString error;
    rps_ = QVMetalShared::sharedDevice()->newRenderPipelineState(d, &error);
    if (!rps_) qCWarning(lcMetal).noquote() << QStringLiteral("RPS:%1").arg(error);
    // This copy is how the clear colour reaches the drawing, since drawFrame() reads only
    // bgColor_. Loading the pipeline again therefore discards a background and a content mode set
    // earlier.
    bgColor_ = {clearColor_.red, clearColor_.green, clearColor_.blue, clearColor_.alpha};
    metalContentMode_ = 0;
    return rps_ != nullptr;
}

// ---- placement

QVMetalImageView::ContentRect QVMetalImageView::contentRect(int64_t mode, double tw, double th, double dw, double dh)
{
    const ContentRect stretch{-1, 1, -1, 1, 0, 1, 0, 1};
    // Written as a negated test so that NaN sides also end in the plain stretch, before anything
    // is divided by them.
    if (!(tw > 0 && th > 0 && dw > 0 && dh > 0)) return stretch;
    const double fx = tw / dw, fy = th / dh;
    // Dividing by the larger ratio fits the whole picture in; dividing by the smaller one makes it
    // cover the drawable.
    const double s = std::max(fx, fy), m = std::min(fx, fy);
    auto make = [](const Axis& x, const Axis& y) {
        return ContentRect{float(x.pa), float(x.pb), float(y.pa), float(y.pb),
                           float(x.ta), float(x.tb), float(y.ta), float(y.tb)};
    };
    switch (mode) {
    // Fit: the tighter axis fills the drawable and the other leaves background bars. A 1920 x 1080
    // picture in 1000 x 1000 gives fx = 1.92 and fy = 1.08, so x spans -1 to 1 and y -0.5625 to
    // 0.5625.
    case 1: return make({-fx / s, fx / s, 0, 1}, {-fy / s, fy / s, 0, 1});
    case 2: {
        // Fill: the rectangle covers the drawable and the longer axis is cropped evenly at both
        // ends. For 1920 x 1080 in 1000 x 1000, lu = 1.08 / 1.92 = 0.5625, so u runs from 0.21875
        // to 0.78125 while v keeps 0 to 1.
        const double lu = m / fx, lv = m / fy;
        return make({-1, 1, (1 - lu) / 2, (1 + lu) / 2}, {-1, 1, (1 - lv) / 2, (1 + lv) / 2});
    }
    case 3:
    // From here to mode 12 the picture keeps one pixel per drawable pixel, and the two axes are
    // placed independently: 5 is bottom, 6 top, 7 left, 8 right, and 9 to 12 are the corners.
    case 4: return make(actualSize(fx, Place::Centre), actualSize(fy, Place::Centre));
    case 5: return make(actualSize(fx, Place::Centre), actualSize(fy, Place::Low));
    case 6: return make(actualSize(fx, Place::Centre), actualSize(fy, Place::High));
    case 7: return make(actualSize(fx, Place::Low), actualSize(fy, Place::Centre));
    case 8: return make(actualSize(fx, Place::High), actualSize(fy, Place::Centre));
    case 9: return make(actualSize(fx, Place::Low), actualSize(fy, Place::Low));
    case 10: return make(actualSize(fx, Place::High), actualSize(fy, Place::Low));
    case 11: return make(actualSize(fx, Place::Low), actualSize(fy, Place::High));
    case 12: return make(actualSize(fx, Place::High), actualSize(fy, Place::High));
    default: return stretch;
    }
}

QSize QVMetalImageView::drawableSizeForFrame(QSizeF frameSize)
{
    auto side = [](double points) {
        const double v = std::round(points * kDrawableScale);
        // NaN, infinite, zero and negative sides become 0, which nextDrawableLocked() answers with
        // no drawable. The clamp comes before the conversion because a double too large for int
        // must not be cast. A side of 101 points gives 171.7, so 172 pixels.
        return std::isfinite(v) && v > 0 ? int(std::min(v, double(gpu::kMaxTextureSide))) : 0;
    };
    return QSize(side(frameSize.width()), side(frameSize.height()));
}

void QVMetalImageView::updateParamsForTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    assertLocked();
    // The placement depends on the drawable's size, so drawFrame() must set currentDrawable_
    // before it calls this.
    if (!texture || !currentDrawable_) return;
    const ContentRect r = contentRect(metalContentMode_, texture->width(), texture->height(), currentDrawable_->width(),
                                      currentDrawable_->height());
    // Bottom left, bottom right, top left, top right: the order in which a four-vertex triangle
    // strip covers the rectangle.
    const float v[4][8] = {{r.xa, r.ya, 0, 1, r.ua, r.va, 0, 0},
                           {r.xb, r.ya, 0, 1, r.ub, r.va, 0, 0},
                           {r.xa, r.yb, 0, 1, r.ua, r.vb, 0, 0},
                           {r.xb, r.yb, 0, 1, r.ub, r.vb, 0, 0}};
    static_assert(sizeof(v) == 128);
    // A new buffer for each drawing leaves the one that an earlier command buffer may still be
    // reading untouched.
    vertexBuffer_ = QVMetalShared::sharedDevice()->newBuffer(v, sizeof(v));
}

// ---- geometry and settings

QRectF QVMetalImageView::frame() const
{
    auto guard = lockNode();
    return frame_;
}

// Changes the cached frame only; the drawable keeps its old size until layout() runs.
void QVMetalImageView::setFrame(QRectF frame)
{
    auto guard = lockNode();
    frame_ = frame;
}

void QVMetalImageView::layout()
{
    {
        auto guard = lockNode();
        // The new size must be stored before the redraw, since nextDrawableLocked() compares its
        // textures with it.
        drawableSize_ = drawableSizeForFrame(frame_.size());
    }
    processImageWithHander(nullptr);
}

QSize QVMetalImageView::drawableSize() const
{
    auto guard = lockNode();
    return drawableSize_;
}

QSizeF QVMetalImageView::outputSize() const
{
    auto guard = lockNode();
    return frame_.size();
}

int64_t QVMetalImageView::metalContentMode() const
{
    auto guard = lockNode();
    return metalContentMode_;
}

void QVMetalImageView::setMetalContentMode(int64_t mode)
{
    auto guard = lockNode();
    metalContentMode_ = mode;
}

std::vector<double> QVMetalImageView::bgColor() const
{
    auto guard = lockNode();
    return bgColor_;
}

void QVMetalImageView::setBgColor(const std::vector<double>& components)
{
    auto guard = lockNode();
    bgColor_ = components;
}

gpu::ClearColor QVMetalImageView::clearColor() const
{
    auto guard = lockNode();
    return clearColor_;
}

void QVMetalImageView::setClearColor(gpu::ClearColor color)
{
    auto guard = lockNode();
    clearColor_ = color;
}

std::shared_ptr<gpu::Buffer> QVMetalImageView::vertexBuffer() const
{
    auto guard = lockNode();
    return vertexBuffer_;
}

std::shared_ptr<gpu::Texture> QVMetalImageView::pTexture1() const
{
    auto guard = lockNode();
    return pTexture1_;
}

// ---- input slot

void QVMetalImageView::setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t,
                                       const QVMetalImageOutputProtocal*)
{
    auto guard = lockNode();
    if (texture == inputTexture1_) return;
    // The new picture is held before the old one is let go. The early return above keeps the hold
    // balanced when the same texture is set again.
    pool()->lockTexture(texture);
    pool()->unlockTexture(inputTexture1_);
    inputTexture1_ = texture;
    hasReceivedFirstFrame_ = false;
}

void QVMetalImageView::clearTextureAtIndex(uint64_t)
{
    auto guard = lockNode();
    pool()->unlockTexture(inputTexture1_);
    inputTexture1_.reset();
    hasSetFirstTexture_ = hasReceivedFirstFrame_ = false;
    // Without this the completion handler of a drawing in flight would start a redraw for a
    // picture that has been removed.
    redrawPending_ = false;
}

void QVMetalImageView::clearAllTextures()
{
    auto guard = lockNode();
    pool()->unlockTexture(inputTexture1_);
    inputTexture1_.reset();
    inputTexture2_.reset();
    inputTexture3_.reset();
    hasSetFirstTexture_ = hasReceivedFirstFrame_ = hasSetSecondTexture_ = hasReceivedSecondFrame_ =
        hasReceivedThirdFrame_ = false;
    redrawPending_ = false;
}

bool QVMetalImageView::canRenderThreeInputForTextureIndex(uint64_t index)
{
    auto guard = lockNode();
    if (pHasReceivedFirstFrame_ && pHasReceivedSecondFrame_) return false;
    return canRenderThreeInputForTextureIndexLocked(index);
}

// Moves the arrival flags and the picture into the p-prefixed members that describe the drawing
// under way, then resets the arrival flags so that the next frame can be gathered meanwhile. The p
// flags stay set until the drawing completes or fails.
void QVMetalImageView::updateTextureToRender()
{
    assertLocked();
    pHasReceivedFirstFrame_ = hasReceivedFirstFrame_;
    pHasReceivedSecondFrame_ = hasReceivedSecondFrame_;
    pHasReceivedThirdFrame_ = hasReceivedThirdFrame_;
    setPTexture1Locked(inputTexture1_); // the last picture stays in inputTexture1 for a redraw
    pFirstFrameCheckDisabled_ = firstFrameCheckDisabled_;
    pSecondFrameCheckDisabled_ = secondFrameCheckDisabled_;
    pThirdFrameCheckDisabled_ = thirdFrameCheckDisabled_;
    hasReceivedFirstFrame_ = hasReceivedSecondFrame_ = hasReceivedThirdFrame_ = false;
}

// ---- rendering

QVFenceList QVMetalImageView::renderToTextureAtTime(const QVMediaTime&, const QVFenceList& fences, uint64_t textureIndex,
                                                    const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    if (!canRenderOneInputForTextureIndexLocked(textureIndex)) {
        // A drawing is in flight: this picture (now the input) is drawn when it ends.
        if (inputTexture1_) {
            // Only one request is kept: a later arrival replaces the fences and callback of an
            // earlier one, whose callback is then not called.
            redrawPending_ = true;
            pendingFences_ = fences;
            pendingHander_ = hander;
        }
        return {};
    }
    updateTextureToRender();
    // The frame's picture, held once for this drawing.
    std::shared_ptr<gpu::Texture> picture = pool()->lockTexture(pTexture1_);
    // The local hold was taken before this one is dropped, so the picture stays held throughout.
    // From here it is released exactly once: on the failure below, in drawFrame() when it fails,
    // in the completion handler, or in the queued block if the view is gone.
    setPTexture1Locked(nullptr);
    if (!picture || picture->width() == 0 || picture->height() == 0) {
        qCWarning(lcMetal).noquote() << QStringLiteral("%1 渲染失败").arg(className());
        pool()->unlockTexture(picture);
        clearRenderCacheLocked();
        return {};
    }
    if (DispatchQueue::isMainThread()) {
        drawFrame(picture, fences, hander);
        // After a successful drawing this is the fence just made; if drawFrame() gave up early, it
        // is still what the previous drawing left.
        return waitFences_;
    }
    // Queued, never waited for: the producer's queue may be one the main thread waits on.
    std::weak_ptr<QVMetalImageView> weak = std::static_pointer_cast<QVMetalImageView>(shared_from_this());
    DispatchQueue::main()->async([weak, picture, fences, hander] {
        if (auto self = weak.lock()) {
            // The render call's own guard ended when it returned, so the block takes the lock
            // again for drawFrame().
            auto guard = self->lockNode();
            self->drawFrame(picture, fences, hander);
        } else {
            // With the view gone no completion handler will run, so the hold is given back here.
            pool()->unlockTexture(picture);
        }
    });
    return {};
}

std::shared_ptr<gpu::Texture> QVMetalImageView::nextDrawableLocked()
{
    const int w = drawableSize_.width(), h = drawableSize_.height();
    if (w <= 0 || h <= 0) return nullptr;
    // After a resize both textures are dropped together; one still being drawn or shown lives on
    // through the references held by its handler and presented_.
    if (!drawables_.empty() && (int(drawables_.front()->width()) != w || int(drawables_.front()->height()) != h))
        drawables_.clear();
    if (drawables_.empty()) {
        auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, uint32_t(w), uint32_t(h), false);
        d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::RenderTarget;
        for (size_t i = 0; i < kDrawableCount; ++i)
            if (auto t = QVMetalShared::sharedDevice()->newTexture(d)) drawables_.push_back(t);
        // A single texture is enough to go on with; only when none could be made does the drawing
        // fail.
        if (drawables_.empty()) return nullptr;
    }
    // With two textures this alternates: while the first is presented the second is drawn, then
    // the reverse.
    for (const auto& t : drawables_)
        if (t != presented_) return t;
    // Reached only when a single texture exists and it is the presented one.
    return drawables_.front();
}

void QVMetalImageView::drawFrame(const std::shared_ptr<gpu::Texture>& picture, const QVFenceList& fences,
                                 const QVMetalImageHander& hander)
{
    // Runs on the main thread under the node's lock (the render's or the queued block's).
    auto drawable = nextDrawableLocked();
    if (!drawable) {
        // The flags must be reset on failure too, or the node would go on looking busy and later
        // frames would just be put aside.
        pHasReceivedFirstFrame_ = pHasReceivedSecondFrame_ = pHasReceivedThirdFrame_ = false;
        pool()->unlockTexture(picture);
        qCWarning(lcMetal).noquote() << QStringLiteral("Metal Image View 渲染失败 1");
        return;
    }
    currentDrawable_ = drawable;
    updateParamsForTexture(picture);
    auto commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    gpu::RenderPassDescriptor pass;
    pass.colorAttachment.texture = drawable;
    pass.colorAttachment.loadAction = gpu::LoadAction::Clear;
    pass.colorAttachment.storeAction = gpu::StoreAction::Store;
    // The whole drawable is cleared to this colour, which stays visible wherever the rectangle
    // does not reach.
    const auto clear = QVMetalImageTrackMixFilter::colorBufferValues(bgColor_);
    pass.colorAttachment.clearColor = {clear[0], clear[1], clear[2], clear[3]};
    pass.depthAttachment.loadAction = gpu::LoadAction::Clear;
    pass.stencilAttachment.loadAction = gpu::LoadAction::Clear;
    auto encoder = commandBuffer ? commandBuffer->renderCommandEncoder(pass) : nullptr;
    // A view whose pipeline failed to build draws nothing, like a failed encoder.
    if (!commandBuffer || !encoder || !rps_) {
        qCWarning(lcMetal).noquote() << QStringLiteral("Metal Image View 渲染失败");
        // Metal requires an encoder to be ended before it is released, even when nothing was drawn
        // with it.
        if (encoder) encoder->endEncoding();
        pool()->unlockTexture(picture);
        clearRenderCacheLocked();
        return;
    }
    encoder->setViewport({0, 0, double(drawable->width()), double(drawable->height()), 0, 0});
    encoder->setRenderPipelineState(rps_);
    encoder->setVertexBuffer(vertexBuffer_, 0, 0);
    encoder->setFragmentTexture(picture, 0);
    encoder->setFragmentSamplerState(sampler_, 0);
    commandBuffer->enqueue();
    for (const auto& f : fences) encoder->waitForFence(f, gpu::RenderStages::Fragment);
    // The previous drawing's fence must be waited for before waitFences_ is replaced below. Since
    // each drawing waits for the one before, keeping only the newest fence is enough.
    for (const auto& f : waitFences_) encoder->waitForFence(f, gpu::RenderStages::Fragment);
    auto fence = QVMetalShared::sharedDevice()->newFence();
    encoder->updateFence(fence, gpu::RenderStages::Fragment);
    waitFences_ = {fence};
    encoder->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
    encoder->endEncoding();

    // The strong reference keeps the view alive until the GPU is done, as the handler still uses
    // its lock and members.
    auto self = std::static_pointer_cast<QVMetalImageView>(shared_from_this());
    commandBuffer->addCompletedHandler([self, picture, drawable, hander, encoder](const std::shared_ptr<gpu::CommandBuffer>&) {
        // Published first, so that the callback already finds this drawable in presentedTexture().
        self->presented(drawable);
        // Ready for the next frame before the callback, so that a frame asked for from the callback is drawn.
        bool redraw = false;
        QVFenceList fences;
        QVMetalImageHander next;
        {
            auto guard = self->lockNode();
            self->pHasReceivedFirstFrame_ = self->pHasReceivedSecondFrame_ = self->pHasReceivedThirdFrame_ = false;
            // Taken and reset under one lock, so a request is served once and a frame arriving
            // later starts a fresh one.
            redraw = std::exchange(self->redrawPending_, false);
            fences = std::exchange(self->pendingFences_, {});
            next = std::exchange(self->pendingHander_, nullptr);
        }
        // Called without the lock, so the callback may use the view, and before the release, so
        // the picture is still held while it is read.
        if (hander) hander(self, picture);
        pool()->unlockTexture(picture);
        // This runs off the main thread, so the drawing is queued on the main queue. It uses
        // whatever picture is in the input slot by then.
        if (redraw) self->renderToTextureAtTime(QVMediaTime::invalid(), fences, 0, next);
    });
    // Comes last because Metal accepts completion handlers only before the commit.
    commandBuffer->commit();
}

void QVMetalImageView::presented(const std::shared_ptr<gpu::Texture>& drawable)
{
    {
        auto guard = lockNode();
        presented_ = drawable;
    }
    std::weak_ptr<QVMetalImageView> weak = std::static_pointer_cast<QVMetalImageView>(shared_from_this());
    // The display handler belongs to the main thread, so the call hops there. The weak reference
    // lets the view go away first, and the handler is tested at the time of the call because the
    // host may have cleared it.
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (self && self->needsDisplay_) self->needsDisplay_();
    });
}

void QVMetalImageView::setNeedsDisplayHandler(std::function<void()> handler)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    needsDisplay_ = std::move(handler);
}

std::shared_ptr<gpu::Texture> QVMetalImageView::presentedTexture() const
{
    auto guard = lockNode();
    return presented_;
}

QImage QVMetalImageView::presentedImage() const
{
    // The local reference keeps this texture alive while it is copied, even if another drawing is
    // presented meanwhile.
    const auto texture = presentedTexture();
    if (!texture) return {};
    QImage image(int(texture->width()), int(texture->height()), QImage::Format_ARGB32_Premultiplied);
    // BGRA bytes are ARGB32 words on a little-endian machine.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    if (!texture->getBytes(image.bits(), size_t(image.bytesPerLine()),
                           gpu::Region::make2D(0, 0, texture->width(), texture->height()), 0))
        return {};
    return image;
}

std::shared_ptr<gpu::Texture> QVMetalImageView::outputTexture() const
{
    auto guard = lockNode();
    // Set when a drawing is encoded, so its GPU work may still be running; presentedTexture()
    // gives the finished one.
    return currentDrawable_;
}

QByteArray QVMetalImageView::data()
{
    const auto texture = outputTexture();
    if (!texture) return {};
    // Four bytes per pixel without row padding: a 170 x 340 drawable gives rows of 680 bytes and
    // 231200 bytes in all.
    const size_t row = size_t(texture->width()) * 4;
    QByteArray bytes(qsizetype(row * texture->height()), Qt::Uninitialized);
    if (!texture->getBytes(bytes.data(), row, gpu::Region::make2D(0, 0, texture->width(), texture->height()), 0))
        return {};
    return bytes;
}

QImage QVMetalImageView::image()
{
    auto guard = lockNode();
    // Made from the source picture, not the drawable, so placement and background are absent.
    // Between drawings pTexture1_ is empty, as the render call clears it, and the input slot
    // serves instead.
    return imageWithTexture(pTexture1_ ? pTexture1_ : inputTexture1_);
}

QImage QVMetalImageView::imageWithRect(QRectF rect)
{
    auto guard = lockNode();
    return imageWithTexture(pTexture1_ ? pTexture1_ : inputTexture1_, rect);
}
