#pragma once

#include <memory>

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "model/QVKeyFramesPoint.h"
#include "model/detail/QVGuarded.h"

// A clip's key frames: one value list per property (anchor, position, scale, rotation, opacity, sound level,
// crop), the speed curve (stored here, interpreted by video and audio clips) and the group list of the editor's
// key-frame instants. Times are seconds from the clip's start. Owned by its clip (created on first read);
// changed on the main thread, evaluated by the render and audio threads: every list is a guarded value that
// readers get as a copy.
class QVKeyFramesParameter {
public:
    static std::shared_ptr<QVKeyFramesParameter> create() { return std::make_shared<QVKeyFramesParameter>(); }
    // The points of each key in stored order (not sorted); a missing key leaves its list empty.
    static std::shared_ptr<QVKeyFramesParameter> initWithParameterDictionary(const QVariant& dictionary);
    // All nine keys, each a list of point dictionaries.
    QVariantMap dictionaryOfParameter() const;
    // Nine new lists of copied points.
    std::shared_ptr<QVKeyFramesParameter> copy() const;

    QVKeyFramesPointList keyframePoints() const { return keyframePoints_.get(); }
    void setKeyframePoints(const QVKeyFramesPointList& v) { keyframePoints_.set(v); }
    QVKeyFramesPointList anchorPointArray() const { return anchorPointArray_.get(); }
    void setAnchorPointArray(const QVKeyFramesPointList& v) { anchorPointArray_.set(v); }
    QVKeyFramesPointList positionArray() const { return positionArray_.get(); }
    void setPositionArray(const QVKeyFramesPointList& v) { positionArray_.set(v); }
    QVKeyFramesPointList scaleArray() const { return scaleArray_.get(); }
    void setScaleArray(const QVKeyFramesPointList& v) { scaleArray_.set(v); }
    QVKeyFramesPointList rotateArray() const { return rotateArray_.get(); }
    void setRotateArray(const QVKeyFramesPointList& v) { rotateArray_.set(v); }
    QVKeyFramesPointList opacityArray() const { return opacityArray_.get(); }
    void setOpacityArray(const QVKeyFramesPointList& v) { opacityArray_.set(v); }
    QVKeyFramesPointList audioLevelArray() const { return audioLevelArray_.get(); }
    void setAudioLevelArray(const QVKeyFramesPointList& v) { audioLevelArray_.set(v); }
    QVKeyFramesPointList tailorArray() const { return tailorArray_.get(); }
    void setTailorArray(const QVKeyFramesPointList& v) { tailorArray_.set(v); }
    QVKeyFramesPointList speedArray() const { return speedArray_.get(); }
    void setSpeedArray(const QVKeyFramesPointList& v) { speedArray_.set(v); }
    bool isShowKeyFrames() const { return isShowKeyFrames_.get(); }
    void setIsShowKeyFrames(bool v) { isShowKeyFrames_.set(v); }
    // The value list of a property kind (1 to 6, 9); an empty list and no change for any other kind.
    QVKeyFramesPointList valueList(qint32 type) const;
    void setValueList(qint32 type, const QVKeyFramesPointList& list);

    // The first point whose time text equals that of `time`.
    std::shared_ptr<QVKeyFramesPoint> currentParameterWithCurrentTime(double time,
                                                                      const QVKeyFramesPointList& list) const;
    // The latest point more than 0.001 s before `time` (times above -1.0 only), and the earliest more than
    // 0.001 s after it; of equal times the first.
    std::shared_ptr<QVKeyFramesPoint> previousParameterWithCurrentTime(double time,
                                                                       const QVKeyFramesPointList& list) const;
    std::shared_ptr<QVKeyFramesPoint> nextParameterWithCurrentTime(double time,
                                                                   const QVKeyFramesPointList& list) const;
    // The first group point whose group text (time with a frame number at `fps`) equals that of `time` and
    // that holds the kind (10 bit 1, 11 bit 2, 12 bit 4, 13 any); none for other kinds.
    std::shared_ptr<QVKeyFramesPoint> fetchKeyframePointWithTime(double time, qint64 fps, qint32 type) const;
    std::shared_ptr<QVKeyFramesPoint> fetchKeyframePointWithTime(double time, qint32 type) const
    {
        return fetchKeyframePointWithTime(time, 30, type);
    }
    std::shared_ptr<QVKeyFramesPoint> fetchKeyframePointWithTime(double time) const
    {
        return fetchKeyframePointWithTime(time, 30, QVKeyFrameType::kGroupAll);
    }
    // Removes the value-list points of the group point's kinds at its time (one per list) and clears their
    // bits; the point leaves the group list when no bit is left (always for kind 13). NO when it is not there.
    bool removeKeyframePoint(const std::shared_ptr<QVKeyFramesPoint>& point, qint32 type);
    bool removeKeyframePoint(const std::shared_ptr<QVKeyFramesPoint>& point)
    {
        return removeKeyframePoint(point, QVKeyFrameType::kGroupAll);
    }
    // Empty the group list and the seven value lists; the speed list stays.
    void clearKeyFrames();
    void removeAllKeyValue() { clearKeyFrames(); }
    // The distinct "%.1f" texts of the value lists' times, lists in property order, each text once.
    QStringList markTimesOfKeyFrame() const;
    // The head cut at `cutTime`: later points move back by it, earlier ones go (the speed list stays).
    void updateKeyframePointWithTime(double cutTime);

    // The group text: whole hours, minutes and seconds and the frame number at `fps`, through a printf format of
    // four long long integers.
    static QString timeIntervalToString(float seconds, const char* format, qint64 fps);
    static QVKeyFramesPointList deepCopyArray(const QVKeyFramesPointList& list);
    static QVariantList convertValueToString(const QVKeyFramesPointList& list);
    static QVKeyFramesPointList convertStringToValue(const QVariantList& list);

private:
    QVGuarded<QVKeyFramesPointList>* listOfType(qint32 type);
    const QVGuarded<QVKeyFramesPointList>* listOfType(qint32 type) const;

    QVGuarded<QVKeyFramesPointList> keyframePoints_;
    QVGuarded<QVKeyFramesPointList> anchorPointArray_;
    QVGuarded<QVKeyFramesPointList> positionArray_;
    QVGuarded<QVKeyFramesPointList> scaleArray_;
    QVGuarded<QVKeyFramesPointList> rotateArray_;
    QVGuarded<QVKeyFramesPointList> opacityArray_;
    QVGuarded<QVKeyFramesPointList> audioLevelArray_;
    QVGuarded<QVKeyFramesPointList> tailorArray_;
    QVGuarded<QVKeyFramesPointList> speedArray_;
    QVGuarded<bool> isShowKeyFrames_;
};
