#pragma once

#include <QColor>

#include "model/QVFilterSource.h"

// The keying filter of a clip's picture settings; its settings are neither stored nor copied.
class QVRemoveBackgroundFilter : public QVFilterSource {
public:
    static std::shared_ptr<QVRemoveBackgroundFilter> create() { return QVSource::create<QVRemoveBackgroundFilter>(); }

    QColor color() const { return color_.get(); }
    void setColor(const QColor& v) { color_.set(v); }
    float offset() const { return offset_.get(); }
    void setOffset(float v) { offset_.set(v); }
    float tolerance() const { return tolerance_.get(); }
    void setTolerance(float v) { tolerance_.set(v); }
    float edgeThickNess() const { return edgeThickNess_.get(); }
    void setEdgeThickNess(float v) { edgeThickNess_.set(v); }
    float edgeFeather() const { return edgeFeather_.get(); }
    void setEdgeFeather(float v) { edgeFeather_.set(v); }
    bool alphaChannel() const { return alphaChannel_.get(); }
    void setAlphaChannel(bool v) { alphaChannel_.set(v); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }

private:
    QVGuarded<QColor> color_;
    QVGuarded<float> offset_;
    QVGuarded<float> tolerance_;
    QVGuarded<float> edgeThickNess_;
    QVGuarded<float> edgeFeather_;
    QVGuarded<bool> alphaChannel_;
};
