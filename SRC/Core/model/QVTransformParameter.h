#pragma once

#include <memory>

#include <QPointF>
#include <QVariantMap>

#include "model/detail/QVFinite.h"
#include "model/detail/QVGuarded.h"

// A clip's placement: scale, anchor, rotation and opacity. Owned by its clip (created on first read); written
// on the main thread, read by the render and the key-frame evaluation (guarded fields). Values that are not
// finite are refused (the previous ones stay).
class QVTransformParameter {
public:
    QVTransformParameter() = default; // scale (1, 1), anchor (0, 0), rotation 0, opacity 1, supported
    static std::shared_ptr<QVTransformParameter> create() { return std::make_shared<QVTransformParameter>(); }
    // Starts from the defaults; a present dictionary sets every field, a missing key giving (0, 0), 0 or NO.
    static std::shared_ptr<QVTransformParameter> initWithParameterDictionary(const QVariant& dictionary);
    // Points as the platform's point text "{x, y}"; the flag under "isSupportTransform".
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVTransformParameter> copy() const;

    QPointF scalePoint() const { return scalePoint_.get(); }
    void setScalePoint(const QPointF& v) { qvfinite::setIfFinite(scalePoint_, v); }
    QPointF anchorPoint() const { return anchorPoint_.get(); }
    void setAnchorPoint(const QPointF& v) { qvfinite::setIfFinite(anchorPoint_, v); }
    float rotate() const { return rotate_.get(); }
    void setRotate(float v) { qvfinite::setIfFinite(rotate_, v); }
    float opacity() const { return opacity_.get(); }
    void setOpacity(float v) { qvfinite::setIfFinite(opacity_, v); }
    bool isSupportTransform() const { return supportTransform_.get(); }
    void setSupportTransform(bool v) { supportTransform_.set(v); }

private:
    QVGuarded<QPointF> scalePoint_{QPointF(1, 1)};
    QVGuarded<QPointF> anchorPoint_{QPointF(0, 0)};
    QVGuarded<float> rotate_;
    QVGuarded<float> opacity_{1.0f};
    QVGuarded<bool> supportTransform_{true};
};
