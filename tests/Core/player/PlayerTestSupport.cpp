/*
 * Implements the helpers the player tests share: a sound recorder, a tone meter, small projects
 * and a request log. The recorder stands between a player's data source and a null output, copying
 * each block into a shared state as it passes. Tests read that state under its lock while sound
 * may still be running, and pass one channel to the tone meter.
 */
#include "PlayerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <QColor>

#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVSource.h"
#include "render/QVRenderThrottle.h"

namespace PlayerTest {

// Shared by the capture, its factories and, weakly, the recorders. The lock guards all fields, as
// blocks arrive while a test reads.
struct SoundCapture::State {
    mutable std::mutex lock;
    std::vector<float> samples; // interleaved
    int channels = 0;
    int sampleRate = 0;
    // Owning the recorders here keeps them alive after the factory returns; otherwise the output
    // would lose its source at once.
    std::vector<std::shared_ptr<AudioOutputDataSource>> recorders; // the outputs hold them weakly
};

namespace {

class Recorder final : public AudioOutputDataSource {
public:
    // The state holds its recorders: a recorder holds the state weakly, or neither would ever be freed.
    Recorder(std::weak_ptr<AudioOutputDataSource> source, std::weak_ptr<SoundCapture::State> state,
             SampleFormat format)
        : source_(std::move(source)), state_(std::move(state)), format_(format)
    {
    }
    long fillAudioData(void* data, long frames, int channels) override
    {
        const auto source = source_.lock();
        const auto state = state_.lock();
        // A vanished source counts as 0 frames. Clamping keeps the sizes below from wrapping on a
        // negative result or reading past the buffer.
        const long got = std::clamp<long>(source ? source->fillAudioData(data, frames, channels) : 0, 0, frames);
        const size_t all = size_t(frames) * size_t(channels);
        const size_t written = size_t(got) * size_t(channels);
        if (!state) return got;
        // Taken only after the source has filled the buffer, so a slow source does not block
        // readers.
        std::scoped_lock l(state->lock);
        // What the device plays: the frames written, then silence.
        if (format_ == SampleFormat::Float32) {
            const auto* floats = static_cast<const float*>(data);
            state->samples.insert(state->samples.end(), floats, floats + written);
        } else {
            const auto* shorts = static_cast<const int16_t*>(data);
            for (size_t i = 0; i < written; ++i) state->samples.push_back(float(shorts[i]) / 32768.0f);
        }
        // For 512 stereo frames asked and 500 given, 1000 samples are copied and 24 zeros added.
        state->samples.insert(state->samples.end(), all - written, 0.0f);
        return got;
    }

private:
    const std::weak_ptr<AudioOutputDataSource> source_;
    const std::weak_ptr<SoundCapture::State> state_;
    const SampleFormat format_;
};

} // namespace

SoundCapture::SoundCapture() : state_(std::make_shared<State>()) {}

// The returned function shares the state, so it stays usable after the capture itself is gone.
// With several outputs, the format of the last one made is the one reported.
AudioOutput::Factory SoundCapture::factory()
{
    return [state = state_](const AudioOutputFormat& format, std::weak_ptr<AudioOutputDataSource> source) {
        auto recorder = std::make_shared<Recorder>(std::move(source), state, format.sampleFormat);
        {
            // The format is stored before the output exists, so it is known before the first block
            // arrives.
            std::scoped_lock l(state->lock);
            state->recorders.push_back(recorder);
            state->channels = format.channels;
            state->sampleRate = format.sampleRate;
        }
        return AudioOutput::create(format, recorder, AudioOutput::Backend::Null);
    };
}

// Returns a copy, so recording can go on meanwhile. Samples are interleaved: channel 1 of 2 takes
// indices 1, 3, 5. A channel that does not exist gives an empty list.
std::vector<float> SoundCapture::channelSamples(int channel) const
{
    std::scoped_lock l(state_->lock);
    std::vector<float> out;
    if (state_->channels <= 0 || channel >= state_->channels) return out;
    for (size_t i = size_t(channel); i < state_->samples.size(); i += size_t(state_->channels))
        out.push_back(state_->samples[i]);
    return out;
}

int SoundCapture::sampleRate() const
{
    std::scoped_lock l(state_->lock);
    return state_->sampleRate;
}

int64_t SoundCapture::frames() const
{
    std::scoped_lock l(state_->lock);
    return state_->channels > 0 ? int64_t(state_->samples.size()) / state_->channels : 0;
}

Tone measureTone(const std::vector<float>& samples, int sampleRate, double seconds, float threshold)
{
    Tone tone;
    if (sampleRate <= 0) return tone;
    size_t start = 0;
    while (start < samples.size() && std::fabs(samples[start]) < threshold) ++start;
    tone.start = start;
    const size_t end = std::min(samples.size(), start + size_t(seconds * sampleRate));
    // Fewer than three samples are not measured. Pure silence ends here too, with start at the end
    // of the samples and the other fields 0.
    if (end <= start + 2) return tone;
    double squares = 0;
    // The pitch from the median time between zero crossings: a moment of silence on a loaded machine (the
    // device found nothing to play) makes a few long intervals, which the median leaves out.
    std::vector<size_t> halfPeriods;
    // Zero means no crossing yet. It cannot be a real one, since a crossing lies after start and
    // so is at least 1.
    size_t lastCrossing = 0;
    for (size_t i = start; i < end; ++i) {
        squares += double(samples[i]) * samples[i];
        if (i > start && (samples[i - 1] < 0) != (samples[i] < 0)) {
            if (lastCrossing) halfPeriods.push_back(i - lastCrossing);
            lastCrossing = i;
        }
    }
    const double n = double(end - start);
    tone.seconds = n / sampleRate;
    tone.rms = std::sqrt(squares / n);
    if (!halfPeriods.empty()) {
        std::vector<size_t> sorted = halfPeriods;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = double(sorted[sorted.size() / 2]);
        // The mean of the intervals near the median: whole samples each, fractions on average.
        double sum = 0;
        // Intervals within half the median count: for a median of 24, those from 12 to 36. The
        // median itself always qualifies, so the count is never 0 when dividing.
        int count = 0;
        for (size_t h : halfPeriods)
            if (std::abs(double(h) - median) <= 0.5 * median) {
                sum += double(h);
                ++count;
            }
        // Two half periods make one cycle: 48000 / (2 × 24) = 1000 Hz. At 44100 Hz the half period
        // is 22.05 samples; the median 22 alone would give 1002 Hz, while the mean of the 22s and
        // 23s comes close to 1000.
        tone.frequency = sampleRate / (2.0 * sum / count);
    }
    return tone;
}

std::shared_ptr<QVProject> emptyProject(QSizeF videoSize, double duration, double fps)
{
    auto p = QVProject::create();
    p->setVideoSize(videoSize);
    auto bg = QVProjectBackground::create();
    bg->setBackgroundType(0);
    bg->setColor(QColor(20, 40, 60));
    p->setProjectBackground(bg);
    p->setTracks({});
    p->setAssetClips({});
    p->setDuration(duration);
    p->setFps(fps);
    return p;
}

std::shared_ptr<QVProject> fileProject(const QString& path)
{
    const auto clip = QVSource::sourceWithFilePath(path);
    if (!clip) return nullptr;
    auto p = emptyProject(clip->originalSize(), 0, 25);
    // The track must exist before the clip is placed on it. The project starts with a duration of
    // 0 and gets its length from the clip.
    p->addTrack();
    p->addSource(clip, 0, 0, 3, nullptr);
    clip->setBaseFrame(clip->fetchBaseFrame());
    return p;
}

std::shared_ptr<QVRenderThrottle> openThrottle()
{
    // Held by shared pointer so that copies of the function go on counting together: 1, 2, 3 and
    // so on.
    auto seconds = std::make_shared<std::atomic<double>>(0);
    return std::make_shared<QVRenderThrottle>([seconds] { return seconds->fetch_add(1.0) + 1.0; });
}

// Both callbacks keep a pointer to this log, so it must outlive their use by the controller.
// Requests are stored under the lock; reports are not, and belong to the main thread.
void Log::attach(QVPlayerRenderController& controller)
{
    controller.setRequestObserver([this](QVPlayerRenderController::Request request, double time) {
        std::scoped_lock l(lock);
        requests.push_back({request, time});
    });
    controller.setPlayReport([this](double time, bool isEnd) { reports.emplace_back(time, isEnd); });
}

int Log::count(QVPlayerRenderController::Request request)
{
    std::scoped_lock l(lock);
    int n = 0;
    for (const auto& e : requests) n += e.request == request;
    return n;
}

// Empties the log as it returns it, so later counts cover only what came after.
std::vector<Log::Entry> Log::take()
{
    std::scoped_lock l(lock);
    return std::exchange(requests, {});
}

} // namespace PlayerTest
