#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QUrl>

// One cookie of the site login store.
struct DownloadCookie {
    QString name;
    QString value;
    QString domain;               // with or without a leading dot
    QString path = QStringLiteral("/");
    bool hostOnly = false;        // sent to `domain` exactly, not to its sub-domains
    bool secure = false;
};

// Where the downloader programs' cookies come from: the cookie store of the site login window. Until that
// window is built the shared store is an empty one. Implementations are thread-safe.
class DownloadCookieStore {
public:
    virtual ~DownloadCookieStore() = default;
    virtual QList<DownloadCookie> allCookies() const = 0;

    // The cookies a request to `url` may carry: only for an https link with a host; only cookies whose domain
    // matches the link's host (the host itself, or a parent domain of it of at least two labels, never by
    // substring) and whose path is a prefix of the link's path. Cookies whose name or value could break the
    // "name=value;" text are left out.
    QList<DownloadCookie> cookiesForUrl(const QUrl& url) const;

    // The process-wide store (an empty one unless set). Any thread.
    static std::shared_ptr<DownloadCookieStore> shared();
    static void setShared(std::shared_ptr<DownloadCookieStore> store);
};

// A store holding a fixed list; the default shared store is an empty one.
class DownloadFixedCookieStore : public DownloadCookieStore {
public:
    explicit DownloadFixedCookieStore(QList<DownloadCookie> cookies = {}) : cookies_(std::move(cookies)) {}
    QList<DownloadCookie> allCookies() const override { return cookies_; }

private:
    const QList<DownloadCookie> cookies_;
};
