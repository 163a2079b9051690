#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <QSizeF>
#include <QString>

class QVPlayerCacheObject;
class QVVideoSourcePlayer;

// The process-wide cache of released system-source players: a reader rebuilt for the same file at the same
// render size takes a prepared player, the one whose stored file time is nearest to where it starts. Entries
// leave when taken (each player goes to one taker), cleared, or pushed out as the least recently released
// past kMaxPlayers. One shared instance (defaultCache()); thread-safe.
class QVVideoSourcePlayerCache {
public:
    // Idle players kept: each holds an open file, decoders and a decode thread; a project that cuts one
    // file into a few clips reuses them, more are rarely taken again.
    static constexpr size_t kMaxPlayers = 6;

    static QVVideoSourcePlayerCache& defaultCache();

    QVVideoSourcePlayerCache();
    ~QVVideoSourcePlayerCache();
    QVVideoSourcePlayerCache(const QVVideoSourcePlayerCache&) = delete;
    QVVideoSourcePlayerCache& operator=(const QVVideoSourcePlayerCache&) = delete;

    // Stores nothing when QVPlayerCacheObject::objectWithPlayer refuses the entry.
    void addPlayer(std::shared_ptr<QVVideoSourcePlayer> player, const QString& path, double time,
                   const QSizeF& renderSize);
    // Takes the entry of this path and exactly this size whose time is nearest (the earlier one on a tie).
    std::shared_ptr<QVVideoSourcePlayer> playerForPath(const QString& path, const QSizeF& renderSize, double time);
    // The same without the size condition.
    std::shared_ptr<QVVideoSourcePlayer> playerForPath(const QString& path, double time);
    void clearPlayerForPath(const QString& path);
    void clearAllPlayer();

    size_t count() const;

private:
    std::shared_ptr<QVVideoSourcePlayer> take(const QString& path, const QSizeF* size, double time);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<QVPlayerCacheObject>> playersInfo_; // guarded by mutex_; insertion order
};
