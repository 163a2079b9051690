/*
 * Paints a two-tone outline of one stored rectangle: setDrawingRect() keeps the rectangle and asks
 * for a repaint, and paintContents() converts it to widget coordinates and strokes the same path
 * twice, solid first and dashed on top.
 */
#include "controls/widgets/SnipView.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"

SnipView::SnipView(QWidget* parent) : LayerBackedView(parent) {}

void SnipView::setDrawingRect(const QRectF& rect)
{
    drawingRect_ = rect;
    update();
}

void SnipView::paintContents(QPainter& painter)
{
    // Covers a zero or negative width or height, and the time before the first setDrawingRect()
    // call.
    if (drawingRect_.isEmpty()) return;
    // The outline starts at the bottom-left corner and runs along the bottom first (y-up), so the dashes
    // begin there.
    const QRectF r = drawingRect_;
    QPainterPath path;
    path.moveTo(YUpGeometry::flipPoint(QPointF(r.left(), r.top()), height()));
    path.lineTo(YUpGeometry::flipPoint(QPointF(r.left() + r.width(), r.top()), height()));
    path.lineTo(YUpGeometry::flipPoint(QPointF(r.left() + r.width(), r.top() + r.height()), height()));
    path.lineTo(YUpGeometry::flipPoint(QPointF(r.left(), r.top() + r.height()), height()));
    path.closeSubpath();

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(DarkTheme::kSelectionFrameUnder.color(), kLineWidth, Qt::SolidLine, Qt::SquareCap,
                        Qt::MiterJoin));
    painter.drawPath(path);
    // The pattern comes to 1, 2, 1, 2. Square caps add half a line width to both ends of a dash,
    // so a 5-point dash covers 10 points and leaves 5 of the 10-point gap.
    QPen dashes(DarkTheme::kSelectionFrameDash.color(), kLineWidth, Qt::CustomDashLine, Qt::SquareCap, Qt::MiterJoin);
    // Qt counts dash lengths in line widths.
    dashes.setDashPattern({kDashOn / kLineWidth, kDashOff / kLineWidth, kDashOn / kLineWidth, kDashOff / kLineWidth});
    dashes.setDashOffset(0);
    painter.setPen(dashes);
    painter.drawPath(path);
}
