#pragma once

#include <optional>

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where the stepped slider's track runs: from startPoint to endPoint at height y, in y-up points.
struct StepSliderTrack {
    double startPoint = 0;
    double endPoint = 0;
    double y = 0;
};

// The stepped slider's (QStepSlider) layout, hit tests, snapping and value conversions, in its y-up points.
// Plain functions; any thread.
class StepSliderRules {
public:
    // The track `margin` in from both sides, at the middle height plus `sliderOffset`.
    static StepSliderTrack track(const QSizeF& bounds, double margin, double sliderOffset);
    // `count` dots of `diameter` centred on the track, evenly spread from its start to its end; none below 2.
    static QList<QRectF> stepRects(const StepSliderTrack& track, qint64 count, double diameter);
    // A title's rectangle: centred over its dot, its bottom `titleOffset` above the dot's bottom.
    static QRectF titleRect(const QRectF& dot, const QSizeF& titleSize, double titleOffset);
    // A rectangle grown by `rate` about its centre.
    static QRectF enlarged(const QRectF& rect, double rate);
    // The dot whose touch area (grown by `rate`) holds the point (left and bottom sides in): the last one, as
    // a press picks it, or the first one, as a release picks it; none when no area holds it.
    static std::optional<int> lastDotAt(const QList<QRectF>& dots, const QPointF& point, double rate);
    static std::optional<int> firstDotAt(const QList<QRectF>& dots, const QPointF& point, double rate);
    // The dot whose centre is nearest along x; a tie keeps the earlier dot; -1 without dots.
    static int nearestDot(const QList<QRectF>& dots, double x);
    // The x of a value on the track (exactly the ends at the range's ends).
    static double changeX(double value, double minimum, double maximum, const StepSliderTrack& track);
    // The value of an x on the track, not held to the range.
    static double valueForX(double x, double minimum, double maximum, const StepSliderTrack& track);
    // The thumb's left edge for a drag to `x`: its centre under x, held between the track's ends.
    static double thumbOriginForDrag(double x, double thumbWidth, const StepSliderTrack& track);
};
