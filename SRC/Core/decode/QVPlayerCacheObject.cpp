/*
 * Builds player cache entries through one checked factory, so an entry without a player is never
 * handed out.
 */
#include "decode/QVPlayerCacheObject.h"

#include "decode/QVVideoSourcePlayer.h"

std::shared_ptr<QVPlayerCacheObject> QVPlayerCacheObject::objectWithPlayer(std::shared_ptr<QVVideoSourcePlayer> player,
                                                                           const QString& path, double time,
                                                                           const QSizeF& renderSize)
{
    // One zero side is accepted: 640 by 0 passes, 0 by 0 does not.
    if (!player || path.isNull() || (renderSize.width() == 0 && renderSize.height() == 0)) return nullptr;
    std::shared_ptr<QVPlayerCacheObject> o(new QVPlayerCacheObject);
    o->player_ = std::move(player);
    o->path_ = path;
    o->time_ = time;
    o->outputSize_ = renderSize;
    return o;
}
