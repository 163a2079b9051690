/*
 * Plays one media file by tying a clock to a decoder that runs on its own serial queue. The clock
 * is an anchor (item time, host time) plus a rate, and every change of rate first moves the anchor
 * so that the play head does not jump. Repositioning is left in pendingSeek_ and comes back
 * through landSeek(), while copyFrame() and fillAudio() take pictures and sound that match the
 * clock. State is guarded by mutex_; callbacks and notifications are gathered in a Deferred under
 * the lock and run once it is released, since they may call back in.
 */
#include "av/detail/PlayerCore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <QLoggingCategory>

#include "av/MediaAsset.h"
#include "av/PlayedContent.h"
#include "av/PlayerVideoOutput.h"
#include "av/detail/PlayerDecoder.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"

Q_LOGGING_CATEGORY(lcPlayer, "quellix.av.player")

namespace av_detail {

// Shared by observers_, the caller's token and the scheduled blocks. The two flags are atomic
// because ticks read them without holding mutex_.
struct PlayerCore::TimeObserver {
    double interval = 1.0 / 30;
    std::shared_ptr<DispatchQueue> queue;
    std::function<void(double)> block;
    std::atomic<bool> removed{false};
    std::atomic<bool> ticking{false}; // a delayed tick is scheduled
};

namespace {

// One periodic tick chain per observer; it ends when the rate is 0 and is restarted by the next kick.
void scheduleTick(const std::weak_ptr<PlayerCore>& weak, const std::shared_ptr<PlayerCore::TimeObserver>& obs)
{
    // Holds the core weakly, so a running chain does not keep a player alive.
    obs->queue->after(obs->interval, [weak, obs] {
        if (obs->removed.load()) {
            obs->ticking.store(false);
            return;
        }
        auto core = weak.lock();
        if (!core) {
            obs->ticking.store(false);
            return;
        }
        if (core->rate() == 0) {
            obs->ticking.store(false);
            // A rate set between the read and the store found a chain running and started none.
            if (core->rate() != 0 && !obs->ticking.exchange(true)) scheduleTick(weak, obs);
            return;
        }
        obs->block(core->itemTimeForHostTime(MediaPlayer::hostTimeNow()));
        // The next delay starts after the block has returned, so a slow block stretches the period
        // instead of piling up ticks.
        scheduleTick(weak, obs);
    });
}

} // namespace

// NaN in duration_ and contentEnd_ means not known yet.
PlayerCore::PlayerCore(const QString& path, const MediaPlayer::Options& options, const void* owner)
    : path_(path),
      audioFactory_(options.audioOutputFactory),
      owner_(owner),
      duration_(std::nan("")),
      contentEnd_(std::nan("")),
      muted_(options.muted),
      volume_(std::clamp(std::isfinite(options.volume) ? options.volume : 1.0f, 0.0f, 1.0f))
{
}

PlayerCore::~PlayerCore()
{
    shutdown();
}

void PlayerCore::start()
{
    decoder_ = std::make_unique<PlayerDecoder>(*this);
    decodeQueue_ = DispatchQueue::createSerial(QStringLiteral("av.player.decode"));
    // The block holds its own reference to the semaphore, so its signal stays valid even if
    // shutdown() has already dropped decodeDone_.
    decodeDone_ = std::make_shared<DispatchSemaphore>(0);
    // shutdown() waits for the block, so the core outlives it.
    decodeQueue_->async([this, done = decodeDone_] {
        decoder_->run();
        done->signal();
    });
}

// Stops the decoder and waits for its block to end. It must not be called on the decode queue,
// which would then wait for itself.
void PlayerCore::shutdown()
{
    Deferred out;
    {
        std::scoped_lock lock(mutex_);
        // A second call, such as the destructor's after an explicit shutdown, does nothing.
        if (shutDown_) return;
        shutDown_ = true;
        quit_ = true;
        interrupted_.store(true);
        finishCompletionsLocked(UINT64_MAX, false, out);
        for (auto& o : observers_) o->removed.store(true);
        observers_.clear();
    }
    // From here the mutex must be free: the decoder's reports take it, and waiting with it held
    // would block both sides.
    cv_.notify_all();
    if (decodeDone_) {
        decodeDone_->wait();
        decodeDone_.reset();
    }
    // Only now has run() returned, so nothing uses the decoder any more.
    decoder_.reset();
    out.run();
}

// --- state

MediaPlayer::Status PlayerCore::status() const
{
    std::scoped_lock lock(mutex_);
    return status_;
}

QVError PlayerCore::error() const
{
    std::scoped_lock lock(mutex_);
    return error_;
}

std::shared_ptr<const MediaAsset> PlayerCore::asset() const
{
    std::scoped_lock lock(mutex_);
    return asset_;
}

double PlayerCore::duration() const
{
    std::scoped_lock lock(mutex_);
    // Still NaN when neither value is known.
    return std::isfinite(duration_) ? duration_ : contentEnd_;
}

double PlayerCore::endTimeLocked() const
{
    // The clock never runs on over the frozen last picture of a truncated file.
    const bool heldKnown = contentComplete_ || !std::isfinite(duration_);
    // Until the content is complete, contentEnd_ is just the furthest end noted so far; taken as
    // the end it could stop the clock early, so NaN is passed in its place.
    return PlayedContent::playEnd(duration_, heldKnown ? contentEnd_ : std::nan(""));
}

double PlayerCore::effectiveRateLocked() const
{
    // requestedRate_ is left alone while this is 0, so play picks up by itself once the file is
    // ready or the seek has landed.
    return status_ == MediaPlayer::Status::ReadyToPlay && !seeking_ ? requestedRate_ : 0.0;
}

double PlayerCore::reverseFloorLocked() const
{
    if (clockRate_ >= 0 || framesDirection_ >= 0 || reverseExhausted_ || !videoWantedLocked())
        return -std::numeric_limits<double>::infinity();
    if (!frames_.empty()) return frames_.back().time;
    if (current_.buffer) return current_.time;
    return -std::numeric_limits<double>::infinity();
}

double PlayerCore::timeLocked(double host) const
{
    // With an anchor of 10 s at host time 100 and rate 2, host time 103 gives 16 s.
    double t = anchorTime_ + clockRate_ * (host - anchorHost_);
    if (clockRate_ < 0) t = std::max(t, reverseFloorLocked());
    return std::clamp(t, 0.0, endTimeLocked());
}

void PlayerCore::reclockLocked(double host)
{
    // The time must be read while clockRate_ still has its old value; setting the rate first would
    // apply it to the time already played.
    anchorTime_ = timeLocked(host);
    anchorHost_ = host;
    clockRate_ = effectiveRateLocked();
}

double PlayerCore::itemTimeForHostTime(double host) const
{
    std::scoped_lock lock(mutex_);
    return timeLocked(host);
}

bool PlayerCore::audioWantedLocked() const
{
    return status_ == MediaPlayer::Status::ReadyToPlay && hasAudio_ && !muted_ && direction_ > 0;
}

bool PlayerCore::videoWantedLocked() const
{
    return status_ == MediaPlayer::Status::ReadyToPlay && hasVideo_ && output_ != nullptr;
}

// Asks the decoder to start again without a seek by the user, after a change of direction, output
// or mute. At most one request waits, so a new one merges into it. With holdClock the caller must
// refresh clockRate_ afterwards, as setRate() does, because only seeking_ is set here.
void PlayerCore::requestRepositionLocked(bool holdClock)
{
    if (status_ != MediaPlayer::Status::ReadyToPlay) return; // the file is read from its start once open
    if (holdClock) seeking_ = true;
    if (pendingSeek_) { // it reads the new state when taken
        pendingSeek_->holdClock = pendingSeek_->holdClock || holdClock;
        return;
    }
    if (activeSeek_) {
        // Reusing the request in flight keeps its target, tolerances and generation, so a user's
        // seek still completes under its own number.
        pendingSeek_ = activeSeek_; // start the seek in flight again under the new state
        pendingSeek_->holdClock = pendingSeek_->holdClock || holdClock;
        return;
    }
    // Marked internal and without a target time: landSeek() will not move the play head for it.
    pendingSeek_ = SeekRequest{std::nan(""), 0, 0, true, 0, holdClock};
}

// --- rate and clock

float PlayerCore::rate() const
{
    std::scoped_lock lock(mutex_);
    return requestedRate_;
}

void PlayerCore::setRate(float rate)
{
    // NaN or an infinite rate is treated as a pause.
    if (!std::isfinite(rate)) rate = 0;
    Deferred out;
    {
        std::scoped_lock lock(mutex_);
        const double now = MediaPlayer::hostTimeNow();
        anchorTime_ = timeLocked(now);
        anchorHost_ = now;
        const bool changed = rate != requestedRate_;
        requestedRate_ = rate;
        // A rate of 0 keeps the last direction, so pausing and resuming the same way needs no
        // repositioning.
        const int dir = rate > 0 ? 1 : rate < 0 ? -1 : direction_;
        if (dir != direction_) {
            direction_ = dir;
            // The queued pictures are in the order of the old direction and would be judged
            // wrongly by the new one.
            frames_.clear();
            // The play head waits for the first picture of the new direction instead of running ahead.
            requestRepositionLocked(true);
        }
        clockRate_ = effectiveRateLocked();
        if (changed) kickObserversLocked(out);
    }
    cv_.notify_all();
    out.run();
}

// Stops the clock at either end of the item and otherwise returns the host seconds left until it
// gets there. With the end at 10, the head at 7 and rate 2 that is 1.5. Infinity means there is
// nothing to wait for: the clock is at rest, has just been stopped, or has no known end.
double PlayerCore::checkBoundsLocked(double host, Deferred& out)
{
    if (status_ != MediaPlayer::Status::ReadyToPlay || clockRate_ == 0) return std::numeric_limits<double>::infinity();
    double raw = anchorTime_ + clockRate_ * (host - anchorHost_);
    if (clockRate_ < 0) raw = std::max(raw, reverseFloorLocked());
    const double end = endTimeLocked();
    if (clockRate_ > 0) {
        if (!std::isfinite(end)) return std::numeric_limits<double>::infinity();
        if (raw < end) return (end - raw) / clockRate_;
        anchorTime_ = end;
        postLocked(kMediaPlayerDidPlayToEndTimeNotification, out);
    } else {
        if (raw > 0) return raw / -clockRate_;
        anchorTime_ = 0; // backward play stops at the start without an end notification
    }
    anchorHost_ = host;
    // The requested rate is cleared too, so rate() reads 0 and the observers' tick chains end.
    requestedRate_ = 0;
    clockRate_ = 0;
    kickObserversLocked(out);
    return std::numeric_limits<double>::infinity();
}

// --- seeking

void PlayerCore::seek(double time, double before, double after, MediaPlayer::SeekCompletion completion,
                      std::shared_ptr<DispatchQueue> queue)
{
    if (!queue) queue = DispatchQueue::main();
    Deferred out;
    {
        std::scoped_lock lock(mutex_);
        if (status_ == MediaPlayer::Status::Failed || shutDown_) {
            // A seek that cannot run still answers, with false and through the queue, never inside
            // this call.
            if (completion) out.add([queue, completion] { queue->async([completion] { completion(false); }); });
        } else {
            if (!std::isfinite(time)) time = 0;
            before = std::isnan(before) || before < 0 ? 0 : before;
            after = std::isnan(after) || after < 0 ? 0 : after;
            // Each seek gets a higher generation than the last. Seek 4 therefore ends all
            // completions up to 3 with false, and landSeek() can later find its own by number.
            const uint64_t g = ++nextGeneration_;
            finishCompletionsLocked(g - 1, false, out); // seeks it replaces
            if (completion) completions_.push_back({g, std::move(completion), queue});
            pendingSeek_ = SeekRequest{time, before, after, false, g};
            const double now = MediaPlayer::hostTimeNow();
            // The play head shows the target at once; seeking_ then holds it there until the
            // decoder lands.
            anchorTime_ = std::clamp(time, 0.0, endTimeLocked());
            anchorHost_ = now;
            seeking_ = true;
            clockRate_ = effectiveRateLocked();
        }
    }
    cv_.notify_all();
    out.run();
}

void PlayerCore::cancelPendingSeeks()
{
    Deferred out;
    {
        std::scoped_lock lock(mutex_);
        // Only the completions are answered. The seek itself goes on and still moves the play head
        // when it lands.
        finishCompletionsLocked(UINT64_MAX, false, out);
    }
    out.run();
}

// Answers waiting completions, each on its own queue: with `exact` the one generation given,
// otherwise that one and all before it. UINT64_MAX thus covers all of them.
void PlayerCore::finishCompletionsLocked(uint64_t upToGeneration, bool finished, Deferred& out, bool exact)
{
    for (auto it = completions_.begin(); it != completions_.end();) {
        if (exact ? it->generation == upToGeneration : it->generation <= upToGeneration) {
            auto block = std::move(it->block);
            auto queue = std::move(it->queue);
            out.add([queue, block, finished] { queue->async([block, finished] { block(finished); }); });
            it = completions_.erase(it);
        } else {
            ++it;
        }
    }
}

// Called once the decoder has repositioned; `landing` is the time it reached. An internal request
// that did not hold the clock changes nothing here but activeSeek_, as the clock kept running
// meanwhile.
void PlayerCore::landSeek(const SeekRequest& request, double landing)
{
    Deferred out;
    {
        std::scoped_lock lock(mutex_);
        if (pendingSeek_) return; // replaced or restarted: the next repositioning lands instead
        activeSeek_.reset();
        if (request.internal && request.holdClock) {
            anchorHost_ = MediaPlayer::hostTimeNow(); // the clock held still; it runs again from where it stood
            seeking_ = false;
            clockRate_ = effectiveRateLocked();
            kickObserversLocked(out);
        } else if (!request.internal) {
            const double now = MediaPlayer::hostTimeNow();
            // The landing may differ from the requested time, so the clock is set to where the
            // decoder really is: a seek to 5.0 that lands at 4.8 plays on from 4.8.
            anchorTime_ = std::clamp(landing, 0.0, endTimeLocked());
            anchorHost_ = now;
            seeking_ = false;
            clockRate_ = effectiveRateLocked();
            // Exact, so success is reported for this seek alone.
            finishCompletionsLocked(request.generation, true, out, true);
            postLocked(kMediaPlayerTimeJumpedNotification, out);
            kickObserversLocked(out);
        }
    }
    cv_.notify_all();
    out.run();
}

// --- the decode thread's reports

void PlayerCore::becomeReady(std::shared_ptr<const MediaAsset> asset, bool video, bool audio)
{
    Deferred out;
    {
        std::scoped_lock lock(mutex_);
        asset_ = std::move(asset);
        duration_ = asset_->hasDuration() ? asset_->duration() : std::nan("");
        hasVideo_ = video;
        hasAudio_ = audio;
        seekable_ = asset_->isSeekable();
        status_ = MediaPlayer::Status::ReadyToPlay;
        // A seek made before the file was open had no known end to be limited by; now it is
        // clamped.
        anchorTime_ = std::clamp(anchorTime_, 0.0, endTimeLocked());
        // Moving the host anchor keeps the time spent opening the file from counting as played.
        anchorHost_ = MediaPlayer::hostTimeNow();
        clockRate_ = effectiveRateLocked();
        // The decoder starts at the head of the file; backward play asked for before opening needs a start.
        if (direction_ < 0) requestRepositionLocked();
        postLocked(kMediaPlayerStatusDidChangeNotification, out);
        kickObserversLocked(out);
    }
    cv_.notify_all();
    out.run();
}

void PlayerCore::fail(const QVError& error)
{
    Deferred out;
    {
        std::scoped_lock lock(mutex_);
        status_ = MediaPlayer::Status::Failed;
        error_ = error;
        pendingSeek_.reset();
        activeSeek_.reset();
        seeking_ = false;
        clockRate_ = 0;
        // No decoder will land these seeks now, so their callers are told false.
        finishCompletionsLocked(UINT64_MAX, false, out);
        postLocked(kMediaPlayerStatusDidChangeNotification, out);
    }
    qCInfo(lcPlayer) << "cannot play" << path_ << error.localizedDescription();
    out.run();
}

void PlayerCore::noteContentComplete()
{
    std::scoped_lock lock(mutex_);
    // From here on endTimeLocked() takes contentEnd_ as the real end of the content.
    contentComplete_ = true;
}

void PlayerCore::noteContentEnd(double end)
{
    if (!std::isfinite(end)) return;
    std::scoped_lock lock(mutex_);
    // Written as a negation so that the first report replaces NaN, which compares false with
    // everything. After that the value only grows: 4 followed by 3 stays 4.
    if (!(contentEnd_ >= end)) contentEnd_ = end;
}

// --- volume and mute

float PlayerCore::volume() const
{
    std::scoped_lock lock(mutex_);
    return volume_;
}

void PlayerCore::setVolume(float v)
{
    std::scoped_lock lock(mutex_);
    volume_ = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
}

bool PlayerCore::isMuted() const
{
    std::scoped_lock lock(mutex_);
    return muted_;
}

void PlayerCore::setMuted(bool muted)
{
    {
        std::scoped_lock lock(mutex_);
        if (muted == muted_) return;
        muted_ = muted;
        // Sound starts again from the play head: the decoder repositions so both streams meet there.
        if (!muted && audioWantedLocked()) requestRepositionLocked();
    }
    cv_.notify_all();
}

// --- time observers and notifications

MediaPlayer::TimeObserverToken PlayerCore::addTimeObserver(double interval, std::function<void(double)> block,
                                                           std::shared_ptr<DispatchQueue> queue)
{
    auto obs = std::make_shared<TimeObserver>();
    // At least a millisecond, so that an interval of 0 or less does not make the chain spin.
    obs->interval = std::isfinite(interval) ? std::max(interval, 0.001) : 1.0 / 30;
    obs->queue = queue ? std::move(queue) : DispatchQueue::main();
    obs->block = std::move(block);
    bool running = false;
    {
        std::scoped_lock lock(mutex_);
        // The token is still returned but was never registered, so the block is not called.
        if (shutDown_ || !obs->block) return obs;
        observers_.push_back(obs);
        running = requestedRate_ != 0;
    }
    // The exchange lets just one caller start a chain, even if a kick comes at the same moment.
    if (running && !obs->ticking.exchange(true)) scheduleTick(weak_from_this(), obs);
    return obs;
}

// Blocks already queued see the flag and return, but one that is running is not waited for, so it
// may still finish after this call.
void PlayerCore::removeTimeObserver(const MediaPlayer::TimeObserverToken& token)
{
    std::scoped_lock lock(mutex_);
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        if (*it == token) {
            (*it)->removed.store(true);
            observers_.erase(it);
            return;
        }
    }
}

// Gives each observer one call right away, then restarts its tick chain if it had ended. It goes
// by the requested rate, so ticks continue while a seek holds the clock.
void PlayerCore::kickObserversLocked(Deferred& out)
{
    const bool running = requestedRate_ != 0;
    std::weak_ptr<PlayerCore> weak = weak_from_this();
    for (const auto& obs : observers_) {
        out.add([weak, obs, running] {
            // The block runs on the observer's queue after the mutex is released;
            // itemTimeForHostTime() locks it again.
            obs->queue->async([weak, obs] {
                if (obs->removed.load()) return;
                if (auto core = weak.lock()) obs->block(core->itemTimeForHostTime(MediaPlayer::hostTimeNow()));
            });
            if (running && !obs->ticking.exchange(true)) scheduleTick(weak, obs);
        });
    }
}

void PlayerCore::postLocked(const char* name, Deferred& out)
{
    std::weak_ptr<PlayerCore> weak = weak_from_this();
    const QString n = QString::fromLatin1(name);
    out.add([weak, n] {
        // Posted on the main queue with `owner_` as the sender, and dropped if the core is gone by
        // then.
        DispatchQueue::main()->async([weak, n] {
            auto core = weak.lock();
            if (!core) return;
            NotificationCenter::defaultCenter().postNotification(n, core->owner_);
        });
    });
}

// --- video output

void PlayerCore::setOutput(const std::shared_ptr<PlayerVideoOutput>& output)
{
    {
        std::scoped_lock lock(mutex_);
        if (output == output_) return;
        output_ = output;
        if (output) {
            const auto& s = output->settings();
            outputFormat_ = VideoFormat{s.pixelFormat, s.width, s.height};
        }
        ++outputGeneration_;
        // Pictures decoded for the former output may have another format or size, so none is
        // carried over.
        frames_.clear();
        current_ = {};
        currentHandedOut_ = false;
        if (output && hasVideo_) requestRepositionLocked();
    }
    cv_.notify_all();
}

std::shared_ptr<PlayerVideoOutput> PlayerCore::output() const
{
    std::scoped_lock lock(mutex_);
    return output_;
}

// Whether a picture's turn has come, with a microsecond of slack. One at 2.0 lasting 0.04 is due
// from 2.0 on when playing forward, and once the clock falls below 2.04 when playing backward.
bool PlayerCore::dueLocked(const QueuedFrame& f, double t) const
{
    if (framesDirection_ > 0) return f.time <= t + 1e-6;
    return t < f.time + f.duration - 1e-6;
}

// Must agree with copyFrame(): the first picture counts as new even before it is due, and so does
// a current one that was not handed out.
bool PlayerCore::hasNewFrame(double itemTime) const
{
    std::scoped_lock lock(mutex_);
    if (!frames_.empty() && (dueLocked(frames_.front(), itemTime) || !current_.buffer)) return true;
    return current_.buffer && !currentHandedOut_;
}

std::shared_ptr<PixelBuffer> PlayerCore::copyFrame(double itemTime, double* displayTime)
{
    std::shared_ptr<PixelBuffer> result;
    bool popped = false;
    {
        std::scoped_lock lock(mutex_);
        // Takes every picture that is due and keeps the last, so a caller that polls late skips
        // the ones in between.
        while (!frames_.empty() && dueLocked(frames_.front(), itemTime)) {
            current_ = std::move(frames_.front());
            frames_.pop_front();
            popped = true;
        }
        // Before its first picture is due, an output shows the first one it has.
        if (!current_.buffer && !frames_.empty()) {
            current_ = std::move(frames_.front());
            frames_.pop_front();
            popped = true;
        }
        if (popped) currentHandedOut_ = false;
        if (current_.buffer) {
            currentHandedOut_ = true;
            if (displayTime) *displayTime = current_.time;
        }
        result = current_.buffer;
    }
    // The queue has shrunk, so whoever waits on cv_ should look again.
    if (popped) cv_.notify_all();
    return result;
}

// --- sound

void PlayerCore::consumeRingLocked(long frames)
{
    const size_t capacity = ringChannels_ > 0 ? ring_.size() / ringChannels_ : 0;
    if (capacity == 0 || frames <= 0) return;
    // Asking for more than is stored just empties the ring.
    frames = std::min(frames, ringCount_);
    // In a ring of 1000 frames, dropping 200 from head 900 wraps to head 100. ringTime_ moves
    // along, so it stays the item time of the frame at the head.
    ringHead_ = (ringHead_ + static_cast<size_t>(frames)) % capacity;
    ringCount_ -= frames;
    ringTime_ += static_cast<double>(frames) / ringRate_;
}

// Returns the frames filled, leading silence included, or 0 when there is nothing to play. Sound
// is given only at normal speed.
long PlayerCore::fillAudio(float* data, long frames, int channels)
{
    long written = 0;
    {
        std::scoped_lock lock(mutex_);
        if (std::fabs(clockRate_ - 1.0) > 1e-6 || muted_ || ringCount_ == 0 || channels != ringChannels_
            || ringRate_ <= 0)
            return 0;
        // What is handed over now is heard audioLatency_ later, so it is matched to the clock at
        // that moment.
        const double t = timeLocked(MediaPlayer::hostTimeNow() + audioLatency_);
        const double drift = ringTime_ - t;
        long offset = 0;
        if (drift < -kAudioMaxDrift) {
            // The sound lags, so the stale part is dropped: at 48000 Hz, a ring at 9.5 s against a
            // clock at 10.0 s loses 24000 frames.
            consumeRingLocked(static_cast<long>(std::llround(-drift * ringRate_)));
        } else if (drift > kAudioMaxDrift) {
            // The sound is ahead. At 48000 Hz a lead of 0.1 s skips 4800 frames, or the whole
            // request if that is shorter. These frames are passed over, not written, so the buffer
            // must already hold zeros.
            offset = std::min(frames, static_cast<long>(std::llround(drift * ringRate_))); // silence first
        }
        const size_t capacity = ring_.size() / ringChannels_;
        long n = std::min(frames - offset, ringCount_);
        const float gain = volume_;
        float* dst = data + static_cast<size_t>(offset) * channels;
        long done = 0;
        while (done < n) {
            const size_t at = (ringHead_ + static_cast<size_t>(done)) % capacity;
            // Copies up to the ring's physical end, then goes on from its start.
            const long run = std::min<long>(n - done, static_cast<long>(capacity - at));
            const float* src = ring_.data() + at * ringChannels_;
            const size_t count = static_cast<size_t>(run) * channels;
            for (size_t i = 0; i < count; ++i) dst[i] = src[i] * gain;
            dst += count;
            done += run;
        }
        consumeRingLocked(n);
        written = offset + n;
    }
    cv_.notify_all();
    return written;
}

} // namespace av_detail
