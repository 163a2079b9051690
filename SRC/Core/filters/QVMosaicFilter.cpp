/*
 * Moves one set of mosaic settings between four forms: descriptions with ranges, a stored
 * dictionary, values for the render node, and a copied clip. filterParameter and
 * readFilterParameter must agree on keys and text formats. The frame and scale point are stored
 * and copied but are not among the node values.
 */
#include "filters/QVMosaicFilter.h"

#include "filters/detail/EffectClipKeys.h"
#include "model/QVDictionaryValues.h"
#include "model/QVGeometryText.h"
#include "model/QVStringExtensions.h"
#include "model/QVTransformParameter.h"

namespace {
constexpr qint32 kMosaicFilterType = 28;
}

void QVMosaicFilter::setup()
{
    // The base setup runs first, so type 28 is what remains.
    QVEffectFilterKind::setup();
    setFilterType(kMosaicFilterType);
}

QVariantList QVMosaicFilter::customParameters() const
{
    return {parameterDescription("rotation", 0, 360, rotation()), parameterDescription("alpha", 0, 100, alpha()),
            parameterDescription("strength", 0, 100, strength()), parameterDescription("startX", 0, 1, startX()),
            parameterDescription("startY", 0, 1, startY()),       parameterDescription("width", 0, 1, width()),
            parameterDescription("height", 0, 1, height())};
}

QVariantMap QVMosaicFilter::filterParameter() const
{
    using namespace effect_keys;
    QVariantMap d = QVFilterSource::filterParameter();
    d.insert(kStrength, qvdict::floatNumber(strength()));
    d.insert(kAlpha, qvdict::floatNumber(alpha()));
    d.insert(kStartX, qvdict::floatNumber(startX()));
    d.insert(kStartY, qvdict::floatNumber(startY()));
    d.insert(kWidth, qvdict::floatNumber(width()));
    d.insert(kHeight, qvdict::floatNumber(height()));
    d.insert(kMosaicType, qvdict::unsignedNumber(mosaicType()));
    // The clip's frame getter fills in a fitted frame the first time; the stored value is the same either way.
    d.insert(kBaseFrame, QVStringExtensions::stringFromRect(const_cast<QVMosaicFilter*>(this)->baseFrame()));
    // Written as point text, so readFilterParameter has to parse it with pointFromString; the
    // frame above uses the separate rectangle text of QVStringExtensions.
    d.insert(kScalePoint, QVGeometryText::stringFromPoint(transformParameter()->scalePoint()));
    return d;
}

// Runs every setter whatever d holds: a missing key does not keep the current value but takes what
// the qvdict reader returns for it.
void QVMosaicFilter::readFilterParameter(const QVariantMap& d)
{
    using namespace effect_keys;
    setStrength(float(qvdict::floatValue(d, kStrength)));
    setAlpha(float(qvdict::floatValue(d, kAlpha)));
    setStartX(float(qvdict::floatValue(d, kStartX)));
    setStartY(float(qvdict::floatValue(d, kStartY)));
    setWidth(float(qvdict::floatValue(d, kWidth)));
    setHeight(float(qvdict::floatValue(d, kHeight)));
    setMosaicType(qvdict::intValue(d, kMosaicType));
    // The text is parsed into a rectangle and clamped before it reaches the clip.
    setBaseFrame(qvdict::clampRect(QVStringExtensions::rectValue(qvdict::stringValue(d, kBaseFrame))));
    transformParameter()->setScalePoint(QVGeometryText::pointFromString(qvdict::stringValue(d, kScalePoint)));
}

QVFilterNodeValues QVMosaicFilter::nodeValues() const
{
    using namespace effect_keys;
    return {{kStrength, strength()}, {kAlpha, alpha()},   {kStartX, startX()},         {kStartY, startY()},
            {kWidth, width()},       {kHeight, height()}, {kRotation, rotation()}, {kMosaicType, mosaicType()}};
}

void QVMosaicFilter::copyFieldsTo(QVSource& copy) const
{
    QVEffectFilterKind::copyFieldsTo(copy);
    // The cast needs copy to be a QVMosaicFilter, which is what makeInstance creates.
    auto& c = static_cast<QVMosaicFilter&>(copy);
    c.setStrength(strength());
    c.setAlpha(alpha());
    c.setStartX(startX());
    c.setStartY(startY());
    c.setWidth(width());
    c.setHeight(height());
    c.setMosaicType(mosaicType());
    // The getter is not const and may fill in a fitted frame, so copying can change the source
    // clip too.
    c.setBaseFrame(const_cast<QVMosaicFilter*>(this)->baseFrame());
    c.transformParameter()->setScalePoint(transformParameter()->scalePoint());
}
