/*
 * Converts a clip's sound settings to and from a dictionary and makes separate copies of them.
 * Reading, writing and copying each go through the same fields by hand, so a new setting has to be
 * added to all three or it is lost on save, load or copy. The band gains are handled in a loop,
 * with kGainKeys tying each key to its band index.
 */
#include "model/QVAudioRenderParameter.h"

#include "model/QVDictionaryValues.h"

namespace {
// Reader and writer share these keys, so renaming one makes dictionaries saved earlier read as 0
// or NO for that setting.
const QString kEnableEQFilter = QStringLiteral("enableEQFilter");
const QString kEnableDenoise = QStringLiteral("enableDenoise");
const QString kEnablePitchShift = QStringLiteral("enablePitchShift");
const QString kShiftDegree = QStringLiteral("shiftDegree");
const QString kDenoiseLevel = QStringLiteral("denoiseLevel");
const QString kAudioPeakEffectType = QStringLiteral("audioPeakEffectType");
const QString kVolume = QStringLiteral("volume");
const QString kMute = QStringLiteral("mute");
} // namespace

// The position is the band index: "s1KGain" is entry 5, the band that s1KGain() reads through
// gain(5).
const char* const QVAudioRenderParameter::kGainKeys[kBandCount] = {
    "s31Gain", "s62Gain", "s125Gain", "s250Gain", "s500Gain", "s1KGain", "s2KGain", "s4KGain", "s8KGain", "s16KGain"};

std::shared_ptr<QVAudioRenderParameter> QVAudioRenderParameter::initWithParameterDictionary(const QVariant& dictionary)
{
    auto p = create();
    // Without a dictionary the defaults stand, so the volume stays 1.0 here.
    if (!qvdict::isDictionary(dictionary)) return p;
    const QVariantMap d = dictionary.toMap();
    p->setEnableEQFilter(qvdict::boolValue(d, kEnableEQFilter));
    p->setEnableDenoise(qvdict::boolValue(d, kEnableDenoise));
    p->setEnablePitchShift(qvdict::boolValue(d, kEnablePitchShift));
    for (int band = 0; band < kBandCount; ++band)
        p->setGain(band, static_cast<float>(qvdict::floatValue(d, QString::fromLatin1(kGainKeys[band]))));
    p->setShiftDegree(static_cast<float>(qvdict::floatValue(d, kShiftDegree)));
    p->setDenoiseLevel(qvdict::intValue(d, kDenoiseLevel));
    p->setAudioPeakEffectType(qvdict::intValue(d, kAudioPeakEffectType));
    p->setVolume(static_cast<float>(qvdict::floatValue(d, kVolume)));
    p->setMute(qvdict::boolValue(d, kMute));
    return p;
}

QVariantMap QVAudioRenderParameter::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(kEnableEQFilter, qvdict::flag(enableEQFilter()));
    d.insert(kEnableDenoise, qvdict::flag(enableDenoise()));
    d.insert(kEnablePitchShift, qvdict::flag(enablePitchShift()));
    for (int band = 0; band < kBandCount; ++band)
        d.insert(QString::fromLatin1(kGainKeys[band]), qvdict::floatNumber(gain(band)));
    d.insert(kShiftDegree, qvdict::floatNumber(shiftDegree()));
    d.insert(kDenoiseLevel, qvdict::integer(denoiseLevel()));
    d.insert(kAudioPeakEffectType, qvdict::unsignedNumber(audioPeakEffectType()));
    d.insert(kVolume, qvdict::floatNumber(volume()));
    d.insert(kMute, qvdict::flag(isMute()));
    return d;
}

// Fields are read one at a time, so the copy is a consistent snapshot only if nothing writes to
// this record meanwhile.
std::shared_ptr<QVAudioRenderParameter> QVAudioRenderParameter::copy() const
{
    auto p = create();
    p->setEnableEQFilter(enableEQFilter());
    p->setEnableDenoise(enableDenoise());
    p->setEnablePitchShift(enablePitchShift());
    for (int band = 0; band < kBandCount; ++band) p->setGain(band, gain(band));
    p->setShiftDegree(shiftDegree());
    p->setDenoiseLevel(denoiseLevel());
    p->setAudioPeakEffectType(audioPeakEffectType());
    p->setVolume(volume());
    p->setMute(isMute());
    return p;
}
