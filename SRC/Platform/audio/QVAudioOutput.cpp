#include "Platform/audio/QVAudioOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <QLoggingCategory>
#include <QVariantMap>

#include "Platform/audio/AudioRing.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"

Q_DECLARE_LOGGING_CATEGORY(lcAudioOutput)

namespace {

using Clock = std::chrono::steady_clock;

// How long the mix thread sleeps when the ring is as full as it should be: a fraction of a block, so it tops
// the ring up soon after every device pull.
constexpr double kMixIdleSeconds = 0.005;

// The level of one block the mix thread wrote, kept until the device has taken it.
struct LevelRecord {
    int64_t end = 0;   // ring position after the block's last frame
    double sum = 0;    // float mode: sum of squares; 16-bit mode: sum of the left samples' magnitudes
    int64_t count = 0; // float mode: samples; 16-bit mode: half the samples
};

bool masked(int mask, int channel)
{
    return ((channel % 2 == 0) && !(mask & 1)) || ((channel % 2 == 1) && !(mask & 2));
}

} // namespace

// What the mix thread and the device's pull share. The ring and the counters are lock-free; the level records
// and the scratch blocks belong to the mix thread.
struct QVAudioOutput::Ahead {
    Ahead(std::weak_ptr<QVAudioOutputDataSource> s, int channels, int sampleRate, int dataType,
          const std::atomic<int>& mask)
        : source(std::move(s)), channels(channels), sampleRate(sampleRate), dataType(dataType), mask(mask),
          target((static_cast<int64_t>(std::ceil(kAheadSeconds * sampleRate)) + kMixBlockFrames - 1)
                 / kMixBlockFrames * kMixBlockFrames),
          // Twice the target: after a flush the frames the device still has to skip keep their room.
          ring(2 * target + 2 * kMixBlockFrames, channels * (dataType == 2 ? 2 : 4))
    {
        floats.assign(static_cast<size_t>(kMixBlockFrames * channels), 0.0f);
        shorts.assign(static_cast<size_t>(kMixBlockFrames * channels), 0);
        records.resize(static_cast<size_t>(ring.capacity() / kMixBlockFrames + 4));
        for (auto& d : pullNanos) d.store(0, std::memory_order_relaxed);
    }

    const std::weak_ptr<QVAudioOutputDataSource> source;
    const int channels;
    const int sampleRate;
    const int dataType;
    const std::atomic<int>& mask;
    const int64_t target; // frames kept mixed ahead
    AudioRing ring;

    // Mix thread control, set by the owner.
    std::atomic<bool> stopRequested{false};
    std::atomic<uint64_t> flushRequests{0};
    DispatchSemaphore wake{0};
    // Bumped by the mix thread whenever it has discarded the ring: the pull then starts afresh.
    std::atomic<uint64_t> discards{0};

    // The owner's: the mix thread's queue, and while the loop runs, what it signals when it ends.
    const std::shared_ptr<DispatchQueue> mixQueue = DispatchQueue::createSerial(QStringLiteral("audioMix"));
    std::shared_ptr<DispatchSemaphore> mixDone;

    // Mix thread only.
    uint64_t flushesDone = 0;
    std::vector<float> floats;
    std::vector<int16_t> shorts;
    std::vector<LevelRecord> records; // a circle: `recordCount` from `recordHead`
    size_t recordHead = 0;
    size_t recordCount = 0;
    LevelRecord heard;                // the blocks taken since the last post
    Clock::time_point lastPost{};

    // Device pull only (besides the atomics).
    bool fed = false;
    uint64_t discardsSeen = 0;
    std::atomic<int64_t> underruns{0};
    std::atomic<uint64_t> pulls{0};
    std::atomic<uint32_t> pullNanos[kPullRecords];

    // ---- mix thread ----

    void run()
    {
        while (!stopRequested.load()) {
            takeFlush();
            const bool wrote = ring.available() < target && ring.space() >= kMixBlockFrames && mixBlock();
            postHeardLevels();
            if (!wrote) wake.wait(kMixIdleSeconds);
        }
    }

    void takeFlush()
    {
        const uint64_t asked = flushRequests.load();
        if (asked == flushesDone) return;
        flushesDone = asked;
        discardNow();
    }

    // The ring and the levels not yet heard are thrown away (the mix thread's, or the owner's while it is stopped).
    void discardNow()
    {
        ring.discardWritten();
        recordHead = recordCount = 0;
        heard = {};
        discards.fetch_add(1);
    }

    // One block from the source into the ring; false when a flush came while it was pulled.
    bool mixBlock()
    {
        const uint64_t flushesBefore = flushRequests.load();
        const int maskNow = mask.load();
        LevelRecord level;
        const auto src = source.lock();
        const void* block;
        const long samples = static_cast<long>(kMixBlockFrames) * channels;
        if (dataType == 2) {
            std::fill(shorts.begin(), shorts.end(), int16_t{0});
            const long got = src ? std::clamp<long>(src->fillAudioData(shorts.data(), kMixBlockFrames, channels), 0,
                                                    kMixBlockFrames)
                                 : 0;
            std::fill(shorts.begin() + got * channels, shorts.end(), int16_t{0});
            // The samples at even positions (the left ones of a stereo buffer), as the mask leaves them.
            if (!masked(maskNow, 0))
                for (long i = 0; i < got * channels; i += 2) level.sum += std::abs(static_cast<int>(shorts[size_t(i)]));
            level.count = samples / 2;
            block = shorts.data();
        } else {
            std::fill(floats.begin(), floats.end(), 0.0f);
            const long got = src ? std::clamp<long>(src->fillFloatAudioData(floats.data(), kMixBlockFrames, channels),
                                                    0, kMixBlockFrames)
                                 : 0;
            std::fill(floats.begin() + got * channels, floats.end(), 0.0f);
            double sum = 0;
            for (long f = 0; f < got; ++f)
                for (int k = 0; k < channels; ++k) {
                    const double v = floats[size_t(f * channels + k)];
                    if (!masked(maskNow, k)) sum += v * v;
                }
            level.sum = sum;
            level.count = samples;
            block = floats.data();
        }
        if (flushRequests.load() != flushesBefore) return false; // pulled for the place the owner left
        ring.write(block, kMixBlockFrames);
        level.end = ring.writePosition();
        if (recordCount == records.size()) { // cannot happen while the ring holds fewer blocks; keeps the bound
            recordHead = (recordHead + 1) % records.size();
            --recordCount;
        }
        records[(recordHead + recordCount) % records.size()] = level;
        ++recordCount;
        return true;
    }

    // Adds the blocks the device has taken to what was heard, and posts it once kLevelInterval has passed.
    void postHeardLevels()
    {
        const int64_t taken = ring.readPosition();
        while (recordCount > 0 && records[recordHead].end <= taken) {
            heard.sum += records[recordHead].sum;
            heard.count += records[recordHead].count;
            recordHead = (recordHead + 1) % records.size();
            --recordCount;
        }
        const auto now = Clock::now();
        if (heard.count == 0 || now - lastPost < std::chrono::duration<double>(kLevelInterval)) return;
        lastPost = now;
        const LevelRecord level = heard;
        heard = {};
        auto& center = NotificationCenter::defaultCenter();
        if (dataType == 2) {
            const int64_t mean = static_cast<int64_t>(level.sum) / level.count;
            if (mean <= 0) return;
            const int db = static_cast<int>(20.0 * std::log10(double(mean)));
            if (db == 0) return;
            center.postNotification(kDBDataNotification, nullptr, {{kDBValueKey, db}, {kDBChannelKey, "left"}});
            return;
        }
        const float rms = static_cast<float>(std::sqrt(level.sum / double(level.count)));
        if (rms == 0.0f) return;
        const double db = 20.0 * std::log10(double(rms));
        center.postNotification(kDBDataNotification, nullptr, {{kDBValueKey, db}, {kDBChannelKey, "left"}});
        center.postNotification(kDBDataNotification, nullptr, {{kDBValueKey, db}, {kDBChannelKey, "right"}});
    }
};

// The device's data source: copies from the ring and masks, nothing else (no allocation, no lock, no wait).
class QVAudioOutput::Pull final : public AudioOutputDataSource {
public:
    explicit Pull(std::shared_ptr<Ahead> ahead) : a_(std::move(ahead)) {}

    long fillAudioData(void* data, long frames, int channels) override
    {
        Ahead& a = *a_;
        if (channels != a.channels || frames <= 0) return 0;
        const auto t0 = Clock::now();
        const uint64_t discards = a.discards.load();
        if (discards != a.discardsSeen) {
            a.discardsSeen = discards;
            a.fed = false; // starting afresh after a flush: the first pulls may find the ring short
        }
        const int64_t got = a.ring.read(data, frames);
        auto* bytes = static_cast<uint8_t*>(data);
        const int frameBytes = a.ring.frameBytes();
        std::memset(bytes + got * frameBytes, 0, static_cast<size_t>((frames - got) * frameBytes));
        if (a.dataType == 2) applyMask(static_cast<int16_t*>(data), got, channels);
        else applyMask(static_cast<float*>(data), got, channels);
        if (got == frames) {
            a.fed = true;
        } else if (a.fed) {
            a.fed = false;
            a.underruns.fetch_add(1, std::memory_order_relaxed);
        }
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
        const uint64_t i = a.pulls.fetch_add(1, std::memory_order_relaxed);
        a.pullNanos[i % kPullRecords].store(static_cast<uint32_t>(std::min<int64_t>(nanos, UINT32_MAX)),
                                            std::memory_order_relaxed);
        return frames;
    }

private:
    template <class T>
    void applyMask(T* samples, int64_t frames, int channels) const
    {
        const int mask = a_->mask.load();
        if ((mask & 3) == 3) return;
        for (int64_t f = 0; f < frames; ++f)
            for (int k = 0; k < channels; ++k)
                if (masked(mask, k)) samples[f * channels + k] = T{0};
    }

    const std::shared_ptr<Ahead> a_;
};

QVAudioOutput::QVAudioOutput(int channels, int sampleRate, std::weak_ptr<QVAudioOutputDataSource> source,
                             int audioDataType, AudioOutput::Backend backend, AudioOutput::Factory factory)
    : channels_(channels > 0 ? channels : 2), sampleRate_(sampleRate), dataType_(audioDataType == 2 ? 2 : 4),
      wanted_(backend), factory_(std::move(factory))
{
    ahead_ = std::make_shared<Ahead>(std::move(source), channels_, std::max(1, sampleRate_), dataType_, mask_);
    pull_ = std::make_shared<Pull>(ahead_);
}

QVAudioOutput::~QVAudioOutput() { stop(); }

void QVAudioOutput::ensureOutputLocked()
{
    if (output_) return;
    AudioOutputFormat format;
    format.sampleRate = sampleRate_;
    format.channels = channels_;
    format.sampleFormat = dataType_ == 2 ? SampleFormat::Int16 : SampleFormat::Float32;
    output_ = factory_ ? factory_(format, pull_) : AudioOutput::create(format, pull_, wanted_);
    if (!output_) {
        lastError_ = QStringLiteral("cannot open a sound device for %1 Hz, %2 channels").arg(sampleRate_).arg(channels_);
        qCWarning(lcAudioOutput) << lastError_ << "; playing silence";
        // The null output keeps the pace; it takes any format the device refused only when the format is sane.
        output_ = AudioOutput::create(format, pull_, AudioOutput::Backend::Null);
    } else if (output_->backend() == AudioOutput::Backend::Null && wanted_ != AudioOutput::Backend::Null) {
        lastError_ = QStringLiteral("no sound device; playing silence");
    }
}

void QVAudioOutput::startMixLocked()
{
    if (ahead_->mixDone) return;
    ahead_->stopRequested.store(false);
    // The loop runs as one long block on the mix queue; stopMixLocked() waits for it, so the ahead state
    // (shared with the block) is never left to a running loop after stop().
    ahead_->mixDone = std::make_shared<DispatchSemaphore>(0);
    ahead_->mixQueue->async([a = ahead_, done = ahead_->mixDone] {
        a->run();
        done->signal();
    });
}

void QVAudioOutput::stopMixLocked()
{
    if (!ahead_->mixDone) return;
    ahead_->stopRequested.store(true);
    ahead_->wake.signal();
    ahead_->mixDone->wait();
    ahead_->mixDone.reset();
    // A flush asked for while the loop ran and not taken yet.
    if (ahead_->flushRequests.load() != ahead_->flushesDone) {
        ahead_->flushesDone = ahead_->flushRequests.load();
        ahead_->discardNow();
    }
}

bool QVAudioOutput::play()
{
    ensureOutputLocked();
    startMixLocked();
    if (!output_ || output_->isPlaying()) return true;
    if (!output_->play()) {
        lastError_ = QStringLiteral("the sound device did not start");
        qCWarning(lcAudioOutput) << lastError_ << "; playing silence";
        output_ = AudioOutput::create(output_->format(), pull_, AudioOutput::Backend::Null);
        if (output_) output_->play();
    }
    return true;
}

void QVAudioOutput::stop()
{
    // The device first: once it is stopped nothing takes from the ring, and the mix loop can end.
    if (output_) output_->stop();
    stopMixLocked();
}

void QVAudioOutput::flush()
{
    if (ahead_->mixDone) {
        ahead_->flushRequests.fetch_add(1);
        ahead_->wake.signal();
        return;
    }
    // No mix loop and (since stop() stops the device first) no pull: the ring is the caller's.
    ahead_->discardNow();
}

double QVAudioOutput::bufferedSeconds() const
{
    return static_cast<double>(ahead_->ring.available()) / std::max(1, sampleRate_);
}

bool QVAudioOutput::isPlaying() const { return output_ && output_->isPlaying(); }

AudioOutput::Backend QVAudioOutput::backend() const { return output_ ? output_->backend() : AudioOutput::Backend::Null; }

QString QVAudioOutput::lastError() const { return lastError_; }

int64_t QVAudioOutput::framesPulled() const { return output_ ? output_->framesPulled() : 0; }

int64_t QVAudioOutput::underruns() const { return ahead_->underruns.load(std::memory_order_relaxed); }

std::vector<double> QVAudioOutput::pullDurations() const
{
    const uint64_t pulls = ahead_->pulls.load(std::memory_order_acquire);
    const uint64_t n = std::min<uint64_t>(pulls, kPullRecords);
    std::vector<double> out;
    out.reserve(n);
    for (uint64_t i = pulls - n; i < pulls; ++i)
        out.push_back(ahead_->pullNanos[i % kPullRecords].load(std::memory_order_relaxed) * 1e-9);
    return out;
}
