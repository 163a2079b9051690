#pragma once

#include "filters/QVEffectFilterKind.h"

// The lightness effect clip (filter type 39): a brightness factor, applied to its QVMetalImageAdjustFilter
// from a reset matrix on every request, so requests never compound. Not stored in documents. Threads as
// QVEffectFilterKind.
class QVLightNessFilter : public QVEffectFilterKind {
public:
    static std::shared_ptr<QVLightNessFilter> create() { return QVSource::create<QVLightNessFilter>(); }

    std::shared_ptr<QVMetalImageOutput> adjustFilter() const { return kindNode(); }
    float lightness() const { return lightness_.get(); }
    void setLightness(float v) { lightness_.set(v); }

    // "lightness" (-1..1).
    QVariantList customParameters() const override
    {
        return {parameterDescription("lightness", -1, 1, lightness())};
    }
    QVFilterNodeValues nodeValues() const override;
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageAdjustFilter"); }

protected:
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    void copyFieldsTo(QVSource& copy) const override
    {
        QVEffectFilterKind::copyFieldsTo(copy);
        static_cast<QVLightNessFilter&>(copy).setLightness(lightness());
    }

private:
    QVGuarded<float> lightness_{1.0f};
};
