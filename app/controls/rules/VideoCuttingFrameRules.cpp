/*
 * Computes the geometry of a crop frame whose handles share five numbers. A press is resolved by
 * positionTypeAt against the current layout, the type it returns selects the case in dragStep, and
 * the resulting frame goes through layout to produce the rectangles again. Nothing is stored here,
 * so the caller carries the frame and the pressed type from one step to the next.
 */
#include "controls/rules/VideoCuttingFrameRules.h"

#include "controls/rules/OverlayDragRules.h"

VideoCuttingFrame VideoCuttingFrameRules::initialFrame(double width, double height, double d)
{
    // A 200 x 100 view with d = 10 gives left 0, right 190, center 100, bottom 0 and top 90.
    return {0, width - d, width / 2, 0, height - d};
}

VideoCuttingLayout VideoCuttingFrameRules::initialLayout(double width, double height, double d)
{
    VideoCuttingLayout parts = layout(initialFrame(width, height, d), d);
    parts.clip = QRectF();
    parts.centerAdjust = QRectF();
    return parts;
}

VideoCuttingLayout VideoCuttingFrameRules::layout(const VideoCuttingFrame& f, double d)
{
    const double l = f.left, r = f.right, m = f.center, b = f.bottom, t = f.top;
    VideoCuttingLayout p;
    p.leftTop = {l, t, d, d};
    p.centerTop = {m, t, d, d};
    p.rightTop = {r, t, d, d};
    p.leftBottom = {l, b, d, d};
    p.centerBottom = {m, b, d, d};
    p.rightBottom = {r, b, d, d};
    p.bottomLine = {l, b, r + d - l, kLineWidth};
    p.topLine = {l, t + d - kLineWidth, r + d - l, kLineWidth};
    p.leftLine = {l, b, kLineWidth, t + d - b};
    p.rightLine = {r + d - kLineWidth, b, kLineWidth, t + d - b};
    // Spans the handle origins rather than the outer edges, so d is not added. With l = 50 and r =
    // 20 the handles have crossed, and normalized() turns the width of -30 into x = 20, width 30.
    p.clip = QRectF(l, b, r - l, t - b).normalized();
    p.centerAdjust = {m - kCenterAdjustSide / 2, (b + t) / 2 - kCenterAdjustSide / 2, kCenterAdjustSide,
                      kCenterAdjustSide};
    return p;
}

VideoCuttingPositionType VideoCuttingFrameRules::positionTypeAt(const VideoCuttingLayout& p, const QPointF& point)
{
    const std::pair<const QRectF*, VideoCuttingPositionType> order[] = {
        {&p.leftTop, VideoCuttingPositionType::LeftTop},
        {&p.centerTop, VideoCuttingPositionType::CenterTop},
        {&p.rightTop, VideoCuttingPositionType::RightTop},
        {&p.leftBottom, VideoCuttingPositionType::LeftBottom},
        {&p.centerBottom, VideoCuttingPositionType::CenterBottom},
        {&p.rightBottom, VideoCuttingPositionType::RightBottom},
        {&p.centerAdjust, VideoCuttingPositionType::CenterAdjust},
    };
    // Handles are tested before the square, so they can still be grabbed when a small frame puts
    // them inside it.
    for (const auto& [frame, type] : order)
        if (OverlayDragRules::pointInRect(point, *frame)) return type;
    return VideoCuttingPositionType::None;
}

VideoCuttingFrame VideoCuttingFrameRules::dragStep(const VideoCuttingFrame& frame, VideoCuttingPositionType type,
                                                   const QPointF& pointer, double width, double height, double d)
{
    VideoCuttingFrame f = frame;
    const double px = pointer.x(), py = pointer.y();
    // The top row's bound; the top-right handle's is one point higher.
    const auto topBound = [&] { return py + d < height ? py : height - d - 1; };
    // Reads the updated left and right, so a case must set those before calling it.
    const auto middle = [&] { f.center = (f.left + f.right) / 2; };
    switch (type) {
    case VideoCuttingPositionType::LeftTop:
        f.left = px, f.top = topBound();
        middle();
        break;
    case VideoCuttingPositionType::CenterTop:
        f.top = topBound();
        break;
    case VideoCuttingPositionType::RightTop:
        f.right = px + d < width ? px : width - d;
        f.top = py + d < height ? py : height - d;
        middle();
        break;
    case VideoCuttingPositionType::LeftBottom:
        f.left = px, f.bottom = py;
        middle();
        break;
    case VideoCuttingPositionType::CenterBottom:
        f.bottom = py;
        break;
    case VideoCuttingPositionType::RightBottom:
        f.right = px - d, f.bottom = py;
        middle();
        break;
    case VideoCuttingPositionType::CenterAdjust: {
        // The outer width is taken from the frame before the step: left 20, right 110 and d = 10
        // give 100. A pointer at 80 then sets left 30 and right 120, which is 100 across again.
        const double span = frame.right + d - frame.left;
        f.left = px - span / 2, f.right = px + span / 2 - d, f.center = px;
        break;
    }
    case VideoCuttingPositionType::None:
        break;
    }
    return f;
}
