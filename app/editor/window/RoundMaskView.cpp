/*
 * Fills the largest circle that fits the exact bounds: 300 by 200 gives a circle 200 across,
 * starting at x 50.
 */
#include "app/editor/window/RoundMaskView.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

void RoundMaskView::drawWithContext(QPainter& context) const
{
    const double W = boundsSize().width(), H = boundsSize().height();
    const double s = static_cast<float>(std::min(W, H));
    QPainterPath path;
    path.addEllipse(QRectF((W - s) / 2, (H - s) / 2, s, s));
    fill(context, path);
}
