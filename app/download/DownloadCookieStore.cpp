/*
 * Picks the cookies that may go with a download request and holds the process-wide store they come
 * from. cookiesForUrl takes allCookies() from the implementation and keeps a cookie only when its
 * text, domain and path pass the helpers here. The store pointer is shared between threads, so
 * both accessors hold storeMutex.
 */
#include "download/DownloadCookieStore.h"

#include <mutex>

#include <QHostAddress>

namespace {

std::mutex storeMutex;
// Guarded by storeMutex.
std::shared_ptr<DownloadCookieStore> sharedStore;

bool domainMatches(const QString& host, const QString& cookieDomain, bool hostOnly)
{
    QString domain = cookieDomain.toLower();
    while (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
    if (domain.isEmpty()) return false;
    if (host == domain) return true;
    if (hostOnly) return false;
    // A parent domain matches a host name, never an address, and is never a single label (a top-level
    // domain).
    if (!QHostAddress(host).isNull() || !domain.contains(QLatin1Char('.'))) return false;
    return host.endsWith(QLatin1Char('.') + domain);
}

bool pathMatches(const QString& requestPath, const QString& cookiePath)
{
    const QString path = requestPath.isEmpty() ? QStringLiteral("/") : requestPath;
    if (cookiePath.isEmpty() || cookiePath == path) return true;
    if (!path.startsWith(cookiePath)) return false;
    // Here the path is longer than cookiePath, so at() is in range. "/app" matches "/app/x" but
    // not "/apple".
    return cookiePath.endsWith(QLatin1Char('/')) || path.at(cookiePath.size()) == QLatin1Char('/');
}

bool safeText(const QString& text)
{
    for (QChar c : text) {
        if (c == QLatin1Char(';') || c == QLatin1Char('=') || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    }
    return true;
}

} // namespace

QList<DownloadCookie> DownloadCookieStore::cookiesForUrl(const QUrl& url) const
{
    QList<DownloadCookie> out;
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return out;
    const QString host = url.host().toLower();
    if (host.isEmpty()) return out;
    for (const DownloadCookie& c : allCookies()) {
        if (c.name.isEmpty() || !safeText(c.name) || (!c.value.isEmpty() && c.value.contains(QLatin1Char(';'))))
            continue;
        // A value may hold "=", as base64 padding does, but safeText refuses it; the copy loses
        // each "=" first and the other tests still apply.
        if (!safeText(QString(c.value).remove(QLatin1Char('='))))
            continue;
        if (domainMatches(host, c.domain, c.hostOnly) && pathMatches(url.path(), c.path)) out.append(c);
    }
    return out;
}

std::shared_ptr<DownloadCookieStore> DownloadCookieStore::shared()
{
    std::scoped_lock lock(storeMutex);
    // After setShared(nullptr) the next call makes a new empty store, so callers get a non-null
    // pointer.
    if (!sharedStore) sharedStore = std::make_shared<DownloadFixedCookieStore>();
    return sharedStore;
}

void DownloadCookieStore::setShared(std::shared_ptr<DownloadCookieStore> store)
{
    std::scoped_lock lock(storeMutex);
    sharedStore = std::move(store);
}
