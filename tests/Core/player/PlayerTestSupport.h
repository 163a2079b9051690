#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QSizeF>
#include <QString>

#include "Core/player/QVPlayerClock.h"
#include "Core/player/QVPlayerRenderController.h"
#include "Platform/audio/AudioOutput.h"

class QVProject;
class QVRenderThrottle;

namespace PlayerTest {

// A clock the test drives: ticks are called by the test (runPlay), deferred blocks wait until runDeferred.
class FakeClock : public QVPlayerClock {
public:
    void start(double interval, std::function<void(int64_t)> tick) override
    {
        interval_ = interval;
        tick_ = std::move(tick);
        ++starts_;
    }
    void stop() override { tick_ = nullptr; }
    bool isRunning() const override { return static_cast<bool>(tick_); }
    void after(double seconds, std::function<void()> block) override { deferred_.emplace_back(seconds, std::move(block)); }

    // Runs the deferred blocks queued so far (not those they queue); returns how many ran.
    size_t runDeferred()
    {
        auto blocks = std::exchange(deferred_, {});
        for (auto& [seconds, block] : blocks) block();
        return blocks.size();
    }
    // Drops the deferred blocks unrun (they hold their controller).
    void clearDeferred() { deferred_.clear(); }
    const std::vector<std::pair<double, std::function<void()>>>& deferred() const { return deferred_; }
    double interval() const { return interval_; }
    int starts() const { return starts_; }

private:
    std::function<void(int64_t)> tick_;
    std::vector<std::pair<double, std::function<void()>>> deferred_;
    double interval_ = 0;
    int starts_ = 0;
};

// What a sound device would play: outputs made by factory() are null outputs (the device's pace, no device)
// pulling through a recorder, which keeps every float sample handed out, silence included (any thread).
class SoundCapture {
public:
    SoundCapture();
    AudioOutput::Factory factory();
    // The samples of channel `channel` recorded so far, and the outputs' sample rate (0 before the first).
    std::vector<float> channelSamples(int channel) const;
    int sampleRate() const;
    int64_t frames() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The level (RMS) and the pitch (Hz, from the typical time between zero crossings, which a moment of silence
// does not move) of `samples` at `sampleRate`, over the stretch
// that starts at the first sample above `threshold` and lasts `seconds` (the whole rest when shorter). The
// threshold is well under the level of the quietest tone measured.
struct Tone {
    double rms = 0;
    double frequency = 0;
    double seconds = 0; // the stretch measured
    size_t start = 0;   // its first sample
};
Tone measureTone(const std::vector<float>& samples, int sampleRate, double seconds, float threshold = 0.005f);

// A project of a canvas, a duration and a frame rate with a plain background and no clips.
std::shared_ptr<QVProject> emptyProject(QSizeF videoSize, double duration, double fps = 30);
// A one-clip project of a media file, its canvas the clip's size; null when the file gives no clip.
std::shared_ptr<QVProject> fileProject(const QString& path);
// A throttle that admits every request (its clock moves a second per question).
std::shared_ptr<QVRenderThrottle> openThrottle();

// What a controller sent to its compositor and reported (any thread).
struct Log {
    struct Entry {
        QVPlayerRenderController::Request request;
        double time;
    };
    std::mutex lock;
    std::vector<Entry> requests;
    std::vector<std::pair<double, bool>> reports; // main thread

    void attach(QVPlayerRenderController& controller);
    int count(QVPlayerRenderController::Request request);
    std::vector<Entry> take();
};

} // namespace PlayerTest
