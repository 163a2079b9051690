#include "player/PlayerOpening.h"

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

#include <QPointer>
#include <QTimer>

#include "av/MediaAsset.h"
#include "player/AbstractPlayWindow.h"
#include "player/PlayWindow.h"
#include "player/PlayWindow_Pro.h"

QString PlayerOpening::pathOfURL(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

bool PlayerOpening::systemPlayerCanPlay(const QUrl& fileURL)
{
    // The probe may hang on a stalled file: the worker is detached and left to finish on its own.
    auto promise = std::make_shared<std::promise<double>>();
    std::future<double> answer = promise->get_future();
    std::thread([promise, path = pathOfURL(fileURL)] {
        const auto asset = MediaAsset::load(path);
        promise->set_value(asset.ok() && asset.value() ? asset.value()->duration() : 0.0);
    }).detach();
    if (answer.wait_for(std::chrono::milliseconds(kDurationWaitMs)) != std::future_status::ready)
        return false;
    const double duration = answer.get();
    return std::isfinite(duration) && duration > 0;
}

AbstractPlayWindow* PlayerOpening::openFile(const QUrl& fileURL)
{
    const bool system = systemPlayerCanPlay(fileURL);
    AbstractPlayWindow* window = system ? static_cast<AbstractPlayWindow*>(PlayWindow::windowWithFile(fileURL))
                                        : PlayWindow_Pro::windowWithFile(fileURL);
    if (!window)
        return nullptr;
    window->setComplention([] {});
    if (window->fileURL().isEmpty())
        return nullptr;
    if (!system)
        window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    window->raise();
    if (system) {
        window->activateWindow();
        AbstractPlayWindow::saveCacheFile(pathOfURL(fileURL));
    }
    QPointer<AbstractPlayWindow> held(window);
    QTimer::singleShot(kAutoPlayDelayMs, window, [held] {
        if (held)
            held->autoPlay();
    });
    return window;
}
