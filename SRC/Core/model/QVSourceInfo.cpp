/*
 * Converts the media facts of a clip to a variant map and back, and copies them field by field.
 * Loading and copying both start from an object with the defaults and then go through the setters.
 * The key constants are shared by reading and writing, so a new field has to be added to the
 * loader, the writer and copy(). Frame rate, sample rate and channel count are limited while
 * loading, not in their setters; the picture size is limited in its setter.
 */
#include "model/QVSourceInfo.h"

#include <algorithm>

#include "model/QVDictionaryValues.h"
#include "model/QVStringExtensions.h"

namespace {
const QString kIsContainAudio = QStringLiteral("isContainAudio");
const QString kOriginalDuration = QStringLiteral("originalDuration");
const QString kOriginalSize = QStringLiteral("originalSize");
const QString kVolume = QStringLiteral("volume");
const QString kFps = QStringLiteral("fps");
const QString kVideoCodec = QStringLiteral("videoCodec");
const QString kAudioCodec = QStringLiteral("audioCodec");
const QString kAudioSampleRate = QStringLiteral("audioSampleRate");
const QString kAudioChannel = QStringLiteral("audioChannel");
const QString kAssetName = QStringLiteral("assetName");
const QString kTempTagName = QStringLiteral("tempTagName");
const QString kVideoBitRate = QStringLiteral("videoBitRate");
const QString kAudioBitRate = QStringLiteral("audioBitRate");
} // namespace

QVSourceInfo::QVSourceInfo()
{
    // These two defaults are set here because the members have no initialiser in the class, unlike
    // the numeric defaults.
    videoCodec_.set(QStringLiteral("H264"));
    audioCodec_.set(QStringLiteral("AAC"));
}

void QVSourceInfo::setOriginalSize(const QSizeF& v)
{
    // Clamping in the setter covers every caller, including the loader and copy().
    originalSize_.set(qvdict::clampSize(v));
}

std::shared_ptr<QVSourceInfo> QVSourceInfo::initWithParameterDictionary(const QVariant& dictionary)
{
    auto r = create();
    // This exit keeps the defaults, such as 25 fps. An empty dictionary does not take it and
    // overwrites them, leaving 0 fps.
    if (!qvdict::isDictionary(dictionary)) return r;
    const QVariantMap d = dictionary.toMap();
    r->setIsContainAudio(qvdict::boolValue(d, kIsContainAudio));
    r->setOriginalDuration(static_cast<float>(qvdict::floatValue(d, kOriginalDuration)));
    r->setOriginalSize(QVStringExtensions::sizeValue(qvdict::stringValue(d, kOriginalSize)));
    r->setVolume(static_cast<float>(qvdict::floatValue(d, kVolume)));
    // Limits what a stored record can bring in: 5000 becomes 1000 and -5 becomes 0.
    r->setFps(std::clamp(static_cast<float>(qvdict::floatValue(d, kFps)), 0.0f, kMaxFps));
    // Called even when the key is missing, so the constructor's "H264" does not survive loading a
    // record without a codec.
    r->setVideoCodec(qvdict::stringValue(d, kVideoCodec));
    r->setAudioCodec(qvdict::stringValue(d, kAudioCodec));
    // A stored 1000000 becomes 768000, and a negative rate becomes 0.
    r->setAudioSampleRate(std::clamp(qvdict::intValue(d, kAudioSampleRate), 0, kMaxSampleRate));
    r->setAudioChannel(std::clamp(qvdict::intValue(d, kAudioChannel), 0, kMaxChannels));
    r->setAssetName(qvdict::stringValue(d, kAssetName));
    r->setTempTagName(qvdict::stringValue(d, kTempTagName));
    // The bit rates are taken as stored, without limits.
    r->setVideoBitRate(qvdict::intValue(d, kVideoBitRate));
    r->setAudioBitRate(qvdict::intValue(d, kAudioBitRate));
    return r;
}

QVariantMap QVSourceInfo::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(kIsContainAudio, qvdict::flag(isContainAudio()));
    d.insert(kOriginalDuration, qvdict::floatNumber(originalDuration()));
    // The size is stored as text that the loader parses with sizeValue, so the two helpers must
    // agree on the format.
    d.insert(kOriginalSize, QVStringExtensions::stringFromSize(originalSize()));
    d.insert(kVolume, qvdict::floatNumber(volume()));
    d.insert(kFps, qvdict::floatNumber(fps()));
    qvdict::insertText(d, kVideoCodec, videoCodec());
    qvdict::insertText(d, kAudioCodec, audioCodec());
    d.insert(kAudioSampleRate, qvdict::integer(audioSampleRate()));
    d.insert(kAudioChannel, qvdict::unsignedNumber(audioChannel()));
    qvdict::insertText(d, kAssetName, assetName());
    qvdict::insertText(d, kTempTagName, tempTagName());
    d.insert(kVideoBitRate, qvdict::integer(videoBitRate()));
    d.insert(kAudioBitRate, qvdict::integer(audioBitRate()));
    return d;
}

std::shared_ptr<QVSourceInfo> QVSourceInfo::copy() const
{
    // A field left out below would silently carry its default in the copy. The fields are read one
    // at a time, so a write from another thread in between can give a mix of old and new values.
    auto c = create();
    c->setAssetName(assetName());
    c->setTempTagName(tempTagName());
    c->setIsContainAudio(isContainAudio());
    c->setOriginalDuration(originalDuration());
    c->setOriginalSize(originalSize());
    c->setVolume(volume());
    c->setFps(fps());
    c->setVideoCodec(videoCodec());
    c->setAudioCodec(audioCodec());
    c->setAudioSampleRate(audioSampleRate());
    c->setAudioChannel(audioChannel());
    c->setVideoBitRate(videoBitRate());
    c->setAudioBitRate(audioBitRate());
    return c;
}
