/*
 * Lays out a stepped slider and translates between pointer positions, dots and values, with no
 * stored state. The span from track() is what the dot, value and thumb calculations work on, so
 * they agree with one another only when given the same one. The rectangles from stepRects then
 * feed the titles, the hit tests and the nearest-dot search, whose results are indexes into that
 * list.
 */
#include "controls/rules/StepSliderRules.h"

#include <algorithm>
#include <cmath>

#include "controls/rules/OverlayDragRules.h"

StepSliderTrack StepSliderRules::track(const QSizeF& bounds, double margin, double sliderOffset)
{
    return {margin, bounds.width() - margin, bounds.height() / 2 + sliderOffset};
}

QList<QRectF> StepSliderRules::stepRects(const StepSliderTrack& track, qint64 count, double diameter)
{
    QList<QRectF> dots;
    // The spacing below divides by count - 1, which would be zero for a single dot.
    if (count < 2) return dots;
    const double length = track.endPoint - track.startPoint;
    for (qint64 i = 0; i < count; ++i) {
        // A track from 10 to 110 with 5 dots puts the centres at 10, 35, 60, 85 and 110.
        const double cx = track.startPoint + length / double(count - 1) * double(i);
        dots.append(QRectF(cx - diameter / 2, track.y - diameter / 2, diameter, diameter));
    }
    return dots;
}

QRectF StepSliderRules::titleRect(const QRectF& dot, const QSizeF& titleSize, double titleOffset)
{
    return {dot.center().x() - titleSize.width() / 2, dot.y() + titleOffset, titleSize.width(), titleSize.height()};
}

QRectF StepSliderRules::enlarged(const QRectF& rect, double rate)
{
    const QSizeF size(rect.width() * rate, rect.height() * rate);
    return {rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(), size.height()};
}

std::optional<int> StepSliderRules::lastDotAt(const QList<QRectF>& dots, const QPointF& point, double rate)
{
    std::optional<int> found;
    // There is no early return because the grown areas of neighbouring dots can overlap, and the
    // later index has to win.
    for (int i = 0; i < dots.size(); ++i)
        if (OverlayDragRules::pointInRect(point, enlarged(dots.at(i), rate))) found = i;
    return found;
}

std::optional<int> StepSliderRules::firstDotAt(const QList<QRectF>& dots, const QPointF& point, double rate)
{
    for (int i = 0; i < dots.size(); ++i)
        if (OverlayDragRules::pointInRect(point, enlarged(dots.at(i), rate))) return i;
    return std::nullopt;
}

int StepSliderRules::nearestDot(const QList<QRectF>& dots, double x)
{
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < dots.size(); ++i) {
        const double distance = std::fabs(dots.at(i).center().x() - x);
        if (best < 0 || distance < bestDistance) best = i, bestDistance = distance;
    }
    return best;
}

double StepSliderRules::changeX(double value, double minimum, double maximum, const StepSliderTrack& track)
{
    // Testing the ends first also keeps an empty range from dividing 0 by 0: with value, minimum
    // and maximum all 3, the result is startPoint.
    if (value == minimum) return track.startPoint;
    if (value == maximum) return track.endPoint;
    return track.startPoint + (value - minimum) / (maximum - minimum) * (track.endPoint - track.startPoint);
}

double StepSliderRules::valueForX(double x, double minimum, double maximum, const StepSliderTrack& track)
{
    // A track of no length (a slider just 2 x margin wide) has only its start.
    if (track.endPoint == track.startPoint) return minimum;
    // On a track from 10 to 110 with a range of 0 to 4, x = 60 gives 2 and x = 135 gives 5.
    return minimum + (x - track.startPoint) / (track.endPoint - track.startPoint) * (maximum - minimum);
}

double StepSliderRules::thumbOriginForDrag(double x, double thumbWidth, const StepSliderTrack& track)
{
    const double centre = std::max(track.startPoint, std::min(x, track.endPoint));
    return centre - thumbWidth / 2;
}
