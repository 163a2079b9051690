#pragma once

// Margins between a view's edge and the rectangle inside it, in view points (top, left, bottom, right). In
// the handles' y-up coordinates the bottom margin pairs with the y origin. A plain value.
struct QVEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    static QVEdgeInsets all(double v) { return {v, v, v, v}; }
    friend bool operator==(const QVEdgeInsets&, const QVEdgeInsets&) = default;
};
