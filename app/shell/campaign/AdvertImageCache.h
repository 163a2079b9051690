#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

// The advert pictures kept on disk in $XDG_CACHE_HOME/quellix-converter/adverts (private to the user). Each
// file is named by the SHA-256 of its address, never by the address's text. A stored copy is used whenever
// there is one, however old; past kLimitBytes in all, the oldest files are dropped. Thread-safe (one lock in
// the .cpp around writing and trimming).
class AdvertImageCache {
public:
    static constexpr qint64 kLimitBytes = 64ll * 1024 * 1024;
    // A single picture above this is neither fetched to the end nor kept.
    static constexpr qint64 kImageLimitBytes = 16ll * 1024 * 1024;

    AdvertImageCache() = delete;

    static QString folder();
    static QString pathForUrl(const QUrl& url);
    static std::optional<QByteArray> lookup(const QUrl& url);
    // Written atomically; then the folder is trimmed to kLimitBytes.
    static bool store(const QUrl& url, const QByteArray& data);
};
