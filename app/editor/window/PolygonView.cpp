#include "app/editor/window/PolygonView.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace {

// The figure's vertical sides stand this share of half the side in from the square's edges.
constexpr double kSideInset = 0.10590432388190468;

} // namespace

void PolygonView::drawWithContext(QPainter& context) const
{
    const double W = boundsSize().width(), H = boundsSize().height();
    const double s = static_cast<float>(std::min(W, H));
    const double k = kSideInset * s / 2;
    context.save();
    context.translate((W - s) / 2, (H - s) / 2);
    QPainterPath path(QPointF(k, s / 4));
    path.lineTo(s / 2, 0);
    path.lineTo(s - k, s / 4);
    path.lineTo(s - k, 3 * s / 4);
    path.lineTo(s / 2, s);
    path.lineTo(k, 3 * s / 4);
    path.closeSubpath();
    fill(context, path);
    context.restore();
}
