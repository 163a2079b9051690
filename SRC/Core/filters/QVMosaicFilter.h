#pragma once

#include "filters/QVEffectFilterKind.h"

// The mosaic effect clip (filter type 28, set by init): cell strength, opacity, the covered rectangle in
// picture units, a rotation in degrees and the mosaic style (the mosaic numbers of QVEffectManager), pushed
// into its QVMetalImageMosaicFilter on every request. The rotation is neither stored nor copied. Threads as
// QVEffectFilterKind.
class QVMosaicFilter : public QVEffectFilterKind {
public:
    static std::shared_ptr<QVMosaicFilter> create() { return QVSource::create<QVMosaicFilter>(); }

    std::shared_ptr<QVMetalImageOutput> mosaicFilter() const { return kindNode(); }
    float strength() const { return strength_.get(); }
    void setStrength(float v) { strength_.set(v); }
    float alpha() const { return alpha_.get(); }
    void setAlpha(float v) { alpha_.set(v); }
    float startX() const { return startX_.get(); }
    void setStartX(float v) { startX_.set(v); }
    float startY() const { return startY_.get(); }
    void setStartY(float v) { startY_.set(v); }
    float width() const { return width_.get(); }
    void setWidth(float v) { width_.set(v); }
    float height() const { return height_.get(); }
    void setHeight(float v) { height_.set(v); }
    qint32 mosaicType() const { return mosaicType_.get(); }
    void setMosaicType(qint32 v) { mosaicType_.set(v); }
    float rotation() const { return rotation_.get(); }
    void setRotation(float v) { rotation_.set(v); }

    // "rotation" (0..360), "alpha", "strength" (0..100), "startX", "startY", "width", "height" (0..1).
    QVariantList customParameters() const override;
    // Adds "strength", "alpha", "startX", "startY", "width", "height", "mosaicType", the clip's "baseFrame"
    // ("{x,y,w,h}") and the placement's "scalePoint" (point text).
    QVariantMap filterParameter() const override;
    QVFilterNodeValues nodeValues() const override;
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageMosaicFilter"); }

protected:
    void setup() override;
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    void copyFieldsTo(QVSource& copy) const override;
    void readFilterParameter(const QVariantMap& d) override;

private:
    QVGuarded<float> strength_{32.0f};
    QVGuarded<float> alpha_{100.0f};
    QVGuarded<float> startX_{0.1f};
    QVGuarded<float> startY_{0.1f};
    QVGuarded<float> width_{0.1f};
    QVGuarded<float> height_{0.1f};
    QVGuarded<qint32> mosaicType_{2};
    QVGuarded<float> rotation_;
};
