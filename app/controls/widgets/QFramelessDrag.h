#pragma once

#include <QPointF>
#include <QSizeF>

class QWidget;

// Moving and resizing a frameless window through the window system (startSystemMove and
// startSystemResize, which also work on Wayland). Stateless; main thread.
class QFramelessDrag {
public:
    // The window edges within `margin` points of a point of a window of `size` (y-down); none inside.
    static Qt::Edges edgesAt(const QSizeF& size, const QPointF& point, double margin = kResizeMargin);
    // A press at a point of the window (y-down): resizes from an edge when `resizable`, otherwise moves the
    // window when `movable`. True when the window system took the drag over.
    static bool pressAt(QWidget& window, const QPointF& point, bool resizable, bool movable);

    static constexpr double kResizeMargin = 5;
};
