/*
 * Carries the centre, radius and strength into descriptions, a stored dictionary, node values and
 * copies. The centre changes form on the way: two numbers for the descriptions, text in the
 * dictionary, a point for the node and for copies.
 */
#include "filters/QVRadialBlurFilter.h"

#include "filters/detail/EffectClipKeys.h"
#include "model/QVDictionaryValues.h"
#include "model/QVGeometryText.h"

QVariantList QVRadialBlurFilter::customParameters() const
{
    return {parameterDescription("CenterX", 0, 1, center().x()), parameterDescription("CenterY", 0, 1, center().y()),
            parameterDescription("Radius", 0, 2, radius()), parameterDescription("Strength", 0, 100, strength())};
}

QVariantMap QVRadialBlurFilter::filterParameter() const
{
    using namespace effect_keys;
    QVariantMap d = QVFilterSource::filterParameter();
    d.insert(kCenter, QVGeometryText::stringFromPoint(center()));
    d.insert(kRadius, qvdict::floatNumber(radius()));
    // Strength is a whole number here, so it is stored with integer and read back with intValue.
    d.insert(kStrength, qvdict::integer(strength()));
    return d;
}

void QVRadialBlurFilter::readFilterParameter(const QVariantMap& d)
{
    using namespace effect_keys;
    // All three fields are replaced without testing for their keys, so an absent entry does not
    // preserve the member's default.
    setCenter(QVGeometryText::pointFromString(qvdict::stringValue(d, kCenter)));
    setRadius(float(qvdict::floatValue(d, kRadius)));
    setStrength(qvdict::intValue(d, kStrength));
}

QVFilterNodeValues QVRadialBlurFilter::nodeValues() const
{
    using namespace effect_keys;
    return {{kCenter, center()}, {kRadius, radius()}, {kStrength, strength()}};
}

void QVRadialBlurFilter::copyFieldsTo(QVSource& copy) const
{
    QVEffectFilterKind::copyFieldsTo(copy);
    // Needs copy to be a QVRadialBlurFilter, which makeInstance provides.
    auto& c = static_cast<QVRadialBlurFilter&>(copy);
    c.setCenter(center());
    c.setRadius(radius());
    c.setStrength(strength());
}
