#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "av/SampleBuffer.h"

// What an audio output pulls its sound from. Called on the output's audio thread only; it must not block for
// long, allocate or take locks that other threads hold while they work.
class AudioOutputDataSource {
public:
    virtual ~AudioOutputDataSource() = default;
    // Writes up to `frames` interleaved frames of `channels` samples in the output's sample format to `data`
    // and returns the frames written (0 to `frames`); the output plays silence for the rest.
    virtual long fillAudioData(void* data, long frames, int channels) = 0;
};

struct AudioOutputFormat {
    int sampleRate = 48000;
    int channels = 2;
    SampleFormat sampleFormat = SampleFormat::Float32;
};

// A sound output that pulls interleaved PCM from its data source on its own audio thread: the system's sound
// device through SDL2, or a null output that pulls at the same pace with no device (tests, machines without
// sound). The implementation is chosen at construction. Owned by its creator (unique_ptr); play, stop and the
// getters may be called from any thread, one caller at a time. The data source is held weakly: once it is gone
// the output plays silence.
class AudioOutput {
public:
    enum class Backend {
        Automatic, // SDL2, or the null output when no sound device can be opened
        SDL,
        Null,
    };

    // Makes the output of a sound player in place of create (tests record what a device would play).
    using Factory = std::function<std::unique_ptr<AudioOutput>(const AudioOutputFormat& format,
                                                               std::weak_ptr<AudioOutputDataSource> source)>;

    // Frames asked for per pull: a power of two of at most a twentieth of a second.
    static int framesPerPull(int sampleRate);

    // Null only when the format is unusable (no channels, rate outside 8000..192000) or when Backend::SDL
    // was asked for and SDL cannot open a device.
    static std::unique_ptr<AudioOutput> create(const AudioOutputFormat& format,
                                               std::weak_ptr<AudioOutputDataSource> source,
                                               Backend backend = Backend::Automatic);

    virtual ~AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Starts pulling; a second call while playing changes nothing. False when the device cannot start.
    virtual bool play() = 0;
    // Stops pulling; when it returns, the data source is not called again until the next play().
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    virtual Backend backend() const = 0;
    virtual AudioOutputFormat format() const = 0;
    // Frames pulled since creation (all pulls, silence included).
    virtual int64_t framesPulled() const = 0;
    // Seconds between a pull and the moment its first frame is heard (the device's buffer).
    virtual double latency() const = 0;

protected:
    AudioOutput() = default;
};
