/*
 * Holds adverts in two independent places: a list of models in memory, guarded by a mutex, and a
 * list of dictionaries in the user defaults. Neither is filled from the other here, so a caller
 * that wants both sets both.
 */
#include "shell/campaign/AdvertCache.h"

#include <mutex>

#include "foundation/UserDefaults.h"
#include "shell/campaign/AdvertNetworkTool.h"

namespace {

std::mutex advertsMutex; // guards heldAdverts
std::optional<QList<AdvertModel>> heldAdverts;

} // namespace

AdvertCache& AdvertCache::sharedCache()
{
    static AdvertCache cache;
    return cache;
}

std::optional<QList<AdvertModel>> AdvertCache::adverts() const
{
    std::scoped_lock lock(advertsMutex);
    // The copy is made while the lock is held, so callers work on their own list.
    return heldAdverts;
}

void AdvertCache::setAdverts(std::optional<QList<AdvertModel>> adverts)
{
    std::scoped_lock lock(advertsMutex);
    heldAdverts = std::move(adverts);
}

void AdvertCache::setCacheWithArray(const QVariantList& array, const std::function<QVariantMap(const QVariant&)>& cacheInfo)
{
    if (array.isEmpty() || !cacheInfo) return;
    QVariantList collected;
    for (const QVariant& element : array) {
        const QVariantMap dict = cacheInfo(element);
        if (!dict.isEmpty()) collected.append(dict);
    }
    // When nothing usable was collected, the list stored earlier stays.
    if (collected.isEmpty()) return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(collected, QString::fromLatin1(kAdvertCacheKey));
    defaults.synchronize();
}

QVariant AdvertCache::getCaches() const
{
    return UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(kAdvertCacheKey));
}

std::optional<QList<AdvertModel>> AdvertCache::invalidAdverts() const
{
    const std::optional<QList<AdvertModel>> held = adverts();
    // No value means nothing is held; an empty list means adverts are held but none passes the
    // filter.
    if (!held) return std::nullopt;
    return filterActiveAdverts(*held);
}
