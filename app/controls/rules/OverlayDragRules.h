#pragma once

#include <optional>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "controls/rules/OverlayPanType.h"

// The nine 20-point hit squares around a placement rectangle, in its container's y-up coordinates.
struct OverlayHitSquares {
    QRectF corner1; // bottom-left corner
    QRectF corner2; // top-left corner
    QRectF corner3; // bottom-right corner
    QRectF corner4; // top-right corner
    QRectF topBorder, leftBorder, rightBorder, bottomBorder; // edge midpoints
    QRectF centerBorder;
};

// The drag arithmetic that the crop selection and the watermark overlays share: which part of the rectangle a
// press takes, and the rectangle after one drag step. Everything is in the overlay's y-up coordinates, in
// points (bottom is the smaller y). Plain functions; any thread.
class OverlayDragRules {
public:
    static constexpr double kHitSquareSide = 20;

    // Squares of kHitSquareSide centred on the corners, the edge midpoints and the centre of `frame`.
    static OverlayHitSquares hitSquares(const QRectF& frame);
    // The containment test of the hit squares: the left and bottom sides belong to a rectangle, the right and
    // top sides do not, and an empty rectangle holds nothing.
    static bool pointInRect(const QPointF& point, const QRectF& rect);
    // The pan type of the last square (in the order corner1, corner2, corner3, corner4, top, left, right,
    // bottom, centre) that holds the point, so where squares overlap the centre wins; none outside them all.
    static std::optional<OverlayPanType> panTypeAt(const OverlayHitSquares& squares, const QPointF& point);

    // The rectangle after a drag step of `type` from `frame` with the pointer at `pointer`, inside an overlay of
    // `bounds`:
    // - the handle's edges go to the pointer; a move puts the rectangle's centre under the pointer, keeping its
    //   size, then holds it inside (left and bottom first, so one larger than the overlay ends on the right or
    //   top side);
    // - a side below `minimumSide` (at or below it for the bottom-left corner and the left and right edges)
    //   becomes `minimumSide`, the edge opposite the dragged one staying where it was;
    // - then the moved edges are held to the overlay's sides.
    // A size never comes out negative (a rectangle lying outside a shrunken overlay ends at width or height 0).
    static QRectF dragStep(OverlayPanType type, const QRectF& frame, const QPointF& pointer, const QSizeF& bounds,
                           double minimumSide);
};
