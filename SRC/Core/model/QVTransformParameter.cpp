/*
 * Converts a clip's placement to and from a dictionary and duplicates it. Reading and copying both
 * start from a default object and fill it through the setters, so a number that is not finite
 * leaves the default standing.
 */
#include "model/QVTransformParameter.h"

#include "model/QVDictionaryValues.h"
#include "model/QVGeometryText.h"

namespace {
// Reader and writer share these keys; changing one makes dictionaries saved earlier read as
// lacking that field.
const QString kScalePoint = QStringLiteral("scalePoint");
const QString kAnchorPoint = QStringLiteral("anchorPoint");
const QString kRotate = QStringLiteral("rotate");
const QString kOpacity = QStringLiteral("opacity");
const QString kIsSupportTransform = QStringLiteral("isSupportTransform");
} // namespace

std::shared_ptr<QVTransformParameter> QVTransformParameter::initWithParameterDictionary(const QVariant& dictionary)
{
    auto p = create();
    // Returning here keeps scale (1, 1) and opacity 1, whereas an empty dictionary goes on and
    // ends with scale (0, 0) and opacity 0.
    if (!qvdict::isDictionary(dictionary)) return p;
    const QVariantMap d = dictionary.toMap();
    p->setScalePoint(QVGeometryText::pointFromString(qvdict::stringValue(d, kScalePoint)));
    p->setAnchorPoint(QVGeometryText::pointFromString(qvdict::stringValue(d, kAnchorPoint)));
    // Narrowed before the setter's check, so the check sees the float that would be stored.
    p->setRotate(static_cast<float>(qvdict::floatValue(d, kRotate)));
    p->setOpacity(static_cast<float>(qvdict::floatValue(d, kOpacity)));
    p->setSupportTransform(qvdict::boolValue(d, kIsSupportTransform));
    return p;
}

QVariantMap QVTransformParameter::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(kScalePoint, QVGeometryText::stringFromPoint(scalePoint()));
    d.insert(kAnchorPoint, QVGeometryText::stringFromPoint(anchorPoint()));
    d.insert(kRotate, qvdict::floatNumber(rotate()));
    d.insert(kOpacity, qvdict::floatNumber(opacity()));
    d.insert(kIsSupportTransform, qvdict::flag(isSupportTransform()));
    return d;
}

std::shared_ptr<QVTransformParameter> QVTransformParameter::copy() const
{
    auto p = create();
    p->setScalePoint(scalePoint());
    p->setAnchorPoint(anchorPoint());
    p->setRotate(rotate());
    p->setOpacity(opacity());
    p->setSupportTransform(isSupportTransform());
    return p;
}
