/*
 * Replays recorded path elements into a QPainterPath, with one flag tracking whether the current
 * subpath has segments still to be closed.
 */
#include "controls/rules/QJBezierPath.h"

std::optional<QPainterPath> QJBezierPath::quartzPath() const
{
    if (elements_.isEmpty()) return std::nullopt;
    QPainterPath path;
    bool open = false;
    for (const Element& e : elements_) {
        switch (e.type) {
        case ElementType::MoveTo:
            // Has to precede moveTo, since closeSubpath acts on the current subpath; move, line,
            // move gives a closed first figure.
            if (open) path.closeSubpath();
            open = false;
            path.moveTo(e.points[0]);
            break;
        case ElementType::LineTo:
            path.lineTo(e.points[0]);
            open = true;
            break;
        case ElementType::CurveTo:
            path.cubicTo(e.points[0], e.points[1], e.points[2]);
            open = true;
            break;
        case ElementType::ClosePath:
            path.closeSubpath();
            open = false;
            break;
        }
    }
    if (open) path.closeSubpath();
    return path;
}
