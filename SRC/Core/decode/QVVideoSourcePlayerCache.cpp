/*
 * Keeps released players in a vector under a mutex, oldest at the front. addPlayer appends and
 * trims from the front, while both playerForPath overloads go through take, which removes the
 * entry it hands out. Code that drops entries moves them into a local that outlives the lock, so
 * closing a player does not hold up other threads.
 */
#include "decode/QVVideoSourcePlayerCache.h"

#include <cmath>

#include "decode/QVPlayerCacheObject.h"
#include "decode/QVVideoSourcePlayer.h"

QVVideoSourcePlayerCache& QVVideoSourcePlayerCache::defaultCache()
{
    // Never destroyed: a render released on a worker thread may still clear it while the process exits.
    static auto* cache = new QVVideoSourcePlayerCache;
    return *cache;
}

QVVideoSourcePlayerCache::QVVideoSourcePlayerCache() = default;

QVVideoSourcePlayerCache::~QVVideoSourcePlayerCache() = default;

void QVVideoSourcePlayerCache::addPlayer(std::shared_ptr<QVVideoSourcePlayer> player, const QString& path,
                                         double time, const QSizeF& renderSize)
{
    auto entry = QVPlayerCacheObject::objectWithPlayer(std::move(player), path, time, renderSize);
    if (!entry) return;
    std::vector<std::shared_ptr<QVPlayerCacheObject>> evicted; // players close outside the lock
    // Must stay below evicted: locals are destroyed in reverse order, so the mutex is released
    // before the evicted players go.
    std::scoped_lock lock(mutex_);
    playersInfo_.push_back(std::move(entry));
    // Entries leave when taken, so the oldest is the least recently used.
    while (playersInfo_.size() > kMaxPlayers) {
        // With six entries kept, a seventh pushes out the front one.
        evicted.push_back(std::move(playersInfo_.front()));
        playersInfo_.erase(playersInfo_.begin());
    }
}

std::shared_ptr<QVVideoSourcePlayer> QVVideoSourcePlayerCache::take(const QString& path, const QSizeF* size,
                                                                    double time)
{
    if (path.isNull()) return nullptr;
    std::shared_ptr<QVVideoSourcePlayer> player;
    {
        std::scoped_lock lock(mutex_);
        auto best = playersInfo_.end();
        for (auto it = playersInfo_.begin(); it != playersInfo_.end(); ++it) {
            const auto& e = *it;
            if (e->path() != path) continue;
            // Sizes compare exactly (QSizeF's own comparison is fuzzy).
            if (size && (e->outputSize().width() != size->width() || e->outputSize().height() != size->height()))
                continue;
            // The strict comparison keeps the first entry on a tie: for time 5, entries at 3, 6.5
            // and 3.5 are 2, 1.5 and 1.5 away, and 6.5 wins.
            if (best == playersInfo_.end() || std::fabs(e->time() - time) < std::fabs((*best)->time() - time))
                best = it;
        }
        if (best == playersInfo_.end()) return nullptr;
        // Fetched before the erase, which destroys the entry's slot and invalidates best.
        player = (*best)->player();
        // Erasing keeps the order of the rest, which eviction relies on.
        playersInfo_.erase(best);
    }
    return player; // a player that goes away here does so outside the lock
}

std::shared_ptr<QVVideoSourcePlayer> QVVideoSourcePlayerCache::playerForPath(const QString& path,
                                                                             const QSizeF& renderSize, double time)
{
    // The size is passed by address; a null pointer, as in the other overload, matches any size.
    return take(path, &renderSize, time);
}

std::shared_ptr<QVVideoSourcePlayer> QVVideoSourcePlayerCache::playerForPath(const QString& path, double time)
{
    return take(path, nullptr, time);
}

void QVVideoSourcePlayerCache::clearPlayerForPath(const QString& path)
{
    std::vector<std::shared_ptr<QVPlayerCacheObject>> removed;
    {
        std::scoped_lock lock(mutex_);
        for (auto it = playersInfo_.begin(); it != playersInfo_.end();) {
            if ((*it)->path() == path) {
                removed.push_back(std::move(*it));
                // erase returns the next entry, so the iterator advances in just one of the two
                // branches.
                it = playersInfo_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void QVVideoSourcePlayerCache::clearAllPlayer()
{
    std::vector<std::shared_ptr<QVPlayerCacheObject>> removed;
    {
        std::scoped_lock lock(mutex_);
        // The swap empties the cache in constant time; the players are destroyed when removed goes
        // out of scope, after the lock.
        removed.swap(playersInfo_);
    }
}

size_t QVVideoSourcePlayerCache::count() const
{
    std::scoped_lock lock(mutex_);
    return playersInfo_.size();
}
