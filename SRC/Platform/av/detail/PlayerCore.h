#pragma once

// The state of one MediaPlayer, shared by its public object, its video output, the sound output's audio
// thread and its decode thread. Every field below `mutex_` is guarded by it; each holder keeps it only for
// short steps (never while decoding, converting or calling out).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QString>

#include "av/MediaPlayer.h"
#include "av/detail/StreamDecoding.h"

class DispatchQueue;
class DispatchSemaphore;

namespace av_detail {

class PlayerDecoder;

// A picture waiting in the output queue, with its item time and how long it is shown.
struct QueuedFrame {
    double time = 0;
    double duration = 0;
    std::shared_ptr<PixelBuffer> buffer;
};

// A repositioning of the decoder: a caller's seek, or an internal one (direction change, output attached,
// sound unmuted) that keeps the clock and has no completion.
struct SeekRequest {
    double time = 0;
    double before = 0;
    double after = 0;
    bool internal = false;
    uint64_t generation = 0;
    bool holdClock = false; // internal: the clock waits for it to land (a change of direction)
};

// Blocks to run once the mutex is released (completions, notifications, observer calls).
struct Deferred {
    std::vector<std::function<void()>> blocks;
    void add(std::function<void()> b) { blocks.push_back(std::move(b)); }
    void run()
    {
        for (auto& b : blocks) b();
        blocks.clear();
    }
};

class PlayerCore : public std::enable_shared_from_this<PlayerCore> {
public:
    // How many pictures the decode thread keeps ready ahead of the clock: enough to ride out a slow frame at
    // 4x while bounding memory (6 BGRA 1080p frames are 50 MB).
    static constexpr size_t kVideoQueueFrames = 6;
    // Seconds of decoded sound kept ahead of the audio thread.
    static constexpr double kAudioRingSeconds = 0.75;
    // Sound further than this from the clock is dropped or delayed to meet it again.
    static constexpr double kAudioMaxDrift = 0.04;

    PlayerCore(const QString& path, const MediaPlayer::Options& options, const void* owner);
    ~PlayerCore();

    void start();
    // Stops and joins the decode thread and completes outstanding seeks with false; idempotent.
    void shutdown();

    // --- the player's operations
    QString path() const { return path_; }
    MediaPlayer::Status status() const;
    QVError error() const;
    std::shared_ptr<const MediaAsset> asset() const;
    double duration() const;
    float rate() const;
    void setRate(float rate);
    double itemTimeForHostTime(double host) const;
    void seek(double time, double before, double after, MediaPlayer::SeekCompletion completion,
              std::shared_ptr<DispatchQueue> queue);
    void cancelPendingSeeks();
    float volume() const;
    void setVolume(float v);
    bool isMuted() const;
    void setMuted(bool muted);
    MediaPlayer::TimeObserverToken addTimeObserver(double interval, std::function<void(double)> block,
                                                   std::shared_ptr<DispatchQueue> queue);
    void removeTimeObserver(const MediaPlayer::TimeObserverToken& token);
    void setOutput(const std::shared_ptr<PlayerVideoOutput>& output);
    std::shared_ptr<PlayerVideoOutput> output() const;

    // --- the video output's operations
    bool hasNewFrame(double itemTime) const;
    std::shared_ptr<PixelBuffer> copyFrame(double itemTime, double* displayTime);

    // --- the audio thread: interleaved float samples of the ring, following the clock
    long fillAudio(float* data, long frames, int channels);

    struct TimeObserver;

private:
    friend class PlayerDecoder;

    double timeLocked(double host) const;
    // Backward play with pictures: the clock goes no lower than the earliest picture decoded so far until the
    // decoder brings earlier ones (or reports the start), so it follows the pictures shown instead of running
    // ahead of a decoder that falls behind. -inf when nothing holds it.
    double reverseFloorLocked() const;
    double endTimeLocked() const;
    double effectiveRateLocked() const;
    // Anchors the clock at its current value, then lets it run at the effective rate.
    void reclockLocked(double host);
    void requestRepositionLocked(bool holdClock = false);
    bool audioWantedLocked() const;
    bool videoWantedLocked() const;
    bool dueLocked(const QueuedFrame& f, double t) const;
    // Ends forward play at the end and backward play at 0; returns seconds until that happens (inf: never).
    double checkBoundsLocked(double host, Deferred& out);
    // The decode thread's reports.
    void becomeReady(std::shared_ptr<const MediaAsset> asset, bool video, bool audio);
    void fail(const QVError& error);
    void landSeek(const SeekRequest& request, double landing);
    void noteContentEnd(double end);
    // Every wanted stream has been read to its end: a file whose content stops well before its stated length
    // (a truncated file) ends at its content's end from now on.
    void noteContentComplete();
    void finishCompletionsLocked(uint64_t upToGeneration, bool finished, Deferred& out, bool exact = false);
    void kickObserversLocked(Deferred& out);
    void postLocked(const char* name, Deferred& out);
    void consumeRingLocked(long frames);

    const QString path_;
    const MediaPlayer::AudioOutputFactory audioFactory_;
    const void* const owner_; // the MediaPlayer, as notification sender; never dereferenced

    std::unique_ptr<PlayerDecoder> decoder_;
    // The decode loop runs as one long block on this queue; `decodeDone_` is signalled when it returns.
    std::shared_ptr<DispatchQueue> decodeQueue_;
    std::shared_ptr<DispatchSemaphore> decodeDone_;

    // Set once the player goes away: the decode thread's demuxer gives up a slow open, probe or read at once
    // (its interrupt callback reads this), so dropping a player never waits on a slow or damaged file.
    std::atomic<bool> interrupted_{false};

    mutable std::mutex mutex_;
    std::condition_variable cv_; // wakes the decode thread
    // Guarded by mutex_:
    bool quit_ = false;
    bool shutDown_ = false;
    MediaPlayer::Status status_ = MediaPlayer::Status::Unknown;
    QVError error_;
    std::shared_ptr<const MediaAsset> asset_;
    double duration_;   // NaN while unknown
    double contentEnd_; // end of the last decoded frame or sound, learned at the end of the file
    bool contentComplete_ = false; // every wanted stream was read to its end once: contentEnd_ is the file's
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    bool seekable_ = false;

    float requestedRate_ = 0;
    int direction_ = 1; // +1 forwards, -1 backwards: the order in which frames are decoded and queued
    double anchorTime_ = 0;
    double anchorHost_ = 0;
    double clockRate_ = 0;
    bool seeking_ = false; // a caller's seek is in flight: the clock waits for it to land

    std::optional<SeekRequest> pendingSeek_;
    std::optional<SeekRequest> activeSeek_;
    struct Completion {
        uint64_t generation;
        MediaPlayer::SeekCompletion block;
        std::shared_ptr<DispatchQueue> queue;
    };
    std::vector<Completion> completions_;
    uint64_t nextGeneration_ = 0;
    uint64_t positionGeneration_ = 0; // bumps each time the decoder repositions; stale pushes are dropped

    bool muted_ = false;
    float volume_ = 1.0f;

    std::shared_ptr<PlayerVideoOutput> output_;
    VideoFormat outputFormat_;
    uint64_t outputGeneration_ = 0;
    std::deque<QueuedFrame> frames_;
    int framesDirection_ = 1;
    bool reverseExhausted_ = false; // backward decoding has no earlier picture to bring
    QueuedFrame current_;
    bool currentHandedOut_ = false;

    std::vector<float> ring_; // interleaved; capacity ring_.size() / ringChannels_ frames
    size_t ringHead_ = 0;
    long ringCount_ = 0; // frames
    double ringTime_ = 0; // item time of the frame at ringHead_
    int ringChannels_ = 0;
    int ringRate_ = 0;
    double audioLatency_ = 0;

    std::vector<std::shared_ptr<TimeObserver>> observers_;
};

} // namespace av_detail
