#pragma once

#include <memory>

#include <QPointF>
#include <QRectF>
#include <QVariant>
#include <QVariantMap>

#include "model/QVKeyFramesPoint.h"

class QVSource;
struct QVClipSnapshot;

// Evaluates a clip's animated properties at a time (seconds from the clip's start) — linear between key frames,
// held before the first and after the last, the clip's static setting when a property has no key frames — and
// records key frames. Class operations only. Evaluation may run on any thread (it reads guarded copies);
// recording runs on the main thread.
class KeyValuesModel {
public:
    // Rotation (4; 0 while the project is in crop state), opacity (5) or sound level (6, with the head and tail
    // fades of video and audio clips); 0 for any other kind or no clip.
    static double fetchKeyValue(const QVSource* source, qint32 type, double currentTime);
    // Anchor (1), position (2) or scale (3); the zero point otherwise.
    static QPointF fetchKeyValuePoint(QVSource* source, qint32 type, double currentTime);
    // Crop (9); the zero rectangle otherwise.
    static QRectF fetchKeyValueRect(const QVSource* source, qint32 type, double currentTime);
    // A new point whose parts hold every property at the time.
    static std::shared_ptr<QVKeyFramesPoint> fetchKeyFramesWithSource(QVSource* source, double currentTime);
    // "anchorPoint", "position", "scale" (points), "rotation", "opacity", "volume" (numbers) at the time.
    static QVariantMap fetchKeySource(QVSource* source, double currentTime);
    // The clip's frame before rotation: positioned, optionally less the anchor, and scaled.
    static QRectF fetchBeforeRotatePointWithSource(QVSource* source, double currentTime, bool isContainAnchor);

    // The same evaluations over a clip snapshot's records, for the render side (any thread; the editor's crop
    // state, which turns rotation off while the user crops, is not part of a snapshot).
    static double fetchKeyValue(const QVClipSnapshot& clip, qint32 type, double currentTime);
    static QPointF fetchKeyValuePoint(const QVClipSnapshot& clip, qint32 type, double currentTime);
    static QRectF fetchKeyValueRect(const QVClipSnapshot& clip, qint32 type, double currentTime);

    // Records one property: with the forced flag, or when its list already holds points, a key frame (replacing
    // the one standing at the time); otherwise the value goes into the static setting. `value` is a point for
    // kinds 1 to 3, a rectangle for 9 and a number otherwise. Returns the point built for the call.
    static std::shared_ptr<QVKeyFramesPoint> setKeyFrameParameterWithValue(const QVariant& value, QVSource* source,
                                                                           qint32 type, double time,
                                                                           bool isForcedAdd);
    // Records the properties of a group kind (10 transform, 11 crop, 12 sound level) from the snapshots of
    // `point`, then files `point` (or its parts) in the group list at the time.
    static void setKeyFrameParameterTime(double time, QVSource* source, qint32 type,
                                         const std::shared_ptr<QVKeyFramesPoint>& point, bool isForcedAdd);

    // The value of a list at a time (see the class comment); the zero value for an empty list.
    static double valueAt(const QVKeyFramesPointList& list, double time);
    static QPointF pointAt(const QVKeyFramesPointList& list, double time);
    static QRectF rectAt(const QVKeyFramesPointList& list, double time);
    // The head and tail fade factor of a video or audio clip's sound at a time.
    static double fadeFactor(const QVSource& source, double time);
};
