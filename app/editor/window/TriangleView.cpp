/*
 * Fills a triangle over the exact, unrounded bounds; y grows upwards here, so H is the top edge.
 */
#include "app/editor/window/TriangleView.h"

#include <QPainter>
#include <QPainterPath>

void TriangleView::drawWithContext(QPainter& context) const
{
    const double W = boundsSize().width(), H = boundsSize().height();
    QPainterPath path(QPointF(W / 2, H));
    path.lineTo(0, 0);
    path.lineTo(W, 0);
    path.closeSubpath();
    fill(context, path);
}
