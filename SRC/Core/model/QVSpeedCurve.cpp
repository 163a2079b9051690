/*
 * Converts between play time and media time by walking the speed points, each stretch running at
 * the constant speed of the point that opens it. Point times count from the trim location, so one
 * direction adds the trim last and the other subtracts it first. The points must be non-null and
 * in rising time order.
 */
#include "model/QVSpeedCurve.h"

#include <algorithm>

namespace {
double speedOf(const QVKeyFramesPoint& p) { return std::max(p.value(), QVSpeedCurve::kMinimumSpeed); }
} // namespace

double QVSpeedCurve::videoTimeForPlayTime(const QVKeyFramesPointList& points, double trimLocation, double playTime)
{
    if (points.isEmpty()) return trimLocation + playTime;
    double sum = std::min(points.first()->time(), playTime); // before the first point the clip runs at speed 1
    double rest = playTime - sum;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (rest < 0.0001) break;
        const double v = speedOf(*points[i]);
        double gained = v * rest;
        double used = rest;
        if (i + 1 < points.size()) {
            // A stretch yields no more media than it holds; only the last is open-ended. With
            // speed 2 from 0 and speed 1 from 4, play time 3 takes 4 media seconds in 2, then 1
            // more, giving 5.
            gained = std::min(gained, std::max(0.0, points[i + 1]->time() - points[i]->time()));
            used = gained / v;
        }
        sum += gained;
        rest -= used;
    }
    return trimLocation + sum;
}

double QVSpeedCurve::playTimeForVideoTime(const QVKeyFramesPointList& points, double trimLocation, double videoTime)
{
    const double y = videoTime - static_cast<double>(static_cast<float>(trimLocation));
    if (points.isEmpty()) return y;
    double sum = std::min(points.first()->time(), y);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double t = points[i]->time();
        if (y < t) break;
        const double end = i + 1 < points.size() ? std::min(y, points[i + 1]->time()) : y;
        sum += std::max(0.0, end - t) / speedOf(*points[i]);
    }
    return sum;
}

QVKeyFramesPointList QVSpeedCurve::normalized(const QVKeyFramesPointList& points, double speed)
{
    if (points.size() >= 2) return points;
    auto point = QVKeyFramesPoint::create();
    point->setTime(0);
    point->setValue(speed);
    return {point};
}
