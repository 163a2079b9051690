/*
 * Decides which part of a placement rectangle a press takes and computes the rectangle for a
 * pointer position during the drag. hitSquares builds the squares from the frame, panTypeAt picks
 * one of them with pointInRect, and dragStep takes a pan type to move the matching edges. No state
 * is kept between calls, so the pan type and the frame have to come from the caller at each step.
 */
#include "controls/rules/OverlayDragRules.h"

#include <algorithm>

namespace {

QRectF squareAround(double cx, double cy)
{
    constexpr double half = OverlayDragRules::kHitSquareSide / 2;
    return {cx - half, cy - half, OverlayDragRules::kHitSquareSide, OverlayDragRules::kHitSquareSide};
}

} // namespace

OverlayHitSquares OverlayDragRules::hitSquares(const QRectF& frame)
{
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    OverlayHitSquares s;
    s.corner1 = squareAround(x, y);
    s.corner2 = squareAround(x, y + h);
    s.corner3 = squareAround(x + w, y);
    s.corner4 = squareAround(x + w, y + h);
    s.topBorder = squareAround(x + w / 2, y + h);
    s.leftBorder = squareAround(x, y + h / 2);
    s.rightBorder = squareAround(x + w, y + h / 2);
    s.bottomBorder = squareAround(x + w / 2, y);
    s.centerBorder = squareAround(x + w / 2, y + h / 2);
    return s;
}

// QRectF::contains also accepts points on the far sides; this test does not, so squares that only
// touch share no point. On a 40-point side the corner square ends at 10 and the midpoint square
// begins there.
bool OverlayDragRules::pointInRect(const QPointF& point, const QRectF& rect)
{
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
           point.y() < rect.y() + rect.height();
}

std::optional<OverlayPanType> OverlayDragRules::panTypeAt(const OverlayHitSquares& s, const QPointF& point)
{
    const std::pair<const QRectF*, OverlayPanType> order[] = {
        {&s.corner1, OverlayPanType::BottomLeft},  {&s.corner2, OverlayPanType::TopLeft},
        {&s.corner3, OverlayPanType::BottomRight}, {&s.corner4, OverlayPanType::TopRight},
        {&s.topBorder, OverlayPanType::TopEdge},   {&s.leftBorder, OverlayPanType::LeftEdge},
        {&s.rightBorder, OverlayPanType::RightEdge}, {&s.bottomBorder, OverlayPanType::BottomEdge},
        {&s.centerBorder, OverlayPanType::Move},
    };
    // There is no early exit, because a later match must replace an earlier one. In a 10 x 10
    // frame at the origin, a press at (5, 5) lies in all nine squares and ends as Move.
    std::optional<OverlayPanType> found;
    for (const auto& [square, type] : order)
        if (pointInRect(point, *square)) found = type;
    return found;
}

QRectF OverlayDragRules::dragStep(OverlayPanType type, const QRectF& frame, const QPointF& pointer,
                                  const QSizeF& bounds, double minimumSide)
{
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    const double right = x + w, top = y + h;
    const double px = pointer.x(), py = pointer.y();
    const double wv = bounds.width(), hv = bounds.height(), m = minimumSide;
    double nx = x, ny = y, nw = w, nh = h;

    // `atOrBelow` picks the handles that also take a side of exactly the minimum; the dragged side decides
    // which edge stays.
    const auto widthMinimum = [&](bool atOrBelow, bool rightSideDragged) {
        // A pointer past the opposite edge makes the side negative, which a positive minimum
        // catches here too, so the rectangle does not flip. With the left edge dragged, a frame
        // from 50 to 150, pointer 130 and minimum 40, width 20 becomes 40 and nx 110, keeping the
        // right edge at 150.
        if (atOrBelow ? nw <= m : nw < m) {
            nw = m;
            nx = rightSideDragged ? x : right - m;
        }
    };
    const auto heightMinimum = [&](bool atOrBelow, bool topSideDragged) {
        if (atOrBelow ? nh <= m : nh < m) {
            nh = m;
            ny = topSideDragged ? y : top - m;
        }
    };
    const auto leftBound = [&] {
        // Both assignments belong to the if; resetting nx alone would shift the right edge. With
        // `right` at 150, nx -20 and nw 170 become 0 and 150.
        if (nx < 0) nx = 0, nw = right;
    };
    const auto bottomBound = [&] {
        if (ny < 0) ny = 0, nh = top;
    };
    const auto rightBound = [&] {
        // Runs after the minimum and may cut below it: from nx 380 in a 400-wide overlay, a width
        // just raised to 40 ends as 20.
        if (nx + nw > wv) nw = wv - nx;
    };
    const auto topBound = [&] {
        if (ny + nh > hv) nh = hv - ny;
    };

    switch (type) {
    case OverlayPanType::TopLeft:
        nx = px, nw = right - px, nh = py - y;
        widthMinimum(false, false), heightMinimum(false, true);
        leftBound(), topBound();
        break;
    case OverlayPanType::TopEdge:
        nh = py - y;
        heightMinimum(false, true);
        topBound();
        break;
    case OverlayPanType::TopRight:
        nw = px - x, nh = py - y;
        widthMinimum(false, true), heightMinimum(false, true);
        rightBound(), topBound();
        break;
    case OverlayPanType::BottomLeft:
        nx = px, nw = right - px, ny = py, nh = top - py;
        widthMinimum(true, false), heightMinimum(true, false);
        leftBound(), bottomBound();
        break;
    case OverlayPanType::BottomEdge:
        ny = py, nh = top - py;
        heightMinimum(false, false);
        bottomBound();
        break;
    case OverlayPanType::BottomRight:
        nw = px - x, ny = py, nh = top - py;
        widthMinimum(false, true), heightMinimum(false, false);
        rightBound(), bottomBound();
        break;
    case OverlayPanType::LeftEdge:
        nx = px, nw = right - px;
        widthMinimum(true, false);
        leftBound();
        break;
    case OverlayPanType::RightEdge:
        nw = px - x;
        widthMinimum(true, true);
        rightBound();
        break;
    case OverlayPanType::Move:
        // The centre goes to the pointer wherever the press began. A 100-wide rectangle with px
        // 380 in a 400-wide overlay gets nx 330, then 300.
        nx = px - w / 2, ny = py - h / 2;
        if (nx < 0) nx = 0;
        if (ny < 0) ny = 0;
        if (nx + w > wv) nx = wv - w;
        if (ny + h > hv) ny = hv - h;
        break;
    case OverlayPanType::None:
        break;
    }
    return {nx, ny, std::max(0.0, nw), std::max(0.0, nh)};
}
