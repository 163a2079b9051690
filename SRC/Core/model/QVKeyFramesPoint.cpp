/*
 * Builds, stores and copies single key-frame points. Every point carries the same fields whichever
 * list it belongs to, so storing writes the number, point and rectangle alike. The three snapshots
 * are separate objects that may be absent: create() and a dictionary fill them in, while a point
 * made from anything else has none, and storing then leaves their keys out.
 */
#include "model/QVKeyFramesPoint.h"

#include "model/QVDictionaryValues.h"
#include "model/QVGeometryText.h"
#include "model/QVStringExtensions.h"

namespace {
const QString kTime = QStringLiteral("time");
const QString kValue = QStringLiteral("value");
const QString kPoint = QStringLiteral("point");
const QString kRect = QStringLiteral("rect");
const QString kTransform = QStringLiteral("transform");
const QString kTailor = QStringLiteral("tailor");
const QString kAudio = QStringLiteral("audio");
const QString kKeyFramesPointType = QStringLiteral("keyFramesPointType");
} // namespace

std::shared_ptr<QVKeyFramesPoint> QVKeyFramesPoint::create()
{
    auto p = std::make_shared<QVKeyFramesPoint>();
    p->setTransform(QVKeyFramesTransform::create());
    p->setTailor(QVKeyFramesTailor::create());
    p->setAudio(QVKeyFramesAudio::create());
    return p;
}

std::shared_ptr<QVKeyFramesPoint> QVKeyFramesPoint::initWithParameterDictionary(const QVariant& dictionary)
{
    // Made directly rather than through create(), as the parts are set from the dictionary below.
    // The early return therefore leaves all three pointers null, and callers must check them.
    auto p = std::make_shared<QVKeyFramesPoint>();
    if (!qvdict::isDictionary(dictionary)) return p;
    const QVariantMap d = dictionary.toMap();
    p->setTime(qvdict::floatValue(d, kTime));
    p->setValue(qvdict::floatValue(d, kValue));
    p->setValuePoint(QVGeometryText::pointFromString(qvdict::stringValue(d, kPoint)));
    p->setValueRect(QVGeometryText::rectFromString(qvdict::stringValue(d, kRect)));
    p->setTransform(QVKeyFramesTransform::initWithParameterDictionary(d.value(kTransform)));
    p->setTailor(QVKeyFramesTailor::initWithParameterDictionary(d.value(kTailor)));
    p->setAudio(QVKeyFramesAudio::initWithParameterDictionary(d.value(kAudio)));
    p->setKeyFramesPointType(qvdict::intValue(d, kKeyFramesPointType));
    return p;
}

QVariantMap QVKeyFramesPoint::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(kTime, qvdict::number(time()));
    d.insert(kValue, qvdict::number(value()));
    d.insert(kPoint, QVGeometryText::stringFromPoint(valuePoint()));
    d.insert(kRect, QVGeometryText::stringFromRect(valueRect()));
    // The pointer is read once into a local, so the part tested is the part stored even if another
    // thread replaces it meanwhile.
    if (const auto t = transform()) d.insert(kTransform, t->dictionaryOfParameter());
    if (const auto t = tailor()) d.insert(kTailor, t->dictionaryOfParameter());
    if (const auto a = audio()) d.insert(kAudio, a->dictionaryOfParameter());
    d.insert(kKeyFramesPointType, qvdict::integer(keyFramesPointType()));
    return d;
}

std::shared_ptr<QVKeyFramesPoint> QVKeyFramesPoint::copy() const
{
    auto p = std::make_shared<QVKeyFramesPoint>();
    p->setTime(time());
    p->setValue(value());
    p->setValuePoint(valuePoint());
    p->setValueRect(valueRect());
    p->setKeyFramesPointType(keyFramesPointType());
    // Only the pointers are copied: changing the volume through the copy's audio() also changes
    // the original, while setAudio on the copy does not.
    p->setTransform(transform());
    p->setTailor(tailor());
    p->setAudio(audio());
    return p;
}
