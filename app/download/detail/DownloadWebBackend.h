#pragma once

#include <functional>
#include <memory>

class DownloadWebPage;
class QWidget;

// The web engine behind DownloadWebPage. DownloadWebEngine.cpp registers the Qt WebEngine one when it is
// built into the executable (only the application links it, never the tests); without one, pages show
// nothing.
namespace download_detail {

struct WebBackend {
    // A page of the shared, disk-backed site login profile.
    std::function<std::unique_ptr<DownloadWebPage>(QWidget* parent)> createPage;
    // Makes the shared profile and puts its cookie mirror in place as DownloadCookieStore::shared().
    std::function<void()> prepareCookieStore;
};

// Called once, during static initialisation.
bool registerWebBackend(WebBackend backend);

} // namespace download_detail
