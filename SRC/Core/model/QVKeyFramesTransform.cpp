/*
 * Converts the transform values of a key-frame point to a dictionary and back under one set of
 * keys, points as text, rotation and opacity as numbers.
 */
#include "model/QVKeyFramesTransform.h"

#include "model/QVDictionaryValues.h"
#include "model/QVGeometryText.h"

namespace {
const QString kAnchor = QStringLiteral("anchor");
const QString kPosition = QStringLiteral("position");
const QString kScale = QStringLiteral("scale");
const QString kRotate = QStringLiteral("rotate");
const QString kOpacity = QStringLiteral("opacity");
} // namespace

std::shared_ptr<QVKeyFramesTransform> QVKeyFramesTransform::initWithParameterDictionary(const QVariant& dictionary)
{
    // Each value passes through its own setter on a fresh object, so one that is not finite stays
    // zero while the others are still taken.
    auto t = create();
    const QVariantMap d = qvdict::toDictionary(dictionary);
    t->setAnchor(QVGeometryText::pointFromString(qvdict::stringValue(d, kAnchor)));
    t->setPosition(QVGeometryText::pointFromString(qvdict::stringValue(d, kPosition)));
    t->setScale(QVGeometryText::pointFromString(qvdict::stringValue(d, kScale)));
    t->setRotate(qvdict::floatValue(d, kRotate));
    t->setOpacity(qvdict::floatValue(d, kOpacity));
    return t;
}

QVariantMap QVKeyFramesTransform::dictionaryOfParameter() const
{
    return {{kAnchor, QVGeometryText::stringFromPoint(anchor())},
            {kPosition, QVGeometryText::stringFromPoint(position())},
            {kScale, QVGeometryText::stringFromPoint(scale())},
            {kRotate, qvdict::number(rotate())},
            {kOpacity, qvdict::number(opacity())}};
}

std::shared_ptr<QVKeyFramesTransform> QVKeyFramesTransform::copy() const
{
    // A field added to the class must be copied here and added to both dictionary methods, or
    // copies and stored points lose it.
    auto t = create();
    t->setAnchor(anchor());
    t->setPosition(position());
    t->setScale(scale());
    t->setRotate(rotate());
    t->setOpacity(opacity());
    return t;
}
