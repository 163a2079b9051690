#pragma once

#include <memory>

#include <QPointF>
#include <QVariantMap>

#include "model/detail/QVFinite.h"
#include "model/detail/QVGuarded.h"

// The transform snapshot of an editor key-frame point: anchor, position, scale, rotation and opacity (zero on
// creation); a value that is not finite is refused (the previous one stays). Shared by a point and its copies;
// main thread writes, any thread reads.
class QVKeyFramesTransform {
public:
    static std::shared_ptr<QVKeyFramesTransform> create() { return std::make_shared<QVKeyFramesTransform>(); }
    static std::shared_ptr<QVKeyFramesTransform> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVKeyFramesTransform> copy() const;

    QPointF anchor() const { return anchor_.get(); }
    void setAnchor(const QPointF& v) { qvfinite::setIfFinite(anchor_, v); }
    QPointF position() const { return position_.get(); }
    void setPosition(const QPointF& v) { qvfinite::setIfFinite(position_, v); }
    QPointF scale() const { return scale_.get(); }
    void setScale(const QPointF& v) { qvfinite::setIfFinite(scale_, v); }
    double rotate() const { return rotate_.get(); }
    void setRotate(double v) { qvfinite::setIfFinite(rotate_, v); }
    double opacity() const { return opacity_.get(); }
    void setOpacity(double v) { qvfinite::setIfFinite(opacity_, v); }

private:
    QVGuarded<QPointF> anchor_;
    QVGuarded<QPointF> position_;
    QVGuarded<QPointF> scale_;
    QVGuarded<double> rotate_;
    QVGuarded<double> opacity_;
};
