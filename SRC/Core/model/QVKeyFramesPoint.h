#pragma once

#include <memory>

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

#include "model/QVKeyFramesAudio.h"
#include "model/QVKeyFramesTailor.h"
#include "model/QVKeyFramesTransform.h"
#include "model/detail/QVGuarded.h"

class QVSource;

// Property kinds of key frames (the `type` argument of the key-frame operations) and the group kinds of the
// editor's key-frame instants.
namespace QVKeyFrameType {
inline constexpr qint32 kAnchor = 1;
inline constexpr qint32 kPosition = 2;
inline constexpr qint32 kScale = 3;
inline constexpr qint32 kRotate = 4;
inline constexpr qint32 kOpacity = 5;
inline constexpr qint32 kAudioLevel = 6;
inline constexpr qint32 kTailor = 9;
inline constexpr qint32 kGroupTransform = 10; // bit 1 of keyFramesPointType
inline constexpr qint32 kGroupTailor = 11;    // bit 2
inline constexpr qint32 kGroupAudio = 12;     // bit 4
inline constexpr qint32 kGroupAll = 13;
} // namespace QVKeyFrameType

// One key frame: a time in seconds from the clip's start and a value (a number, a point or a rectangle,
// according to its list), or for the editor's group points a bit set of kinds with the snapshots. Shared by
// the lists that hold it; written on the main thread, evaluated from the render and audio threads.
class QVKeyFramesPoint {
public:
    static constexpr qint64 kTransformBit = 1;
    static constexpr qint64 kTailorBit = 2;
    static constexpr qint64 kAudioBit = 4;

    // init: with its three (zero) parts.
    static std::shared_ptr<QVKeyFramesPoint> create();
    // Numbers at single precision; the parts from their sub-dictionaries (a missing one gives a zero part);
    // no dictionary gives a point without parts.
    static std::shared_ptr<QVKeyFramesPoint> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    // The same values, sharing the very same three parts; `source` is not carried.
    std::shared_ptr<QVKeyFramesPoint> copy() const;

    double time() const { return time_.get(); }
    void setTime(double v) { time_.set(v); }
    double value() const { return value_.get(); }
    void setValue(double v) { value_.set(v); }
    QPointF valuePoint() const { return valuePoint_.get(); }
    void setValuePoint(const QPointF& v) { valuePoint_.set(v); }
    QRectF valueRect() const { return valueRect_.get(); }
    void setValueRect(const QRectF& v) { valueRect_.set(v); }
    qint64 keyFramesPointType() const { return keyFramesPointType_.get(); }
    void setKeyFramesPointType(qint64 v) { keyFramesPointType_.set(v); }
    std::shared_ptr<QVKeyFramesTransform> transform() const { return transform_.get(); }
    void setTransform(std::shared_ptr<QVKeyFramesTransform> v) { transform_.set(std::move(v)); }
    std::shared_ptr<QVKeyFramesTailor> tailor() const { return tailor_.get(); }
    void setTailor(std::shared_ptr<QVKeyFramesTailor> v) { tailor_.set(std::move(v)); }
    std::shared_ptr<QVKeyFramesAudio> audio() const { return audio_.get(); }
    void setAudio(std::shared_ptr<QVKeyFramesAudio> v) { audio_.set(std::move(v)); }
    std::shared_ptr<QVSource> source() const { return source_.get().lock(); }
    void setSource(const std::shared_ptr<QVSource>& v) { source_.set(v); }

private:
    QVGuarded<double> time_;
    QVGuarded<double> value_;
    QVGuarded<QPointF> valuePoint_;
    QVGuarded<QRectF> valueRect_;
    QVGuarded<qint64> keyFramesPointType_;
    QVGuarded<std::shared_ptr<QVKeyFramesTransform>> transform_;
    QVGuarded<std::shared_ptr<QVKeyFramesTailor>> tailor_;
    QVGuarded<std::shared_ptr<QVKeyFramesAudio>> audio_;
    QVGuarded<std::weak_ptr<QVSource>> source_;
};

using QVKeyFramesPointList = QList<std::shared_ptr<QVKeyFramesPoint>>;
