/*
 * Paints a clip's selection frame with a painter whose y axis points up. Each setter stores its
 * value and asks the host to repaint; drawRect then reads the shared look, computes nine points,
 * draws the line with gaps at the nodes, and fills the gaps with nodes or crop marks. The points
 * stay stored after the draw for callers to read.
 */
#include "app/player/QVSourceoOperateView.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "decode/QVVideoGeneral.h"
#include "model/QVVideoCustomConfig.h"

namespace {

// A dash pattern given in points (the way the frame look counts) for a pen of that width: QPen counts
// dashes and their offset in pen widths.
void setDashes(QPen& pen, double on, double off, double phase)
{
    // At width 2, a 5-point dash becomes 2.5 pen widths. Qt draws a zero-width pen one pixel wide,
    // so it counts as 1, which also avoids dividing by zero.
    const double w = pen.widthF() > 0 ? pen.widthF() : 1.0;
    pen.setDashPattern({on / w, off / w});
    pen.setDashOffset(phase / w);
}

QPen framePen(const QColor& color, double width)
{
    // Flat caps keep dashes at their exact length; square or round caps would run into the gaps,
    // where the second colour goes.
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    return pen;
}

// Draws an image upright into a rectangle of the painter's y-up coordinates.
void drawImageUpright(QPainter& painter, const QRectF& rect, const QImage& image)
{
    painter.save();
    // Moves the origin to the rectangle's high edge and flips y: for y 10 and height 20, the
    // image's first row lands at 30 and its last at 10.
    painter.translate(rect.x(), rect.y() + rect.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, rect.width(), rect.height()), image);
    painter.restore();
}

// The index is row * 3 + column, counted from the bottom row, and must match how drawRect fills
// points_: index 5 takes xs[2] and ys[1], the right middle.
enum Corner { BottomLeft = 0, BottomMiddle = 1, BottomRight = 2, LeftMiddle = 3, Centre = 4, RightMiddle = 5,
              TopLeft = 6, TopMiddle = 7, TopRight = 8 };

// The crop marks of handle model state 3 at point index i: L brackets with 10-point arms into the frame at
// the corners, 10-point ticks along the edge in the middles.
void cropMark(QPainterPath& path, int i, const QPointF& p)
{
    const double x = p.x(), y = p.y();
    const auto line = [&](double x1, double y1, double x2, double y2) {
        path.moveTo(x1, y1);
        path.lineTo(x2, y2);
    };
    switch (i) {
    case BottomLeft: line(x, y, x + 10, y); line(x, y, x, y + 10); break;
    case BottomRight: line(x - 10, y, x, y); line(x, y, x, y + 10); break;
    case TopLeft: line(x, y - 10, x, y); line(x, y, x + 10, y); break;
    case TopRight: line(x, y, x - 10, y); line(x, y, x, y - 10); break;
    case BottomMiddle: case TopMiddle: line(x - 5, y, x + 5, y); break;
    case LeftMiddle: case RightMiddle: line(x, y - 5, x, y + 5); break;
    default: break;
    }
}

} // namespace

QVSourceoOperateView::QVSourceoOperateView(QWidget* host) : host_(host) {}

void QVSourceoOperateView::setFrame(const QRectF& rect)
{
    // A refused rectangle keeps the previous frame and asks for no repaint.
    if (!QVVideoGeneral::isNormalRect(rect) || !std::isfinite(rect.x()) || !std::isfinite(rect.y())) return;
    frame_ = rect;
    update();
}

void QVSourceoOperateView::setSelect(bool select)
{
    select_ = select;
    update();
}

void QVSourceoOperateView::setHandleModelState(qint64 state)
{
    handleModelState_ = state;
    update();
}

void QVSourceoOperateView::setContentEdgeInsets(const QVEdgeInsets& insets)
{
    contentEdgeInsets_ = insets;
    update();
}

void QVSourceoOperateView::update()
{
    if (host_) host_->update();
}

void QVSourceoOperateView::drawRect(QPainter& painter)
{
    // Leaves before the points are touched, so points and hasPoints still describe the last
    // selected draw.
    if (!select_) return;
    const auto look = QVVideoCustomConfig::sourceItemViewConfig();
    const QVEdgeInsets& in = contentEdgeInsets_;
    const QRectF b = bounds();
    // With y up, the bottom inset sets the origin: bounds of 100 x 80 and insets of 10 give (10,
    // 10, 80, 60).
    const QRectF f(in.left, in.bottom, b.width() - in.left - in.right, b.height() - in.top - in.bottom);
    const double lineWidth = static_cast<float>(look->lineWidth());

    hasPoints_ = false;
    const qint64 nodeType = look->frameNodeType();
    const bool crop = handleModelState_ == 3;
    // Half the node's side: a node width of 12 gives 6; without a width, a line width of 2 gives
    // 7.
    const double r = look->nodeWidth() > 0 ? look->nodeWidth() / 2.0 : lineWidth + 5;
    // Node type 0 means no points, and so no gaps in the line and no crop marks either, even in
    // state 3.
    if (nodeType != 0) {
        const double xs[] = {f.left(), f.center().x(), f.right()};
        const double ys[] = {f.top(), f.center().y(), f.bottom()}; // y up: top() is the low edge
        for (int i = 0; i < 9; ++i) points_[i] = QPointF(xs[i % 3], ys[i / 3]);
        hasPoints_ = true;
    }

    // What the nodes clear is left out of the line: the line runs under them only where they leave room.
    painter.save();
    if (hasPoints_) {
        QPainterPath kept;
        kept.addRect(b);
        QPainterPath cleared;
        for (int i = 0; i < 9; ++i) {
            if (i == Centre) continue;
            const QPointF& p = points_[i];
            cleared.addRect(crop ? QRectF(p.x(), p.y(), 10, 10) : QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
        }
        // Intersecting keeps a clip the host has already set.
        painter.setClipPath(kept.subtracted(cleared), Qt::IntersectClip);
    }
    QPen line = framePen(look->lineColor(), lineWidth);
    // Offset 5 starts the pattern in its gap, so this colour covers 5 to 10 while the ant line, at
    // offset 0, covers 0 to 5. Together they alternate along the edge.
    if (look->isDotted()) setDashes(line, 5, 5, 5);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(f);
    if (look->isAntLine()) {
        QPen ant = framePen(look->antLineColor(), lineWidth);
        if (look->isDotted()) setDashes(ant, 5, 5, 0);
        painter.setPen(ant);
        painter.drawRect(f);
    }
    // Drops the clip before the nodes are drawn, since it shuts out the very squares they occupy.
    painter.restore();
    if (!hasPoints_) return;

    if (crop) {
        QPainterPath marks;
        // The centre point is passed too, but cropMark draws nothing for it.
        for (int i = 0; i < 9; ++i) cropMark(marks, i, points_[i]);
        painter.setPen(QPen(look->nodeOuterCircle(), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(marks);
        return;
    }

    // Both helpers set pen and brush together, because the painter carries each node's settings
    // over to the next.
    const auto stroke = [&](const QColor& color, bool dotted) {
        QPen pen = framePen(color, 1);
        if (dotted) setDashes(pen, 3, 1.5, 3);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    };
    const auto fill = [&](const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    };
    for (int i = 0; i < 9; ++i) {
        if (i == Centre) continue;
        const QPointF& p = points_[i];
        // One unit inside the cleared square, leaving room for the outline. With r = 6, s1 is 10
        // wide and s2 is 4; s2 is r - 2 wide, so it needs r above 2.
        const QRectF s1 = QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r).adjusted(1, 1, -1, -1);
        const QRectF s2 = s1.adjusted(r / 2, r / 2, -r / 2, -r / 2);
        switch (nodeType) {
        case 1: fill(look->nodeColor()); painter.drawRect(s1); break;
        case 2: stroke(look->nodeColor(), look->nodeIsDotted()); painter.drawRect(s1); break;
        case 3: fill(look->nodeColor()); painter.drawEllipse(s1); break;
        case 4: stroke(look->nodeColor(), look->nodeIsDotted()); painter.drawEllipse(s1); break;
        case 5:
            // The outer disc goes first, or it would cover the inner one.
            fill(look->nodeOuterCircle());
            painter.drawEllipse(s1);
            fill(look->nodeColor());
            painter.drawEllipse(s2);
            break;
        case 6:
            stroke(look->nodeOuterCircle(), look->nodeOuterIsDotted());
            painter.drawEllipse(s1);
            stroke(look->nodeColor(), look->nodeIsDotted());
            painter.drawEllipse(s2);
            break;
        case 7:
            if (!look->nodeImage().isNull()) drawImageUpright(painter, s1, look->nodeImage());
            break;
        default: break;
        }
    }
}
