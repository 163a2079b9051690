#pragma once

#include <memory>

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVariantMap>

#include "model/detail/QVGuarded.h"

class QVAnimationFilter;

// A clip's animation: an entrance and an exit, a repeating cycle, or a special text animation, each with its
// length, and the evaluation at a clip time (seconds from the clip's start) into the show type, the aspect
// (progress), the filter settings and the picture transform. Owned by its clip; changed on the main thread,
// evaluated on the render side's queue (fields are guarded; the record must not change while a frame is built).
class QVAnimation {
public:
    enum Kind : qint64 { kKindNone = 0, kKindInOut = 1, kKindCycle = 2, kKindSpecialText = 3 };
    enum SpecialText : qint64 { kSpecialTextNone = 14, kTypewriter = 15, kMove = 17, kCyclicRotation = 19 };

    // The bare record: every field 0 or NO (what a dictionary reader starts from).
    QVAnimation() = default;
    // init: durations of 1 second, every type 0.
    static std::shared_ptr<QVAnimation> create();
    // Reads from a bare record, so absent keys are 0 / NO; anything but a dictionary gives the bare record.
    static std::shared_ptr<QVAnimation> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVAnimation> copy() const;

    // 0 when every type is 0 and the special text type is 14; otherwise the stored kind.
    qint64 animationType() const;
    void setAnimationType(qint64 v) { animationType_.set(v); }
    qint64 inAnimationTypeBaseType() const { return inType_.get(); }
    void setInAnimationTypeBaseType(qint64 v) { inType_.set(v); }
    qint64 outAnimationTypeBaseType() const { return outType_.get(); }
    void setOutAnimationTypeBaseType(qint64 v) { outType_.set(v); }
    qint64 animationTypeCycleType() const { return cycleType_.get(); }
    void setAnimationTypeCycleType(qint64 v) { cycleType_.set(v); }
    qint64 specialTextType() const { return specialTextType_.get(); }
    void setSpecialTextType(qint64 v) { specialTextType_.set(v); }
    bool isHiddenInAnimation() const { return hiddenIn_.get(); }
    void setHiddenInAnimation(bool v) { hiddenIn_.set(v); }
    bool isHiddenOutAnimation() const { return hiddenOut_.get(); }
    void setHiddenOutAnimation(bool v) { hiddenOut_.set(v); }
    bool isHiddenCycleType() const { return hiddenCycle_.get(); }
    void setHiddenCycleAnimation(bool v) { hiddenCycle_.set(v); }
    bool isHiddenSpecialTextType() const { return hiddenSpecialText_.get(); }
    void setHiddenSpecialTextAnimation(bool v) { hiddenSpecialText_.set(v); }
    bool isEntrance() const { return isEntrance_.get(); }
    void setIsEntrance(bool v) { isEntrance_.set(v); }
    double inAnimationDuration() const { return inDuration_.get(); }
    void setInAnimationDuration(double v) { inDuration_.set(v); }
    double outAnimationDuration() const { return outDuration_.get(); }
    void setOutAnimationDuration(double v) { outDuration_.set(v); }
    double cycleAnimationDuration() const { return cycleDuration_.get(); }
    void setCycleAnimationDuration(double v) { cycleDuration_.set(v); }
    double intervalDuration() const { return intervalDuration_.get(); }
    void setIntervalDuration(double v) { intervalDuration_.set(v); }
    double specialTextDuration() const { return specialTextDuration_.get(); }
    void setSpecialTextDuration(double v) { specialTextDuration_.set(v); }

    // Evaluation at clip time x of a clip lasting `clipDuration`.
    // Show type 0 (none), 1-13 entrance/exit, 14-23 cycle, 24/26/28 special text.
    qint64 showTypeAtTime(double x, double clipDuration) const;
    // In/out: -1..0 during the entrance, 0..1 during the exit, 1 between; cycle 0..1 per cycle; text x / length.
    double aspectAtTime(double x, double clipDuration) const;
    // The filter for the time, `reuse` when it is exactly of the class needed; none for show type 0.
    std::shared_ptr<QVAnimationFilter> filterAtTime(double x, double clipDuration,
                                                    std::shared_ptr<QVAnimationFilter> reuse) const;
    // The transform of the clip's picture in its base frame's coordinates (origin at the frame's corner).
    QTransform transformAtTime(double x, double clipDuration, const QSizeF& frameSize) const;
    // The part of a text shown at x: a typewriter prefix for special text type 15, else the whole text.
    QString visibleText(const QString& text, double x) const;

    // The per-show-type pieces, usable on their own.
    static QString filterClassName(qint64 showType); // empty for types without a filter
    static std::shared_ptr<QVAnimationFilter> filterWithType(qint64 showType, double aspect,
                                                            std::shared_ptr<QVAnimationFilter> reuse);
    static QTransform transformWithType(qint64 showType, double aspect, const QSizeF& frameSize);
    static double lightCurve(double a);

private:
    QVGuarded<qint64> animationType_;
    QVGuarded<qint64> inType_;
    QVGuarded<qint64> outType_;
    QVGuarded<qint64> cycleType_;
    QVGuarded<qint64> specialTextType_;
    QVGuarded<bool> hiddenIn_;
    QVGuarded<bool> hiddenOut_;
    QVGuarded<bool> hiddenCycle_;
    QVGuarded<bool> hiddenSpecialText_;
    QVGuarded<bool> isEntrance_;
    QVGuarded<double> inDuration_;
    QVGuarded<double> outDuration_;
    QVGuarded<double> cycleDuration_;
    QVGuarded<double> intervalDuration_;
    QVGuarded<double> specialTextDuration_;
};
