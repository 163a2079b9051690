#pragma once

#include <QPointF>

#include "filters/QVEffectFilterKind.h"

// The linear blur effect clip (filter type 24): a centre in picture units, a width, an angle in degrees and a
// strength, pushed into its QVMetalImageLinearBlurFilter on every request. Threads as QVEffectFilterKind.
class QVLinearBlurFilter : public QVEffectFilterKind {
public:
    static std::shared_ptr<QVLinearBlurFilter> create() { return QVSource::create<QVLinearBlurFilter>(); }

    std::shared_ptr<QVMetalImageOutput> blurFilter() const { return kindNode(); }
    QPointF center() const { return center_.get(); }
    void setCenter(const QPointF& v) { center_.set(v); }
    float width() const { return width_.get(); }
    void setWidth(float v) { width_.set(v); }
    float angle() const { return angle_.get(); }
    void setAngle(float v) { angle_.set(v); }
    qint32 strength() const { return strength_.get(); }
    void setStrength(qint32 v) { strength_.set(v); }

    // "CenterX", "CenterY" (0..1), "Width" (0..2), "Angle" (0..360), "Strength" (0..100).
    QVariantList customParameters() const override;
    // Adds "center" (point text), "angle", "width" and "strength".
    QVariantMap filterParameter() const override;
    QVFilterNodeValues nodeValues() const override;
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageLinearBlurFilter"); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    void copyFieldsTo(QVSource& copy) const override;
    void readFilterParameter(const QVariantMap& d) override;

private:
    QVGuarded<QPointF> center_{QPointF(0.5, 0.5)};
    QVGuarded<float> width_;
    QVGuarded<float> angle_;
    QVGuarded<qint32> strength_{60};
};
