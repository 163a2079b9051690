#pragma once

#include <QtGlobal>

// What a press on a placement overlay (the crop selection, the watermark box) moves: a corner, an edge or the
// whole rectangle. The values are those the overlays store and hosts may read as numbers.
enum class OverlayPanType : quint64 {
    TopLeft = 0,     // left and top edges
    TopEdge = 1,     // top edge
    TopRight = 2,    // right and top edges
    BottomLeft = 3,  // left and bottom edges
    BottomEdge = 4,  // bottom edge
    BottomRight = 5, // right and bottom edges
    LeftEdge = 6,    // left edge
    RightEdge = 7,   // right edge
    Move = 8,        // the whole rectangle, keeping its size
    None = 9,        // no press in progress
};
