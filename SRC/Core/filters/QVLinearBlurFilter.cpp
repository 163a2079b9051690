/*
 * Carries the blur settings between the clip and its other forms: adjustable parameters, a stored
 * map, node values and a copied clip. The map that filterParameter writes is read back by
 * readFilterParameter under the same keys, so the two must change together.
 */
#include "filters/QVLinearBlurFilter.h"

#include "filters/detail/EffectClipKeys.h"
#include "model/QVDictionaryValues.h"
#include "model/QVGeometryText.h"

QVariantList QVLinearBlurFilter::customParameters() const
{
    return {parameterDescription("CenterX", 0, 1, center().x()), parameterDescription("CenterY", 0, 1, center().y()),
            parameterDescription("Width", 0, 2, width()), parameterDescription("Angle", 0, 360, angle()),
            parameterDescription("Strength", 0, 100, strength())};
}

QVariantMap QVLinearBlurFilter::filterParameter() const
{
    using namespace effect_keys;
    QVariantMap d = QVFilterSource::filterParameter();
    d.insert(kCenter, QVGeometryText::stringFromPoint(center()));
    d.insert(kAngle, qvdict::floatNumber(angle()));
    d.insert(kWidth, qvdict::floatNumber(width()));
    d.insert(kStrength, qvdict::integer(strength()));
    return d;
}

// Every setter runs even when a key is absent, so the starting centre and strength are replaced by
// whatever the helpers return.
void QVLinearBlurFilter::readFilterParameter(const QVariantMap& d)
{
    using namespace effect_keys;
    setCenter(QVGeometryText::pointFromString(qvdict::stringValue(d, kCenter)));
    setAngle(float(qvdict::floatValue(d, kAngle)));
    setWidth(float(qvdict::floatValue(d, kWidth)));
    setStrength(qvdict::intValue(d, kStrength));
}

QVFilterNodeValues QVLinearBlurFilter::nodeValues() const
{
    using namespace effect_keys;
    return {{kCenter, center()}, {kAngle, angle()}, {kStrength, strength()}, {kWidth, width()}};
}

void QVLinearBlurFilter::copyFieldsTo(QVSource& copy) const
{
    QVEffectFilterKind::copyFieldsTo(copy);
    // The cast relies on makeInstance having created the copy as this class.
    auto& c = static_cast<QVLinearBlurFilter&>(copy);
    c.setCenter(center());
    c.setAngle(angle());
    c.setWidth(width());
    c.setStrength(strength());
}
