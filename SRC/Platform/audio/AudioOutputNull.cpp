// The null implementation of AudioOutput: no device; a pull loop on a queue of its own takes one buffer per
// period at the pace a device would, and throws the sound away.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>


#include "Platform/audio/AudioOutput.h"
#include "Platform/audio/AudioOutputDetail.h"
#include "foundation/Dispatch.h"

namespace {

using Clock = std::chrono::steady_clock;

class AudioOutputNull final : public AudioOutput {
public:
    AudioOutputNull(const AudioOutputFormat& format, std::weak_ptr<AudioOutputDataSource> source)
        : format_(format),
          source_(std::move(source)),
          frames_(framesPerPull(format.sampleRate)),
          buffer_(static_cast<size_t>(frames_) * format.channels * bytesPerSample(format.sampleFormat))
    {
    }

    ~AudioOutputNull() override { stop(); }

    bool play() override
    {
        std::scoped_lock control(controlMutex_);
        if (done_) return true;
        {
            std::scoped_lock lock(mutex_);
            stopRequested_ = false;
        }
        // The pull loop runs as one long block; stop() waits for it, so the output outlives it.
        done_ = std::make_shared<DispatchSemaphore>(0);
        queue_->async([this, done = done_] {
            run();
            done->signal();
        });
        playing_.store(true);
        return true;
    }

    void stop() override
    {
        std::scoped_lock control(controlMutex_);
        if (!done_) return;
        {
            std::scoped_lock lock(mutex_);
            stopRequested_ = true;
        }
        cv_.notify_all();
        done_->wait();
        done_.reset();
        playing_.store(false);
    }

    bool isPlaying() const override { return playing_.load(); }
    Backend backend() const override { return Backend::Null; }
    AudioOutputFormat format() const override { return format_; }
    int64_t framesPulled() const override { return framesPulled_.load(std::memory_order_relaxed); }
    double latency() const override { return static_cast<double>(frames_) / format_.sampleRate; }

private:
    void run()
    {
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(frames_) / format_.sampleRate));
        auto deadline = Clock::now();
        std::unique_lock lock(mutex_);
        while (!stopRequested_) {
            lock.unlock();
            std::fill(buffer_.begin(), buffer_.end(), uint8_t(0));
            if (auto source = source_.lock()) source->fillAudioData(buffer_.data(), frames_, format_.channels);
            framesPulled_.fetch_add(frames_, std::memory_order_relaxed);
            deadline += period;
            // A thread that fell far behind (a stopped process) starts a fresh schedule instead of bursting.
            if (Clock::now() > deadline + 4 * period) deadline = Clock::now();
            lock.lock();
            cv_.wait_until(lock, deadline, [this] { return stopRequested_; });
        }
    }

    const AudioOutputFormat format_;
    const std::weak_ptr<AudioOutputDataSource> source_;
    const int frames_;
    std::vector<uint8_t> buffer_; // touched by the pull thread only
    std::atomic<bool> playing_{false};
    std::atomic<int64_t> framesPulled_{0};

    std::mutex controlMutex_; // serialises play and stop
    const std::shared_ptr<DispatchQueue> queue_ = DispatchQueue::createSerial(QStringLiteral("audio.null"));
    std::shared_ptr<DispatchSemaphore> done_; // set while the pull loop runs

    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopRequested_ = false; // guarded by mutex_
};

} // namespace

namespace audio_detail {

std::unique_ptr<AudioOutput> makeNullOutput(const AudioOutputFormat& format,
                                            std::weak_ptr<AudioOutputDataSource> source)
{
    return std::make_unique<AudioOutputNull>(format, std::move(source));
}

} // namespace audio_detail
