/*
 * Turns a sound snapshot into a dictionary with the volume as its one entry and back, and copies
 * it into a separate object, so that changing the copy leaves the original alone.
 */
#include "model/QVKeyFramesAudio.h"

#include "model/QVDictionaryValues.h"

namespace {
const QString kVolume = QStringLiteral("volume");
} // namespace

std::shared_ptr<QVKeyFramesAudio> QVKeyFramesAudio::initWithParameterDictionary(const QVariant& dictionary)
{
    auto a = create();
    a->setVolume(qvdict::floatValue(qvdict::toDictionary(dictionary), kVolume));
    return a;
}

QVariantMap QVKeyFramesAudio::dictionaryOfParameter() const
{
    return {{kVolume, qvdict::number(volume())}};
}

std::shared_ptr<QVKeyFramesAudio> QVKeyFramesAudio::copy() const
{
    auto a = create();
    a->setVolume(volume());
    return a;
}
