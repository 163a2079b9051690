/*
 * Draws one textured quad into a cleared render pass and hands the result to the nodes that
 * follow. Setters store the placement under the node's lock. Each frame, renderToTextureAtTime()
 * takes that lock once, checks input and output, has updateParams() turn the stored values into
 * three small buffers, encodes the draw, commits it and then informs the targets. Helpers ending
 * in Locked, and updateParams(), expect the lock to be held already; the public getters take it
 * themselves. Pipeline loading has to succeed first, since without a pipeline state a frame ends
 * in the failure branch.
 */
#include "filters/QVMetalImageCanvasFilter.h"

#include <cmath>
#include <cstring>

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
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"

namespace {

// Bytes from one vertex to the next in the buffer: four position floats at 0 to 15, two texture
// floats at 16 to 23, then 8 unused bytes. The Vertex struct itself is only 24 bytes, so the array
// can't be copied over in one block.
constexpr size_t kVertexBytes = 32;

// Also false for NaN and infinity, so a size that passes can be divided by.
bool positiveFinite(double v)
{
    return std::isfinite(v) && v > 0;
}

// Texture coordinates of vertices 0 to 3 by the mirror bits (1 horizontal, 2 vertical).
std::array<std::array<float, 2>, 4> mirrorUV(int64_t mirror)
{
    // Higher bits are ignored. With mirror 1, u becomes 1, 1, 0, 0 over the four vertices and v
    // stays 0, 1, 0, 1; with mirror 3 both flip, which equals a half turn.
    const bool h = mirror & 1, v = mirror & 2;
    // The order is top left, bottom left, top right, bottom right. It must match the corner order
    // in verticesLocked(), or the picture is drawn twisted.
    std::array<std::array<float, 2>, 4> uv = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    for (auto& c : uv) {
        if (h) c[0] = 1 - c[0];
        if (v) c[1] = 1 - c[1];
    }
    return uv;
}

} // namespace

bool QVMetalImageCanvasFilter::loadRPS()
{
    auto guard = lockNode();
    // A pipeline state that is already built is kept, so repeated calls cost only the lock.
    if (rps_) return true;
    if (!defaultLibrary_) return false;
    gpu::RenderPipelineDescriptor d;
    d.vertexFunction = defaultLibrary_->newFunctionWithName(QStringLiteral("MetalImageCanvasFilter_vertex_func"));
    d.fragmentFunction = defaultLibrary_->newFunctionWithName(QStringLiteral("MetalImageCanvasFilter_fragment_func"));
    d.colorAttachment.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    // With blending off, the fragment's colour and alpha replace the cleared pixel. The factors
    // One and Zero below describe the same replacement.
    d.colorAttachment.blendingEnabled = false;
    d.colorAttachment.sourceRGBBlendFactor = d.colorAttachment.sourceAlphaBlendFactor = gpu::BlendFactor::One;
    d.colorAttachment.destinationRGBBlendFactor = d.colorAttachment.destinationAlphaBlendFactor = gpu::BlendFactor::Zero;
    if (!d.vertexFunction || !d.fragmentFunction) return false;
    rps_ = QVMetalShared::sharedDevice()->newRenderPipelineState(d);
    return rps_ != nullptr;
}

// Takes the lock for outside callers. The render path already holds it and goes to
// verticesLocked() directly.
std::array<QVMetalImageCanvasFilter::Vertex, 4> QVMetalImageCanvasFilter::vertices(QSizeF input) const
{
    auto guard = lockNode();
    return verticesLocked(input);
}

std::array<QVMetalImageCanvasFilter::Vertex, 4> QVMetalImageCanvasFilter::verticesLocked(QSizeF input) const
{
    std::array<Vertex, 4> out{};
    // The fallback result: four equal vertices span no area, so nothing is rasterised.
    for (auto& v : out) v = {0, 0, 0, 1, 0, 0};
    const double W = frame_.width(), H = frame_.height();
    if (!positiveFinite(W) || !positiveFinite(H)) return out; // an empty frame: every corner on one point
    double mx = 0, my = 0;
    if (!isFill_) {
        const double tw = input.width(), th = input.height();
        if (!positiveFinite(tw) || !positiveFinite(th)) return out;
        // Input texels per canvas unit on the tighter axis; dividing by it fits the picture in the
        // frame. For a 100 x 100 input in a 200 x 100 frame, m = max(1, 0.5) = 1, so mx = (1 - 100
        // / 200) * 0.5 = 0.25 and my = 0. The picture then covers x from 50 to 150, with equal
        // margins on both sides. The clamp absorbs rounding that would make a margin slightly
        // negative.
        const double m = std::max(th / H, tw / W);
        mx = std::clamp(1 - (tw / m) / W, 0.0, 1.0) * 0.5;
        my = std::clamp(1 - (th / m) / H, 0.0, 1.0) * 0.5;
    }
    // y grows upwards, so the corner with the larger y comes first and receives v = 0, the top of
    // the texture. As a triangle strip, vertices 0-1-2 and 1-2-3 cover the rectangle.
    const double corners[4][2] = {{mx * W, (1 - my) * H}, {mx * W, my * H}, {(1 - mx) * W, (1 - my) * H},
                                  {(1 - mx) * W, my * H}};
    const auto uv = mirrorUV(mirrorType_);
    const QTransform& t = renderTransform_;
    std::array<Vertex, 4> placed{};
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0], y = corners[i][1];
        // Only the affine part of the transform is applied, in canvas units and before the
        // division by the frame size. A shift of dx = 20 in a frame 200 wide therefore moves the
        // quad by 0.1.
        const double px = t.m11() * x + t.m21() * y + t.dx(), py = t.m12() * x + t.m22() * y + t.dy();
        const float fx = float(px / W - anchor_.x()), fy = float(py / H - anchor_.y());
        // Tested after narrowing to float, so a finite double too large for a float is caught too.
        // Returning `out` rather than `placed` avoids a quad with only some of its corners set.
        if (!std::isfinite(fx) || !std::isfinite(fy)) return out;
        placed[size_t(i)] = {fx, fy, 0, 1, uv[size_t(i)][0], uv[size_t(i)][1]};
    }
    return placed;
}

std::array<float, 7> QVMetalImageCanvasFilter::params() const
{
    auto guard = lockNode();
    return paramsLocked();
}

// The record is canvas width and height, frame width and height, the anchor point on the canvas,
// and the rotation in radians. A frame at (10, 20) of 200 x 100 with anchor (0.5, 0.5) puts the
// anchor point at (110, 70), and 90 degrees becomes about 1.5708.
std::array<float, 7> QVMetalImageCanvasFilter::paramsLocked() const
{
    const double minX = std::min(frame_.left(), frame_.right()), minY = std::min(frame_.top(), frame_.bottom());
    std::array<float, 7> p = {float(projectSize_.width()), float(projectSize_.height()), float(frame_.width()),
                              float(frame_.height()), float(minX + anchor_.x() * frame_.width()),
                              float(minY + anchor_.y() * frame_.height()),
                              float(double(rotate_) / 180.0 * 3.141592653589793)};
    // A non-finite value anywhere draws nothing rather than a quad of NaN corners.
    for (float v : p)
        if (!std::isfinite(v)) return {0, 0, 0, 0, 0, 0, 0};
    return p;
}

// Fills the three buffers from the current settings. They are created on the first frame and
// rewritten on later ones. The parameter record takes 28 of its 32 bytes.
void QVMetalImageCanvasFilter::updateParams()
{
    assertLocked();
    auto device = QVMetalShared::sharedDevice();
    if (!vertexBuffer_) vertexBuffer_ = device->newBuffer(4 * kVertexBytes);
    if (!paramsBuffer_) paramsBuffer_ = device->newBuffer(32);
    if (!alphaBuffer_) alphaBuffer_ = device->newBuffer(4);
    const auto p = paramsLocked();
    std::memcpy(paramsBuffer_->contents(), p.data(), sizeof(p));
    std::memcpy(alphaBuffer_->contents(), &alpha_, 4);
    updateVertex();
}

void QVMetalImageCanvasFilter::updateVertex()
{
    assertLocked();
    // Without an input texture the size is invalid, which leads to the collapsed quad when
    // fitting.
    const QSizeF input = pTexture1_ ? QSizeF(pTexture1_->width(), pTexture1_->height()) : QSizeF();
    const auto v = verticesLocked(input);
    auto* bytes = static_cast<uint8_t*>(vertexBuffer_->contents());
    for (size_t i = 0; i < 4; ++i) {
        const float position[4] = {v[i].x, v[i].y, v[i].z, v[i].w}, uv[2] = {v[i].u, v[i].v};
        std::memcpy(bytes + i * kVertexBytes, position, sizeof(position));
        std::memcpy(bytes + i * kVertexBytes + 16, uv, sizeof(uv));
    }
}

QVFenceList QVMetalImageCanvasFilter::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                            uint64_t textureIndex, const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    QVFenceList result;
    // Not ready to draw for this input: the empty list tells the caller there is no fence to wait
    // for.
    if (!canRenderOneInputForTextureIndexLocked(textureIndex)) return result;
    // Has to run before pTexture1_ is tested and measured further down.
    updateTextureToRender();
    const auto output = outputTexture_ && rps_ ? takeFrameOutputTexture() : nullptr;
    gpu::RenderPassDescriptor pass;
    pass.colorAttachment.texture = output;
    pass.colorAttachment.loadAction = gpu::LoadAction::Clear;
    pass.colorAttachment.clearColor = {0, 0, 0, 0};
    pass.colorAttachment.storeAction = gpu::StoreAction::Store;
    pass.depthAttachment.loadAction = gpu::LoadAction::Clear;
    pass.stencilAttachment.loadAction = gpu::LoadAction::Clear;
    auto buffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    // An encoder exists only if both the command buffer and the output do. The condition below
    // relies on this: it tests the encoder before it reads the output's size.
    auto encoder = buffer && output ? buffer->renderCommandEncoder(pass) : nullptr;
    if (!buffer || !encoder || !pTexture1_ || pTexture1_->width() == 0 || pTexture1_->height() == 0
        || output->width() == 0 || output->height() == 0) {
        qCWarning(lcMetal).noquote() << QStringLiteral("%1 渲染失败").arg(className());
        // Metal requires an encoder to be ended before it is released, even when nothing was
        // drawn. The command buffer is dropped without a commit and the targets are not informed.
        if (encoder) encoder->endEncoding();
        clearRenderCacheLocked();
        return result;
    }
    outputTexture_ = output;
    encoder->setRenderPipelineState(rps_);
    encoder->setViewport({0, 0, double(output->width()), double(output->height()), 0, 0});
    // Reserves this buffer's place in the queue's execution order before the encoding is finished.
    buffer->enqueue();
    updateParams();
    encoder->setVertexBuffer(vertexBuffer_, 0, 0);
    encoder->setVertexBuffer(paramsBuffer_, 0, 1);
    encoder->setFragmentBuffer(alphaBuffer_, 0, 2);
    encoder->setFragmentTexture(pTexture1_, 0);
    // Waits for the caller's fences and for those the targets returned on the previous frame. The
    // cast gives both pointers the same type, which the braced list needs.
    for (const QVFenceList* list : {&fences, static_cast<const QVFenceList*>(&waitFences_)})
        for (const auto& f : *list) encoder->waitForFence(f, gpu::RenderStages::Vertex);
    auto fence = QVMetalShared::sharedDevice()->newFence();
    // Signalled once the fragment stage has written the output, so a target that waits for it
    // reads the finished picture.
    encoder->updateFence(fence, gpu::RenderStages::Fragment);
    result.push_back(fence);
    encoder->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
    encoder->endEncoding();
    commitWithBuffer(buffer, encoder, output, hander);
    // Runs after the commit, so the work that signals the fence is already submitted when targets
    // start theirs. The fences they return are kept for the next call to wait on.
    waitFences_ = informTargetsAboutNewFrameLocked(time, result, output, hander);
    return result;
}

QSizeF QVMetalImageCanvasFilter::projectSize() const
{
    auto guard = lockNode();
    return projectSize_;
}

void QVMetalImageCanvasFilter::setProjectSize(QSizeF size)
{
    auto guard = lockNode();
    auto side = [](double v) {
        // Narrowed to float before rounding up, so tiny excesses vanish: 1080.00001 stays 1080,
        // while 1079.2 becomes 1080. NaN, infinite, zero and negative sides become 0.
        const float f = std::ceil(float(v));
        return std::isfinite(f) && f > 0 ? double(f) : 0.0;
    };
    projectSize_ = QSizeF(side(size.width()), side(size.height()));
    autoSize_ = false;
    outputSize_ = projectSize_;
}

QRectF QVMetalImageCanvasFilter::frame() const
{
    auto guard = lockNode();
    return frame_;
}

// Stored unchecked; an empty, negative or non-finite size is caught when the vertices are
// computed.
void QVMetalImageCanvasFilter::setFrame(QRectF frame)
{
    auto guard = lockNode();
    frame_ = frame;
}

QPointF QVMetalImageCanvasFilter::anchor() const
{
    auto guard = lockNode();
    return anchor_;
}

// A fraction of the frame, not canvas units: (0.5, 0.5) is the frame's centre.
void QVMetalImageCanvasFilter::setAnchor(QPointF anchor)
{
    auto guard = lockNode();
    anchor_ = anchor;
}

float QVMetalImageCanvasFilter::rotate() const
{
    auto guard = lockNode();
    return rotate_;
}

void QVMetalImageCanvasFilter::setRotate(float degrees)
{
    auto guard = lockNode();
    rotate_ = degrees;
}

bool QVMetalImageCanvasFilter::isFill() const
{
    auto guard = lockNode();
    return isFill_;
}

void QVMetalImageCanvasFilter::setIsFill(bool fill)
{
    auto guard = lockNode();
    isFill_ = fill;
}

QTransform QVMetalImageCanvasFilter::renderTransform() const
{
    auto guard = lockNode();
    return renderTransform_;
}

// The initial transform is all zeros, not identity, so every corner falls on one point until an
// owner sets one.
void QVMetalImageCanvasFilter::setRenderTransform(const QTransform& transform)
{
    auto guard = lockNode();
    renderTransform_ = transform;
}

float QVMetalImageCanvasFilter::alpha() const
{
    auto guard = lockNode();
    return alpha_;
}

// Not clamped here or in updateParams(); the float reaches the fragment buffer as given. It starts
// at 0.
void QVMetalImageCanvasFilter::setAlpha(float alpha)
{
    auto guard = lockNode();
    alpha_ = alpha;
}

int64_t QVMetalImageCanvasFilter::mirrorType() const
{
    auto guard = lockNode();
    return mirrorType_;
}

void QVMetalImageCanvasFilter::setMirrorType(int64_t mirror)
{
    auto guard = lockNode();
    mirrorType_ = mirror;
}

// Null until the first updateParams(). Later frames rewrite the same buffer, so its contents
// change under a caller who keeps it.
std::shared_ptr<gpu::Buffer> QVMetalImageCanvasFilter::vertexBuffer() const
{
    auto guard = lockNode();
    return vertexBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageCanvasFilter::paramsBuffer() const
{
    auto guard = lockNode();
    return paramsBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageCanvasFilter::alphaBuffer() const
{
    auto guard = lockNode();
    return alphaBuffer_;
}
