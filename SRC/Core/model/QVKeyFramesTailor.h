#pragma once

#include <memory>

#include <QRectF>
#include <QVariantMap>

#include "model/detail/QVFinite.h"
#include "model/detail/QVGuarded.h"

// The crop snapshot of an editor key-frame point (zero on creation); stored as the engine's rectangle text. A
// rectangle that is not finite is refused (the previous one stays).
class QVKeyFramesTailor {
public:
    static std::shared_ptr<QVKeyFramesTailor> create() { return std::make_shared<QVKeyFramesTailor>(); }
    static std::shared_ptr<QVKeyFramesTailor> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVKeyFramesTailor> copy() const;

    QRectF tailor() const { return tailor_.get(); }
    void setTailor(const QRectF& v) { qvfinite::setIfFinite(tailor_, v); }

private:
    QVGuarded<QRectF> tailor_;
};
