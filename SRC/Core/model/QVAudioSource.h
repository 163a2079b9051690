#pragma once

#include "model/QVTimedSoundSource.h"

// A clip made from a sound file (source type 3), with the speed model and sound side of QVTimedSoundSource.
// Shared like every clip; changed on the main thread.
class QVAudioSource : public QVTimedSoundSource {
public:
    qint32 sourceType() const override { return kSourceTypeAudio; }
    static QStringList supportedFileTypes();
    // The media seconds the clip covers (a constant speed is not applied).
    float durationWithoutPlaybackSpeed() const;

protected:
    void setup() override;
    std::shared_ptr<QVSource> makeInstance() const override { return create<QVAudioSource>(); }
};
