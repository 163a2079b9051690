#pragma once

#include <memory>

#include <QVariantMap>

#include "model/detail/QVGuarded.h"

// One transition of a clip: its type number (0 none; the numbers of the transition name table), length and
// place: 0 the clip's own, 1 the earlier clip's tail half of a shared transition, 2 the later clip's head half.
// Owned by its clip's transition record; written on the main thread, read by the render (guarded fields).
class QVTransition {
public:
    static std::shared_ptr<QVTransition> create() { return std::make_shared<QVTransition>(); }
    // No dictionary gives a transition with every field zero; the duration reads back at single precision.
    static std::shared_ptr<QVTransition> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVTransition> copy() const;

    qint32 transitionType() const { return transitionType_.get(); }
    void setTransitionType(qint32 v) { transitionType_.set(v); }
    double duration() const { return duration_.get(); }
    void setDuration(double v) { duration_.set(v); }
    qint64 sourceLocationType() const { return sourceLocationType_.get(); }
    void setSourceLocationType(qint64 v) { sourceLocationType_.set(v); }
    bool isHidden() const { return hidden_.get(); }
    void setHidden(bool v) { hidden_.set(v); }

private:
    QVGuarded<qint32> transitionType_;
    QVGuarded<double> duration_;
    QVGuarded<qint64> sourceLocationType_;
    QVGuarded<bool> hidden_;
};
