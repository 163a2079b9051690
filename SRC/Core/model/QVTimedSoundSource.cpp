/*
 * Keeps a clip's speed, play length and speed points in step, and converts between play time and
 * media time. The time maps read the speed points in the key-frame record, not the plain speed
 * value, so whatever stores a speed must call updateSpeedState afterwards, as setup, setSpeed and
 * dictionary reading do. The sound settings are created on first read and shared with copies,
 * while the fades are copied by value.
 */
#include "model/QVTimedSoundSource.h"

#include "model/QVAudioRenderParameter.h"
#include "model/QVDictionaryValues.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVSpeedCurve.h"

namespace {
// Fade switches are written as the text "1" or "0" and read back through qvdict::boolValue.
QString flagText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
} // namespace

void QVTimedSoundSource::setup()
{
    QVSource::setup();
    // Stored directly, because setSpeed would also rescale the duration.
    speed_.set(1.0);
    updateSpeedState();
}

void QVTimedSoundSource::setSpeed(double s)
{
    const double current = speed();
    if (s == current) return;
    // Duration times old speed is the media length covered, which the new speed then divides: 8
    // seconds at speed 1 become 4 at speed 2, and going on to 0.5 gives 4 * 2 / 0.5 = 16. The test
    // also keeps a speed of 0 out of the division.
    if (s > 0) setDuration(duration() * (current == 0 ? 1.0 : current) / s);
    speed_.set(s);
    updateSpeedState();
}

void QVTimedSoundSource::updateSpeedState()
{
    auto keyFrames = keyFramesParameter();
    // Uses the stored speed, so it has to run after speed_ is set.
    keyFrames->setSpeedArray(QVSpeedCurve::normalized(keyFrames->speedArray(), speed()));
}

double QVTimedSoundSource::videoTimeForPlayTime(double playTime) const
{
    return QVSpeedCurve::videoTimeForPlayTime(keyFramesParameter()->speedArray(), trimLocation(), playTime);
}

double QVTimedSoundSource::playTimeForVideoTime(double videoTime) const
{
    return QVSpeedCurve::playTimeForVideoTime(keyFramesParameter()->speedArray(), trimLocation(), videoTime);
}

void QVTimedSoundSource::resetDuration()
{
    // With speed points the end of the media is mapped to play time. Without any, the length is a
    // plain difference: 10 seconds of media trimmed at 3 leave 7.
    if (!keyFramesParameter()->speedArray().isEmpty())
        setDuration(playTimeForVideoTime(originalDuration()));
    else
        setDuration(originalDuration() - trimLocation());
}

std::shared_ptr<QVAudioRenderParameter> QVTimedSoundSource::audioRenderParameter() const
{
    return audioRenderParameter_.with([](std::shared_ptr<QVAudioRenderParameter>& p) {
        if (!p) p = QVAudioRenderParameter::create();
        return p;
    });
}

QVSource::SoundFades QVTimedSoundSource::soundFades() const
{
    return {audioHeadTransitionEnabled(), audioHeadTransitionDuration(), audioTailTransitionEnabled(),
            audioTailTransitionDuration()};
}

QVariantMap QVTimedSoundSource::dictionaryOfParameter()
{
    QVariantMap d = QVSource::dictionaryOfParameter();
    d.insert(QStringLiteral("audioTailTransitionDuration"), audioTailTransitionDuration());
    d.insert(QStringLiteral("audioHeadTransitionDuration"), audioHeadTransitionDuration());
    d.insert(QStringLiteral("audioHeadTransitionEnabled"), flagText(audioHeadTransitionEnabled()));
    d.insert(QStringLiteral("audioTailTransitionEnabled"), flagText(audioTailTransitionEnabled()));
    d.insert(QStringLiteral("audioRenderParameter"), audioRenderParameter()->dictionaryOfParameter());
    d.insert(QStringLiteral("speed"), speed());
    return d;
}

void QVTimedSoundSource::readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData)
{
    QVSource::readParameterDictionary(d, projectPath, fetchData);
    if (const auto legacy = legacyParameterDictionary()) {
        setAudioRenderParameter(QVAudioRenderParameter::initWithParameterDictionary(*legacy));
        speed_.set(qvdict::floatValue(*legacy, QStringLiteral("speed")));
    } else {
        const auto sound = d.value(QStringLiteral("audioRenderParameter"));
        // A missing entry gives default settings, without passing an invalid value to the reader.
        setAudioRenderParameter(sound.isValid() ? QVAudioRenderParameter::initWithParameterDictionary(sound)
                                                : QVAudioRenderParameter::create());
        // A negative stored speed is raised to 0, so -1 reads as 0. Going past setSpeed leaves the
        // duration as it is while loading.
        speed_.set(std::max(0.0, qvdict::floatValue(d, QStringLiteral("speed"))));
    }
    updateSpeedState();
    setAudioTailTransitionDuration(qvdict::floatValue(d, QStringLiteral("audioTailTransitionDuration")));
    setAudioHeadTransitionDuration(qvdict::floatValue(d, QStringLiteral("audioHeadTransitionDuration")));
    setAudioHeadTransitionEnabled(qvdict::boolValue(d, QStringLiteral("audioHeadTransitionEnabled")));
    setAudioTailTransitionEnabled(qvdict::boolValue(d, QStringLiteral("audioTailTransitionEnabled")));
}

void QVTimedSoundSource::copyFieldsTo(QVSource& copy) const
{
    QVSource::copyFieldsTo(copy);
    auto& c = static_cast<QVTimedSoundSource&>(copy);
    // The speed must be copied before the duration, since setSpeed rescales the latter. A copy
    // holding 8 seconds at speed 1 would drop to 4 on taking speed 2; setDuration then puts the
    // source's exact value back.
    c.setSpeed(speed());
    c.setDuration(duration());
    c.setAudioTailTransitionDuration(audioTailTransitionDuration());
    c.setAudioHeadTransitionDuration(audioHeadTransitionDuration());
    c.setAudioHeadTransitionEnabled(audioHeadTransitionEnabled());
    c.setAudioTailTransitionEnabled(audioTailTransitionEnabled());
    c.setAudioRenderParameter(audioRenderParameter()); // shared, not duplicated
}
