#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

// The eight handle images' frames in the selection's own y-up coordinates (W x H the selection's size).
struct CropHandleFrames {
    QRectF leftTop, rightTop, topCenter, left, right, bottomLeft, bottomRight, bottomCenter;
};

// The outcome of a numeric edit of one coordinate of the selection.
struct CropPositionEdit {
    QRectF frame; // the selection after the edit
    QString text; // the text as held (replaced where it was out of bounds)
};

// The crop selection overlay's own rules beside the shared drag arithmetic (OverlayDragRules): its minimum
// side, where its handle images and move mark sit, and the numeric edit of one coordinate from a position
// field. Y-up points; plain functions; any thread.
class CropSelectionRules {
public:
    static constexpr double kMinimumSide = 40;
    static constexpr double kMoveMarkSide = 20;
    // The smallest width or height a numeric edit gives.
    static constexpr double kMinimumEditedSide = 20;

    // The coordinate a position field edits (its `rect`).
    static constexpr quint64 kFieldX = 0;
    static constexpr quint64 kFieldY = 1;
    static constexpr quint64 kFieldWidth = 2;
    static constexpr quint64 kFieldHeight = 3;

    static CropHandleFrames handleFrames(const QSizeF& selection);
    // The move mark, kMoveMarkSide square at the selection's centre, in its own coordinates.
    static QRectF moveMarkFrame(const QSizeF& selection);

    // A text's whole number (the leading integer part, saturated; 0 when none) and its single-precision number
    // (the leading decimal, C locale; 0 when none), the two readings of a typed coordinate.
    static int wholeNumber(const QString& text);
    static float number(const QString& text);

    // One coordinate of `frame` set from a text inside an overlay of `bounds`. The whole number of the text
    // is held first: x and y to 0 ... side - 40, the width and height to 20 ... the room left of the other
    // edge, a held text being replaced by "0", "20" or "%f" of the bound. x and y keep the opposite edge (the
    // width or height takes up the difference), stopping at width or height 0 where the text passes that edge.
    // Any other field changes nothing.
    static CropPositionEdit positionEdit(quint64 field, const QString& text, const QRectF& frame,
                                         const QSizeF& bounds);
};
