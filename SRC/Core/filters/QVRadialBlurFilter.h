#pragma once

#include <QPointF>

#include "filters/QVEffectFilterKind.h"

// The radial blur effect clip (filter type 23): a centre in picture units, a radius and a strength, pushed into
// its QVMetalImageRadialBlurFilter on every request. Threads as QVEffectFilterKind.
class QVRadialBlurFilter : public QVEffectFilterKind {
public:
    static std::shared_ptr<QVRadialBlurFilter> create() { return QVSource::create<QVRadialBlurFilter>(); }

    std::shared_ptr<QVMetalImageOutput> blurFilter() const { return kindNode(); }
    QPointF center() const { return center_.get(); }
    void setCenter(const QPointF& v) { center_.set(v); }
    float radius() const { return radius_.get(); }
    void setRadius(float v) { radius_.set(v); }
    qint32 strength() const { return strength_.get(); }
    void setStrength(qint32 v) { strength_.set(v); }

    // "CenterX", "CenterY" (0..1), "Radius" (0..2), "Strength" (0..100).
    QVariantList customParameters() const override;
    // Adds "center" (point text), "radius" and "strength".
    QVariantMap filterParameter() const override;
    QVFilterNodeValues nodeValues() const override;
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageRadialBlurFilter"); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    void copyFieldsTo(QVSource& copy) const override;
    void readFilterParameter(const QVariantMap& d) override;

private:
    QVGuarded<QPointF> center_{QPointF(0.5, 0.5)};
    QVGuarded<float> radius_;
    QVGuarded<qint32> strength_{60};
};
