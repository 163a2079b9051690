#include "download/detail/DownloadWebBackend.h"

#include <mutex>

#include <unistd.h>

#include <QCoreApplication>
#include <QNetworkCookie>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "download/DownloadCookieStore.h"
#include "download/DownloadWebPage.h"

namespace {

// The cookies of the shared profile, mirrored from the engine's pushes so that any thread can read them.
class EngineCookieMirror : public DownloadCookieStore {
public:
    QList<DownloadCookie> allCookies() const override
    {
        std::scoped_lock lock(mutex_);
        return cookies_;
    }
    void add(const QNetworkCookie& cookie)
    {
        const DownloadCookie c = fromNetworkCookie(cookie);
        std::scoped_lock lock(mutex_);
        removeLocked(c);
        cookies_.append(c);
    }
    void remove(const QNetworkCookie& cookie)
    {
        const DownloadCookie c = fromNetworkCookie(cookie);
        std::scoped_lock lock(mutex_);
        removeLocked(c);
    }

private:
    static DownloadCookie fromNetworkCookie(const QNetworkCookie& cookie)
    {
        DownloadCookie c;
        c.name = QString::fromUtf8(cookie.name());
        c.value = QString::fromUtf8(cookie.value());
        c.domain = cookie.domain();
        // The engine gives domain cookies a leading dot; a cookie without one belongs to its host alone.
        c.hostOnly = !c.domain.startsWith(QLatin1Char('.'));
        c.path = cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path();
        c.secure = cookie.isSecure();
        return c;
    }
    void removeLocked(const DownloadCookie& c)
    {
        cookies_.removeIf([&](const DownloadCookie& o) { return o.name == c.name && o.domain == c.domain && o.path == c.path; });
    }

    mutable std::mutex mutex_;
    // Guarded by mutex_.
    QList<DownloadCookie> cookies_;
};

QWebEngineProfile* sharedProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // Named, so its cookies are kept on disk and every page of the application shares them.
        profile = new QWebEngineProfile(QStringLiteral("site-login"), QCoreApplication::instance());
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        auto mirror = std::make_shared<EngineCookieMirror>();
        QWebEngineCookieStore* store = profile->cookieStore();
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, profile,
                         [mirror](const QNetworkCookie& c) { mirror->add(c); });
        QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, profile,
                         [mirror](const QNetworkCookie& c) { mirror->remove(c); });
        DownloadCookieStore::setShared(mirror);
        store->loadAllCookies();
    }
    return profile;
}

class EnginePage : public DownloadWebPage {
public:
    explicit EnginePage(QWidget* parent)
    {
        if (parent) {
            view_ = new QWebEngineView(parent);
            page_ = new QWebEnginePage(sharedProfile(), view_);
            view_->setPage(page_);
        } else {
            page_ = new QWebEnginePage(sharedProfile());
            ownsPage_ = true;
        }
    }
    ~EnginePage() override
    {
        if (ownsPage_) delete page_.data();
    }
    void load(const QUrl& link) override
    {
        if (page_ && isWebLink(link)) page_->load(link);
    }
    QUrl url() const override { return page_ ? page_->url() : QUrl(); }
    QWidget* view() const override { return view_; }

private:
    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
    bool ownsPage_ = false;
};

// Registered before main() runs; the profile itself is made on first use, after the application object. Qt
// WebEngine ends the process when it is started as root with its sandbox on, so root gets no pages.
[[maybe_unused]] const bool registered =
    ::geteuid() != 0 &&
    download_detail::registerWebBackend(
        {[](QWidget* parent) -> std::unique_ptr<DownloadWebPage> { return std::make_unique<EnginePage>(parent); },
         [] { sharedProfile(); }});

} // namespace
