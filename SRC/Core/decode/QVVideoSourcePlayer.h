#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include "av/MediaPlayer.h"

// A silent media player that serves a file's frames to the render pipeline's video readers: the rule for
// which files it takes, whether their video codec is one of the usual system codecs, and seeks serialised by
// a lock (one seek with a completion in flight at a time; every other seek waits for it). The frames come from
// a PlayerVideoOutput the reader attaches to currentItem().
//
// Shared (std::shared_ptr) by its reader, then by the player cache. Any thread; the seek completions run on a
// serial queue of the player's own, never on the caller's.
class QVVideoSourcePlayer : public std::enable_shared_from_this<QVVideoSourcePlayer> {
public:
    using SeekCompletion = std::function<void(bool finished)>;

    // Refuses an empty path, the extensions vob, 3gp, avi, mpg, mpeg and ts (any case), and a file that
    // cannot be read or has no positive duration.
    static bool supportFile(const QString& path);
    // A muted player (volume 0) for a local file, or null when supportFile refuses it, when its video is the
    // animation codec "rle ", or when the link is not a local file.
    static std::shared_ptr<QVVideoSourcePlayer> playerWithURL(const QUrl& url);
    // Wraps a player made elsewhere (muted here); no file rule, no codec test (isAppleSupportDecoder NO).
    static std::shared_ptr<QVVideoSourcePlayer> playerWithPlayerItem(const std::shared_ptr<MediaPlayer>& item);
    // The 35 four-character codes of the usual system decoders; the comparison is exact (case matters).
    static bool getAppleFormatSupportWithCode(uint32_t code);

    ~QVVideoSourcePlayer();
    QVVideoSourcePlayer(const QVVideoSourcePlayer&) = delete;
    QVVideoSourcePlayer& operator=(const QVVideoSourcePlayer&) = delete;

    const std::shared_ptr<MediaPlayer>& player() const;
    // The player given to playerWithPlayerItem, while it lives (not owned); null for players made from a URL.
    std::shared_ptr<MediaPlayer> playerItem() const;
    // Our player plays one item and stands for it: outputs are attached to it, its duration is the item's.
    std::shared_ptr<MediaPlayer> currentItem() const { return player(); }

    bool isAsyncSeeking() const;
    bool isAppleSupportDecoder() const;
    MediaPlayer::Status status() const;
    QVError error() const;
    // Natural size of the first video track (not rotated); zero without video.
    QSizeF videoSize() const;
    // 1 upright, 2 turned 180, 3 turned 90, 4 turned 270 (-90), 0 any other angle; 1 without video.
    int orientation() const;

    float rate() const;
    void setRate(float rate);
    void play();
    void pause();
    void playImmediatelyAtRate(float rate);
    double currentTime() const;
    void cancelPendingPrerolls();

    // Seeks without completion: wait for the lock, pass the request on, release the lock at once.
    void seekToTime(double time);
    void seekToTime(double time, double toleranceBefore, double toleranceAfter);
    // Seeks with completion: before the player is ready, the completion is called at once with false;
    // otherwise the lock is held until the player reports the seek (or cancelPendingSeeks).
    void seekToTime(double time, SeekCompletion completion);
    void seekToTime(double time, double toleranceBefore, double toleranceAfter, SeekCompletion completion);
    // Our files carry no dates: a date seek moves nothing and completes with false (without the status test).
    void seekToDate(const QDateTime& date);
    void seekToDate(const QDateTime& date, SeekCompletion completion);
    // Drops the completion of the seek in flight (it is never called) and releases the lock.
    void cancelPendingSeeks();

    struct Impl;

private:
    QVVideoSourcePlayer();
    void asyncSeek(double time, double before, double after, SeekCompletion completion, bool byDate);
    void innerCompletion(uint64_t serial, bool finished);
    std::unique_ptr<Impl> d_;
};
