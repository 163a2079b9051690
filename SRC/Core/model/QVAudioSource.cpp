/*
 * Sets up a sound clip's starting state and works out how many media seconds it covers.
 */
#include "model/QVAudioSource.h"

#include "model/QVAudioRenderParameter.h"
#include "model/QVKeyFramesParameter.h"

QStringList QVAudioSource::supportedFileTypes()
{
    return {QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("aac"),  QStringLiteral("ac3"),
            QStringLiteral("aiff"), QStringLiteral("aif"), QStringLiteral("aifc"), QStringLiteral("caf"),
            QStringLiteral("m4a"), QStringLiteral("snd"), QStringLiteral("au"),   QStringLiteral("atds")};
}

void QVAudioSource::setup()
{
    QVTimedSoundSource::setup();
    setStartTime(0);
    audioRenderParameter()->setVolume(1.0f);
}

float QVAudioSource::durationWithoutPlaybackSpeed() const
{
    // With speed key frames, play time and media time differ, so the clip's play length is mapped
    // through videoTimeForPlayTime and the trim start is subtracted.
    if (!keyFramesParameter()->speedArray().isEmpty())
        return static_cast<float>(videoTimeForPlayTime(duration()) - trimLocation());
    return static_cast<float>(duration());
}
