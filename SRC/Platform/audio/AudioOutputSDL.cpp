// The SDL2 implementation of AudioOutput: one SDL audio device, opened at construction with our format (SDL
// converts to the device's), paused until play(). SDL's audio thread calls the data source.

#include <atomic>
#include <cstring>
#include <mutex>

#include <SDL2/SDL.h>

#include <QLoggingCategory>

#include "Platform/audio/AudioOutput.h"
#include "Platform/audio/AudioOutputDetail.h"

Q_DECLARE_LOGGING_CATEGORY(lcAudioOutput)

namespace {

// SDL's subsystem counting and device opening are not safe to call from two threads at once.
std::mutex& sdlMutex()
{
    static std::mutex m;
    return m;
}

class AudioOutputSDL final : public AudioOutput {
public:
    AudioOutputSDL(const AudioOutputFormat& format, std::weak_ptr<AudioOutputDataSource> source)
        : format_(format), source_(std::move(source))
    {
    }

    ~AudioOutputSDL() override
    {
        std::scoped_lock lock(sdlMutex());
        if (device_) SDL_CloseAudioDevice(device_); // waits for a running callback
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open()
    {
        std::scoped_lock lock(sdlMutex());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            qCInfo(lcAudioOutput) << "SDL audio unavailable:" << SDL_GetError();
            return false;
        }
        initialised_ = true;
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = format_.sampleRate;
        want.format = format_.sampleFormat == SampleFormat::Int16 ? AUDIO_S16SYS : AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(format_.channels);
        want.samples = static_cast<Uint16>(framesPerPull(format_.sampleRate));
        want.callback = &AudioOutputSDL::callback;
        want.userdata = this;
        SDL_AudioSpec have;
        // No allowed changes: SDL converts our format to the device's.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            qCInfo(lcAudioOutput) << "SDL cannot open a sound device:" << SDL_GetError();
            return false;
        }
        latency_ = have.freq > 0 ? static_cast<double>(have.samples) / have.freq : 0.0;
        qCDebug(lcAudioOutput) << "SDL device" << SDL_GetCurrentAudioDriver() << have.freq << "Hz"
                               << have.samples << "frames";
        return true;
    }

    bool play() override
    {
        SDL_PauseAudioDevice(device_, 0);
        playing_.store(true);
        return true;
    }

    void stop() override
    {
        // Pausing takes the device's lock, so no callback runs after it returns.
        SDL_PauseAudioDevice(device_, 1);
        playing_.store(false);
    }

    bool isPlaying() const override { return playing_.load(); }
    Backend backend() const override { return Backend::SDL; }
    AudioOutputFormat format() const override { return format_; }
    int64_t framesPulled() const override { return framesPulled_.load(std::memory_order_relaxed); }
    double latency() const override { return latency_; }

private:
    static void callback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<AudioOutputSDL*>(userdata);
        std::memset(stream, 0, static_cast<size_t>(len));
        const int frameBytes = self->format_.channels * bytesPerSample(self->format_.sampleFormat);
        const long frames = len / frameBytes;
        if (auto source = self->source_.lock()) {
            const long n = source->fillAudioData(stream, frames, self->format_.channels);
            (void)n; // frames not written stay silent
        }
        self->framesPulled_.fetch_add(frames, std::memory_order_relaxed);
    }

    const AudioOutputFormat format_;
    const std::weak_ptr<AudioOutputDataSource> source_;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    double latency_ = 0;
    std::atomic<bool> playing_{false};
    std::atomic<int64_t> framesPulled_{0};
};

} // namespace

namespace audio_detail {

std::unique_ptr<AudioOutput> makeSDLOutput(const AudioOutputFormat& format,
                                           std::weak_ptr<AudioOutputDataSource> source)
{
    auto out = std::make_unique<AudioOutputSDL>(format, std::move(source));
    if (!out->open()) return nullptr;
    return out;
}

} // namespace audio_detail
