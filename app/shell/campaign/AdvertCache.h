#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "shell/campaign/AdvertModel.h"

// A process-wide holder of adverts, with a copy of advert dictionaries in the user defaults under
// "advertCacheKey". One shared instance, made on first use; thread-safe (one lock in the .cpp).
class AdvertCache {
public:
    static constexpr const char* kAdvertCacheKey = "advertCacheKey";

    static AdvertCache& sharedCache();
    AdvertCache(const AdvertCache&) = delete;
    AdvertCache& operator=(const AdvertCache&) = delete;

    std::optional<QList<AdvertModel>> adverts() const;
    void setAdverts(std::optional<QList<AdvertModel>> adverts);

    // Turns each element into a dictionary with `cacheInfo` and stores the non-empty ones (when there is one).
    void setCacheWithArray(const QVariantList& array, const std::function<QVariantMap(const QVariant&)>& cacheInfo);
    QVariant getCaches() const;
    // The held adverts that are live now (the filterActiveAdverts test); none when none are held.
    std::optional<QList<AdvertModel>> invalidAdverts() const;

private:
    AdvertCache() = default;
};
