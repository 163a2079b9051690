#pragma once

#include "model/QVKeyFramesPoint.h"

// The play-time <-> media-time maps of a clip with speed points (each point: a media time from the trim
// location and the speed that holds from it on). Shared by video and audio clips; pure functions.
namespace QVSpeedCurve {
// Speeds below this count as this (a zero or negative speed never divides).
inline constexpr double kMinimumSpeed = 0.01;

// The media time (seconds in the file) for a play time inside the clip.
double videoTimeForPlayTime(const QVKeyFramesPointList& points, double trimLocation, double playTime);
// The play time for a media time.
double playTimeForVideoTime(const QVKeyFramesPointList& points, double trimLocation, double videoTime);
// One point {time 0, value speed} unless the list already is a curve (two or more points).
QVKeyFramesPointList normalized(const QVKeyFramesPointList& points, double speed);
} // namespace QVSpeedCurve
