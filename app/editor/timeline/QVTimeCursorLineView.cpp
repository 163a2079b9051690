/*
 * Paints the needle, limits where it can be grabbed and turns a left-button drag into calls of
 * draggedHandle. The press stores its point in the parent's y-up coordinates, and moves and the
 * release are measured against it there, because the needle's own coordinates would shift whenever
 * the owner moves it during the drag.
 */
#include "app/editor/timeline/QVTimeCursorLineView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "controls/rules/YUpGeometry.h"
#include "controls/theme/ControlImages.h"

QVTimeCursorLineView::QVTimeCursorLineView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeHorCursor);
    setAccessibleName(QStringLiteral("Time needle"));
}

void QVTimeCursorLineView::setIsNeedleEnabled(bool enabled)
{
    isEnabled_ = enabled;
    update();
}

void QVTimeCursorLineView::setIsHiddenCursor(bool hidden)
{
    if (isHiddenCursor_ == hidden) return;
    isHiddenCursor_ = hidden;
    update();
}

void QVTimeCursorLineView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The widget's shape is its hit area (and where it paints): the head and the band around the line.
    const int head = static_cast<int>(kHeadHeight);
    const int band = std::min(kLineHitWidth, width());
    QRegion shape(0, 0, width(), std::min(head, height()));
    // At a width of 13 the band starts at x = 5 and ends at 8, around the painted line at 6 to 7.
    // The lower bound of 0 covers a needle shorter than its head.
    shape += QRegion((width() - band) / 2, head, band, std::max(0, height() - head));
    setMask(shape);
}

void QVTimeCursorLineView::paintEvent(QPaintEvent*)
{
    if (isHiddenCursor_) return;
    QPainter p(this);
    const QPixmap head = ControlImages::pixmap(kNeedleImage, ControlImages::paintDevicePixelRatio(p));
    const QSizeF size = head.isNull() ? QSizeF(kNeedleWidth, 16) : head.deviceIndependentSize();
    const double mid = width() / 2.0;
    // The line starts one point above the head's lower edge, and the head is drawn over it, so no
    // gap shows between them.
    p.fillRect(QRectF(mid - 0.5, size.height() - 1, 1, height() - size.height() + 1), QColor(0xF2, 0x3C, 0x6A));
    if (!head.isNull()) p.drawPixmap(QPointF(mid - size.width() / 2, 0), head);
}

QPointF QVTimeCursorLineView::superviewPoint(const QMouseEvent& event) const
{
    const QWidget* parent = parentWidget();
    if (!parent) return YUpGeometry::fromWidget(*this, event.position());
    return YUpGeometry::fromWidget(*parent, mapToParent(event.position()));
}

void QVTimeCursorLineView::report(qint64 state, const QPointF& current)
{
    // Start minus current: a drag of 10 points to the right reports an offsetX of -10.
    if (draggedHandle) draggedHandle(state, startPoint_.x() - current.x(), startPoint_.y() - current.y());
}

void QVTimeCursorLineView::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled_ || event->button() != Qt::LeftButton) return;
    isDragged_ = true;
    startPoint_ = superviewPoint(*event);
    report(1, startPoint_);
}

void QVTimeCursorLineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!isEnabled_ || !isDragged_) return;
    report(2, superviewPoint(*event));
}

void QVTimeCursorLineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled_ || event->button() != Qt::LeftButton) return;
    if (isDragged_) report(3, superviewPoint(*event));
    // Cleared after the report, so isDragged() is still true while state 3 is handled.
    isDragged_ = false;
}
