#pragma once

#include <QPointF>
#include <QRectF>

// One snap point of a clip move: the catch area around an edge (x from the edge less the margin, twice the margin
// wide, the clip's y and height), the edge itself and its kind. Plain value.
struct QVAdsorptionItem {
    static constexpr qint64 kStartEdge = 1; // also time zero
    static constexpr qint64 kEndEdge = 2;

    QRectF rect;
    QPointF point;
    qint64 type = kStartEdge;
};
