#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QUrl>

class QWidget;

// A web page of the site login store: the hidden page that a service look-up loads to gather a site's cookies
// and the visible page of the site login window. Every page shares the one cookie store
// (DownloadCookieStore::shared()), so a sign-in in one is seen by the cookie query of every later one.
//
// Pages load only http and https links; any other link loads nothing and leaves the page without an address.
// Made by create() (the Qt WebEngine page where that is built, else a page that shows nothing); owned by its
// creator. Main thread.
class DownloadWebPage {
public:
    using Factory = std::function<std::unique_ptr<DownloadWebPage>(QWidget* parent)>;

    virtual ~DownloadWebPage() = default;
    // Starts loading `link` when it is an http(s) link; other links are ignored.
    virtual void load(const QUrl& link) = 0;
    // The address the page shows now (empty before a load).
    virtual QUrl url() const = 0;
    // The view that shows the page, a child of the parent given to create(); none for a hidden page.
    virtual QWidget* view() const = 0;

    // A new page; `parent` none makes a hidden page.
    static std::unique_ptr<DownloadWebPage> create(QWidget* parent = nullptr);
    // Whether pages really show sites (Qt WebEngine is built in, or a test set a factory).
    static bool canShowSites();
    // Replaces the page maker (tests); none restores the built-in one.
    static void setFactory(Factory factory);
    // Opens the shared site login store early, so that the downloader programs see its cookies before any
    // page was made (the shell calls it at start; without a web engine it does nothing).
    static void prepareCookieStore();

    static bool isWebLink(const QUrl& link);
};
