#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QWidget;

// The one passage between the controls' layout rules, written in y-up coordinates (origin at the bottom
// left of the containing view, y growing upwards, in points) and Qt's y-down widgets. Each layout rule is a
// plain function of doubles in y-up terms; the widget code turns its results into Qt geometry only here.
// The flip is its own inverse: the same call turns y-down values back into y-up ones.
// Plain functions; the widget forms are main thread only.
namespace YUpGeometry {

// A rectangle inside a container `containerHeight` high: y' = H - y - h.
inline QRectF flipRect(const QRectF& rect, double containerHeight)
{
    return {rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height()};
}
// A point inside a container: y' = H - y.
inline QPointF flipPoint(const QPointF& point, double containerHeight)
{
    return {point.x(), containerHeight - point.y()};
}
// A rectangle on the desktop: y-up desktop coordinates start at the bottom of the virtual desktop
// (`desktop` in Qt's global coordinates).
inline QRectF flipScreenRect(const QRectF& rect, const QRectF& desktop)
{
    return {rect.x(), desktop.y() + desktop.height() - rect.y() - rect.height(), rect.width(), rect.height()};
}

// A child's frame in its parent's y-up coordinates (the parent's height decides), and the reverse. A widget
// without a parent counts as its own container: its frame's y is 0.
QRectF frame(const QWidget& widget);
void setFrame(QWidget& widget, const QRectF& yUpFrame);
// A point of a widget's y-up space to its Qt-local point, and back.
QPointF toWidget(const QWidget& widget, const QPointF& yUpPoint);
QPointF fromWidget(const QWidget& widget, const QPointF& qtPoint);
// Each edge rounded to the nearest whole device-independent pixel, as Qt geometry needs.
QRect toQtRect(const QRectF& rect);

} // namespace YUpGeometry
