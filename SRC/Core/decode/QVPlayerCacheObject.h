#pragma once

#include <memory>

#include <QSizeF>
#include <QString>

class QVVideoSourcePlayer;

// One entry of the player cache: a released player with the file it plays, the file time its reader had
// reached and the render size that reader used. Immutable; held by the cache.
class QVPlayerCacheObject {
public:
    // Null when the player or the path is missing or the size is zero in both width and height.
    static std::shared_ptr<QVPlayerCacheObject> objectWithPlayer(std::shared_ptr<QVVideoSourcePlayer> player,
                                                                 const QString& path, double time,
                                                                 const QSizeF& renderSize);

    const std::shared_ptr<QVVideoSourcePlayer>& player() const { return player_; }
    const QString& path() const { return path_; }
    double time() const { return time_; }
    const QSizeF& outputSize() const { return outputSize_; }

private:
    QVPlayerCacheObject() = default;
    std::shared_ptr<QVVideoSourcePlayer> player_;
    QString path_;
    double time_ = 0;
    QSizeF outputSize_;
};
