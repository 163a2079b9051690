#pragma once

#include <array>
#include <optional>

#include <QPointF>
#include <QRectF>

// What a press on the six-handle crop frame took.
enum class VideoCuttingPositionType : quint64 {
    LeftTop = 0,
    CenterTop = 1,
    RightTop = 2,
    LeftBottom = 3,
    CenterBottom = 4,
    RightBottom = 5,
    CenterAdjust = 6, // the centre square: slides the frame sideways
    None = 7,
};

// The five numbers the six handles share: the left, right and centre columns' x and the bottom and top rows'
// y, each a handle's origin (its bottom-left corner), in the view's y-up coordinates.
struct VideoCuttingFrame {
    double left = 0, right = 0, center = 0, bottom = 0, top = 0;
    bool operator==(const VideoCuttingFrame&) const = default;
};

// Every part's frame laid out from a VideoCuttingFrame, in the view's y-up coordinates.
struct VideoCuttingLayout {
    QRectF leftTop, centerTop, rightTop, leftBottom, centerBottom, rightBottom;
    QRectF topLine, bottomLine, leftLine, rightLine;
    QRectF clip;         // the region, normalised: never a negative size, whichever way the handles crossed
    QRectF centerAdjust; // the 40-point square
};

// The drag rules of the six-handle crop frame (VideoCuttingDottedView): handles of side d that may be dragged
// past one another and out of the view, bounded only at the top (the top row) and at the right (the top-right
// handle); the centre square slides the frame sideways keeping its width. Y-up points; plain functions.
class VideoCuttingFrameRules {
public:
    static constexpr double kHandleDiameter = 10;
    static constexpr double kCenterAdjustSide = 40;
    static constexpr double kLineWidth = 1;

    // The frame at creation in a W x H view: the corners of the view, the centre handles at W / 2 (half a
    // handle right of the middle that drag steps use).
    static VideoCuttingFrame initialFrame(double width, double height, double d = kHandleDiameter);
    // Lines at creation run along the view's edges; the region and the square are empty until the first step.
    static VideoCuttingLayout initialLayout(double width, double height, double d = kHandleDiameter);
    static VideoCuttingLayout layout(const VideoCuttingFrame& frame, double d = kHandleDiameter);

    // The first of the six handles (left-top, centre-top, right-top, left-bottom, centre-bottom, right-bottom)
    // and then the centre square whose frame holds the point (left and bottom sides in, right and top out).
    static VideoCuttingPositionType positionTypeAt(const VideoCuttingLayout& parts, const QPointF& point);

    // The frame after a drag step with the pointer at `pointer` in a W x H view:
    // - the left handles and the right-top one put their origin under the pointer, the right-bottom handle its
    //   bottom-right corner;
    // - the top row stops at H - d - 1, except the top-right handle: H - d, and W - d at the right;
    // - the centre square keeps the frame's outer width R + d - L centred on the pointer, the centre column on it;
    // - corner handles put the centre column halfway between the side columns.
    static VideoCuttingFrame dragStep(const VideoCuttingFrame& frame, VideoCuttingPositionType type,
                                      const QPointF& pointer, double width, double height,
                                      double d = kHandleDiameter);
};
