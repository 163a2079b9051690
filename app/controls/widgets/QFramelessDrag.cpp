/*
 * Decides from the press position whether a resize or a move starts, then hands the drag to the
 * window system.
 */
#include "controls/widgets/QFramelessDrag.h"

#include <QWidget>
#include <QWindow>

Qt::Edges QFramelessDrag::edgesAt(const QSizeF& size, const QPointF& point, double margin)
{
    // At a corner two edges combine; in a window 100 wide with margin 5, x from 95 up is the right
    // edge.
    Qt::Edges edges;
    if (point.x() < margin) edges |= Qt::LeftEdge;
    if (point.x() >= size.width() - margin) edges |= Qt::RightEdge;
    if (point.y() < margin) edges |= Qt::TopEdge;
    if (point.y() >= size.height() - margin) edges |= Qt::BottomEdge;
    return edges;
}

bool QFramelessDrag::pressAt(QWidget& window, const QPointF& point, bool resizable, bool movable)
{
    QWindow* handle = window.window()->windowHandle();
    // There is no window handle until the native window exists.
    if (!handle) return false;
    if (resizable && !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const Qt::Edges edges = edgesAt(QSizeF(window.size()), point);
        if (edges) return handle->startSystemResize(edges);
    }
    return movable && handle->startSystemMove();
}
