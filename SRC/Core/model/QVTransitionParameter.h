#pragma once

#include <memory>

#include <QVariantMap>

#include "model/QVTransition.h"
#include "model/detail/QVGuarded.h"

// A clip's head and tail transitions. Owned by its clip (created on first read); written on the main thread,
// read by the render (guarded fields).
class QVTransitionParameter {
public:
    QVTransitionParameter() = default; // transitions supported, none set
    static std::shared_ptr<QVTransitionParameter> create() { return std::make_shared<QVTransitionParameter>(); }
    // From a dictionary: "supportTransition" (NO when missing) and always both transitions (a missing one
    // reads with every field zero). From no dictionary: NO and no transitions.
    static std::shared_ptr<QVTransitionParameter> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    // Copies both transitions (a missing one stays missing).
    std::shared_ptr<QVTransitionParameter> copy() const;

    bool isSupportTransition() const { return supportTransition_.get(); }
    void setSupportTransition(bool v) { supportTransition_.set(v); }
    std::shared_ptr<QVTransition> headTransition() const { return headTransition_.get(); }
    void setHeadTransition(std::shared_ptr<QVTransition> v) { headTransition_.set(std::move(v)); }
    std::shared_ptr<QVTransition> tailTransition() const { return tailTransition_.get(); }
    void setTailTransition(std::shared_ptr<QVTransition> v) { tailTransition_.set(std::move(v)); }

private:
    QVGuarded<bool> supportTransition_{true};
    QVGuarded<std::shared_ptr<QVTransition>> headTransition_;
    QVGuarded<std::shared_ptr<QVTransition>> tailTransition_;
};
