#include "Platform/audio/AudioOutput.h"

#include <QLoggingCategory>

#include "Platform/audio/AudioOutputDetail.h"

Q_LOGGING_CATEGORY(lcAudioOutput, "quellix.audio.output")

int AudioOutput::framesPerPull(int sampleRate)
{
    // The largest power of two up to a twentieth of a second: 2048 frames at 44.1 and 48 kHz (about 43 ms),
    // short enough to follow the clock closely, long enough for a busy machine.
    int frames = 128;
    while (frames * 2 <= sampleRate / 20) frames *= 2;
    return frames;
}

std::unique_ptr<AudioOutput> AudioOutput::create(const AudioOutputFormat& format,
                                                 std::weak_ptr<AudioOutputDataSource> source, Backend backend)
{
    if (format.channels < 1 || format.channels > 8 || format.sampleRate < 8000 || format.sampleRate > 192000) {
        qCWarning(lcAudioOutput) << "unusable output format" << format.sampleRate << "Hz" << format.channels
                                 << "channels";
        return nullptr;
    }
    switch (backend) {
    case Backend::Null:
        return audio_detail::makeNullOutput(format, std::move(source));
    case Backend::SDL:
        return audio_detail::makeSDLOutput(format, std::move(source));
    case Backend::Automatic:
        break;
    }
    if (auto out = audio_detail::makeSDLOutput(format, source)) return out;
    qCInfo(lcAudioOutput) << "no sound device; using the null output";
    return audio_detail::makeNullOutput(format, std::move(source));
}
