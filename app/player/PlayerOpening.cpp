#include "app/player/PlayerOpening.h"

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "app/player/AbstractPlayWindow.h"
#include "app/player/PlayWindow.h"
#include "app/player/PlayWindow_Pro.h"
#include "av/MediaAsset.h"
#include "foundation/Dispatch.h"

QString PlayerOpening::pathOfURL(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

namespace {

// The duration the av layer reports, on the calling thread (a stalled file may keep it for long).
double probedDuration(const QString& path)
{
    const auto asset = MediaAsset::load(path);
    return asset.ok() && asset.value() ? asset.value()->duration() : 0.0;
}

bool playable(double duration)
{
    return std::isfinite(duration) && duration > 0;
}

AbstractPlayWindow* showWindow(const QUrl& fileURL, bool system)
{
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
        AbstractPlayWindow::saveCacheFile(PlayerOpening::pathOfURL(fileURL));
    }
    QPointer<AbstractPlayWindow> held(window);
    QTimer::singleShot(PlayerOpening::kAutoPlayDelayMs, window, [held] {
        if (held)
            held->autoPlay();
    });
    return window;
}

} // namespace

bool PlayerOpening::systemPlayerCanPlay(const QUrl& fileURL)
{
    // The probe may hang on a stalled file: the worker is detached and left to finish on its own.
    auto promise = std::make_shared<std::promise<double>>();
    std::future<double> answer = promise->get_future();
    std::thread([promise, path = pathOfURL(fileURL)] { promise->set_value(probedDuration(path)); }).detach();
    if (answer.wait_for(std::chrono::milliseconds(kDurationWaitMs)) != std::future_status::ready)
        return false;
    return playable(answer.get());
}

void PlayerOpening::checkSystemPlayer(const QUrl& fileURL, std::function<void(bool)> answer, int waitMs)
{
    // Whichever comes first answers: the worker's result or the time limit. The worker of a stalled file is
    // detached and left to finish on its own.
    struct Check {
        std::function<void(bool)> answer;
        bool answered = false; // main thread
        void give(bool canPlay)
        {
            if (std::exchange(answered, true))
                return;
            if (answer)
                std::exchange(answer, nullptr)(canPlay);
        }
    };
    auto check = std::make_shared<Check>();
    check->answer = std::move(answer);
    QTimer::singleShot(waitMs, qApp, [check] { check->give(false); });
    std::thread([check, path = pathOfURL(fileURL)] {
        const bool canPlay = playable(probedDuration(path));
        DispatchQueue::main()->async([check, canPlay] { check->give(canPlay); });
    }).detach();
}

void PlayerOpening::openFile(const QUrl& fileURL, Opened opened)
{
    checkSystemPlayer(fileURL, [fileURL, opened = std::move(opened)](bool system) {
        AbstractPlayWindow* window = showWindow(fileURL, system);
        if (opened)
            opened(window);
    });
}
