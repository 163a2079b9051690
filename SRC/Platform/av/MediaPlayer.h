#pragma once

#include <functional>
#include <limits>
#include <memory>

#include <QSizeF>
#include <QString>

#include "Platform/audio/AudioOutput.h"
#include "foundation/QVError.h"

class DispatchQueue;
class MediaAsset;
class PlayerVideoOutput;

namespace av_detail {
class PlayerCore;
}

// Posted on the default notification center, on the main queue, with the player (MediaPlayer*) as sender.
// Observe with the player as object to hear one player only.
inline constexpr char kMediaPlayerStatusDidChangeNotification[] = "MediaPlayerStatusDidChangeNotification";
// Forward playback reached the end of the item; the player's rate is 0 from then on.
inline constexpr char kMediaPlayerDidPlayToEndTimeNotification[] = "MediaPlayerDidPlayToEndTimeNotification";
// The item's time moved other than by playing: a seek landed.
inline constexpr char kMediaPlayerTimeJumpedNotification[] = "MediaPlayerTimeJumpedNotification";

// Plays one media file: opens it on a decode thread of its own, keeps an item clock that runs at the chosen
// rate (negative rates play backwards, decoding the groups of pictures before the play head and handing their
// frames out last first), hands decoded pictures to an attached PlayerVideoOutput and, at rate 1 and not
// muted, plays the sound through an AudioOutput. Times are item seconds (0 at the start of the file).
//
// Shared (std::shared_ptr) by its owner; every operation may be called from any thread. Status changes, end
// and time-jump notifications, time observers and (by default) seek completions arrive on the main queue.
// The sound is muted at rates other than 1.
class MediaPlayer {
public:
    enum class Status { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
    using SeekCompletion = std::function<void(bool finished)>;
    using TimeObserverToken = std::shared_ptr<void>;
    using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(
        const AudioOutputFormat&, std::weak_ptr<AudioOutputDataSource>)>;

    struct Options {
        bool muted = false;
        float volume = 1.0f;
        // How the sound output is made (by default AudioOutput::create with Backend::Automatic).
        AudioOutputFactory audioOutputFactory;
    };

    static constexpr double kInfiniteTolerance = std::numeric_limits<double>::infinity();

    // Starts opening the file; status() is Unknown until the decode thread has opened it.
    static std::shared_ptr<MediaPlayer> create(const QString& path, const Options& options);
    static std::shared_ptr<MediaPlayer> create(const QString& path) { return create(path, Options{}); }
    // Seconds of the monotonic clock that host times are measured in.
    static double hostTimeNow();

    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    QString path() const;
    Status status() const;
    // The reason of the Failed status; empty otherwise.
    QVError error() const;
    // The file's facts; null until ready.
    std::shared_ptr<const MediaAsset> asset() const;
    // Item duration in seconds; NaN while unknown (not ready yet, or the file gives none).
    double duration() const;
    bool isDurationKnown() const;
    // The video's natural size turned by its rotation; zero without video or before ready.
    QSizeF presentationSize() const;
    bool canPlayFastForward() const;
    bool canPlayReverse() const;

    // Rate: 0 paused, 1 normal, other values faster, slower or backwards. Set before ready, it applies once
    // the file is open. At the end (forwards) or the start (backwards) the rate falls back to 0.
    float rate() const;
    void setRate(float rate);
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }
    void playImmediatelyAtRate(float rate) { setRate(rate); }

    double currentTime() const;
    double itemTimeForHostTime(double hostTime) const;

    // Moves the play head to a time within [time - before, time + after]: with infinite tolerances to the key
    // frame before it, with zero tolerances exactly. The completion (on `queue`, the main queue when null)
    // gets true when the seek landed, false when a later seek or cancelPendingSeeks replaced it or the player
    // failed or went away. Every completion is called exactly once.
    void seekToTime(double time, double toleranceBefore = kInfiniteTolerance,
                    double toleranceAfter = kInfiniteTolerance, SeekCompletion completion = {},
                    std::shared_ptr<DispatchQueue> queue = {});
    // Completes every outstanding seek with false; the play head still goes where it was sent.
    void cancelPendingSeeks();

    float volume() const;
    void setVolume(float volume); // 0..1
    bool isMuted() const;
    void setMuted(bool muted);

    // Calls `block` with the current time every `interval` seconds of wall time while the rate is not 0, and
    // once whenever the rate changes or a seek lands. `queue` null means the main queue. Remove on that queue
    // to be sure the block is not called any more.
    TimeObserverToken addPeriodicTimeObserver(double interval, std::function<void(double)> block,
                                              std::shared_ptr<DispatchQueue> queue = {});
    void removeTimeObserver(const TimeObserverToken& token);

    // The one output that receives this player's pictures (null detaches). Attaching repositions the decoder
    // at the current time so that the output's frames start there.
    void setVideoOutput(std::shared_ptr<PlayerVideoOutput> output);
    std::shared_ptr<PlayerVideoOutput> videoOutput() const;

private:
    MediaPlayer() = default;
    std::shared_ptr<av_detail::PlayerCore> core_;
};
