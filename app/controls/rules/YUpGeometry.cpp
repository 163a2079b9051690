/*
 * Converts widget frames and points between y-up and Qt coordinates by flipping them against a
 * height: the parent's for a frame, the widget's own for a point inside it.
 */
#include "controls/rules/YUpGeometry.h"

#include <cmath>

#include <QWidget>

namespace YUpGeometry {

namespace {
double containerHeight(const QWidget& widget)
{
    return widget.parentWidget() ? widget.parentWidget()->height() : widget.height();
}
} // namespace

QRectF frame(const QWidget& widget)
{
    return flipRect(QRectF(widget.geometry()), containerHeight(widget));
}

void setFrame(QWidget& widget, const QRectF& yUpFrame)
{
    widget.setGeometry(toQtRect(flipRect(yUpFrame, containerHeight(widget))));
}

QPointF toWidget(const QWidget& widget, const QPointF& yUpPoint)
{
    return flipPoint(yUpPoint, widget.height());
}

QPointF fromWidget(const QWidget& widget, const QPointF& qtPoint)
{
    return flipPoint(qtPoint, widget.height());
}

QRect toQtRect(const QRectF& rect)
{
    const int left = static_cast<int>(std::lround(rect.left()));
    const int top = static_cast<int>(std::lround(rect.top()));
    // Rounds the far edge instead of the size, so rectangles that share an edge still meet: left
    // 0.4 and width 1.2 give edges 0 and 2, hence width 2.
    const int right = static_cast<int>(std::lround(rect.left() + rect.width()));
    const int bottom = static_cast<int>(std::lround(rect.top() + rect.height()));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

} // namespace YUpGeometry
