/*
 * Fills the ellipse inscribed in the view's bounds, a circle when they are square.
 */
#include "app/editor/window/EllipseMaskView.h"

#include <QPainter>
#include <QPainterPath>

void EllipseMaskView::drawWithContext(QPainter& context) const
{
    QPainterPath path;
    path.addEllipse(QRectF(QPointF(0, 0), boundsSize()));
    fill(context, path);
}
