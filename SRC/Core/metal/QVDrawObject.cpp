/*
 * Turns a frame, anchor, rotation and fill rule into four corners in canvas points, then into four
 * vertices in device coordinates, and draws them as a triangle strip in one canvas pass.
 * setRotate() starts the vertex computation from the fields stored at that moment, so it comes
 * after the other placement setters. render() uses the vertex buffer the last computation left,
 * but reads the alpha and the mirror bits itself, so those may change until then.
 */
#include "metal/QVDrawObject.h"

#include <cmath>

#include "decode/QVVideoGeneral.h"
#include "foundation/MathConstants.h"
#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/RenderCommandEncoder.h"
#include "gpu/RenderPipelineState.h"
#include "gpu/Texture.h"
#include "metal/QVCanvas.h"
#include "metal/QVMetalShared.h"

QVDrawObject::QVDrawObject()
{
    auto library = QVMetalShared::sharedLibrary();
    gpu::RenderPipelineDescriptor d;
    d.vertexFunction = library ? library->newFunctionWithName(QStringLiteral("QVDrawObject_vertex_func")) : nullptr;
    d.fragmentFunction = library ? library->newFunctionWithName(QStringLiteral("QVDrawObject_fragment_func")) : nullptr;
    // Four samples per pixel come from the canvas's larger target; the pipeline itself draws single samples.
    d.sampleCount = 1;
    auto& c = d.colorAttachment;
    c.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    c.blendingEnabled = true;
    c.rgbBlendOperation = c.alphaBlendOperation = gpu::BlendOperation::Add;
    // These factors expect colour already multiplied by its alpha: red 0.5 at alpha 0.5 over a
    // destination red of 1.0 gives 0.5 + 1.0 * (1 - 0.5) = 1.0.
    c.sourceRGBBlendFactor = c.sourceAlphaBlendFactor = gpu::BlendFactor::One;
    c.destinationRGBBlendFactor = c.destinationAlphaBlendFactor = gpu::BlendFactor::OneMinusSourceAlpha;
    rps_ = QVMetalShared::sharedDevice()->newRenderPipelineState(d, nullptr); // an error leaves no pipeline
}

QVDrawObject::~QVDrawObject() = default;

std::optional<QVDrawObject::Placement> QVDrawObject::placement(QRectF frame, QSizeF textureSize, QPointF anchor,
                                                               float rotate, bool isFill)
{
    if (!QVVideoGeneral::isNormalRect(frame)) return std::nullopt;
    const double W = frame.width(), H = frame.height();
    const double tw = textureSize.width(), th = textureSize.height();
    Placement p;
    float qw = float(W), qh = float(H), ox = 0, oy = 0;
    if (!isFill) {
        if (!(tw > 0 && th > 0)) return std::nullopt;
        // The smaller ratio keeps the whole texture inside the frame: 200 x 100 in a 100 x 100
        // frame gives min(0.5, 1) = 0.5, so a 100 x 50 quad with margins of 0 and 25.
        const float s = float(std::min(W / tw, H / th));
        qw = float(double(s) * tw);
        qh = float(double(s) * th);
        ox = float((W - qw) * 0.5);
        oy = float((H - qh) * 0.5);
    }
    p.quad = QSizeF(qw, qh);
    p.margin = QPointF(ox, oy);
    p.pivot = QPointF(qw * anchor.x(), qh * anchor.y());
    // With y up, the top corners lie at oy + qh. The order must match the uv table in
    // vertexBuffer(), or the texture lands turned or crossed.
    const QPointF local[4] = {{ox, oy + qh}, {ox, oy}, {ox + qw, oy + qh}, {ox + qw, oy}};
    const double a = double(rotate) * kPi / 180.0, cs = std::cos(a), sn = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        const QPointF d = local[i] - p.pivot;
        // At 90 degrees an offset of (10, 0) from the pivot becomes (0, 10).
        p.corners[size_t(i)] =
            frame.topLeft() + p.pivot + QPointF(d.x() * cs - d.y() * sn, d.x() * sn + d.y() * cs);
    }
    return p;
}

void QVDrawObject::setRotate(float rotate)
{
    rotate_ = rotate;
    vertexBuffer();
}

QPointF QVDrawObject::convertVectorPoint(QPointF point) const
{
    const auto out = canvas_ ? canvas_->outputTexture() : nullptr;
    if (!out) return {};
    const double w = out->width(), h = out->height();
    const float hw = float(w * 0.5), hh = float(h * 0.5);
    // The two flips of y cancel out: on a 200 x 100 output, (0, 0) gives (-1, -1) and (200, 100)
    // gives (1, 1).
    return QPointF((point.x() - hw) / hw, -((h - point.y()) - hh) / hh);
}

void QVDrawObject::vertexBuffer()
{
    if (!texture_ || !canvas_) return;
    const auto p = placement(frame_, QSizeF(texture_->width(), texture_->height()), anchor_, rotate_, isFill_);
    // An unusable placement leaves the earlier vertex buffer in place.
    if (!p) return;
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    // Eight floats make a 32-byte vertex: position in 0 to 3, texture coordinates in 4 and 5,
    // zeros in 6 and 7.
    float v[4][8] = {};
    for (int i = 0; i < 4; ++i) {
        const QPointF n = convertVectorPoint(p->corners[size_t(i)]);
        v[i][0] = float(n.x());
        v[i][1] = float(n.y());
        v[i][2] = 0;
        v[i][3] = 1;
        v[i][4] = uv[i][0];
        v[i][5] = uv[i][1];
    }
    vertex_buffer_ = QVMetalShared::sharedDevice()->newBuffer(v, sizeof(v));
}

void QVDrawObject::updataParams()
{
    auto device = QVMetalShared::sharedDevice();
    alpha_buffer_ = device->newBuffer(&alpha_, sizeof(alpha_));
    // The bits are independent, so a mirrorType of 3 sets both flags.
    const uint8_t horizontal = (mirrorType_ & 1) ? 1 : 0, vertical = (mirrorType_ & 2) ? 1 : 0;
    horizontalMirror_buffer_ = device->newBuffer(&horizontal, 1);
    verticalMirror_buffer_ = device->newBuffer(&vertical, 1);
}

void QVDrawObject::render()
{
    if (!QVVideoGeneral::isNormalRect(frame_) || !canvas_ || !rps_ || !vertex_buffer_) return;
    auto encoder = canvas_->prepareRender();
    if (!encoder) return;
    encoder->setRenderPipelineState(rps_);
    updataParams();
    encoder->setVertexBuffer(vertex_buffer_, 0, 0);
    encoder->setVertexBuffer(nullptr, 0, 1); // scale, never made
    encoder->setVertexBuffer(nullptr, 0, 2); // rotation, never made
    encoder->setVertexBuffer(horizontalMirror_buffer_, 0, 3);
    encoder->setVertexBuffer(verticalMirror_buffer_, 0, 4);
    encoder->setFragmentTexture(texture_, 0);
    encoder->setFragmentTexture(canvas_->outputTexture(), 1);
    encoder->setFragmentBuffer(alpha_buffer_, 0, 0);
    encoder->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
    // The encoder has to be ended before the canvas commits the pass.
    encoder->endEncoding();
    canvas_->commit();
}
