/*
 * Paints a dimming colour with a clear hole in it. The picture is composed in an off-screen image
 * and then drawn over the widget, because clearing pixels directly on the widget could also wipe
 * what was already painted beneath it.
 */
#include "controls/widgets/HollowView.h"

#include <cmath>

#include <QPaintEvent>
#include <QPainter>

#include "controls/rules/YUpGeometry.h"
#include "controls/theme/ControlImages.h"

namespace {
const QColor kDim(0, 0, 0, 128); // black at alpha 0.5
} // namespace

HollowView::HollowView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HollowView::toDrawRect(const QRectF& rect, const QRectF&)
{
    currentRect_ = rect;
    update();
}

void HollowView::paintEvent(QPaintEvent* event)
{
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    const qreal ratio = ControlImages::paintDevicePixelRatio(painter);
    // Rounded up so that a fractional scale still covers the last pixel: 101 at 1.5 is 151.5,
    // giving 152.
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    if (layer_.size() != pixels || layer_.devicePixelRatio() != ratio) {
        layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(ratio);
    }
    // The image is reused, and the half-transparent fill blends; without this reset, repeated
    // paints would grow darker.
    layer_.fill(Qt::transparent);
    {
        QPainter layer(&layer_);
        const QRectF dirty(event->rect());
        layer.fillRect(dirty, kDim);
        // Replacing, not blending: the hole is clear whatever was filled before.
        layer.setCompositionMode(QPainter::CompositionMode_Source);
        layer.fillRect(YUpGeometry::flipRect(currentRect_, height()).intersected(dirty), Qt::transparent);
    }
    painter.drawImage(QPointF(0, 0), layer_);
}
