#include "app/player/PlayerOpening.h"

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "app/player/AbstractPlayWindow.h"
#include "app/player/PlayWindow.h"
#include "app/player/PlayWindowRules.h"
#include "app/player/PlayWindow_Pro.h"
#include "av/MediaAsset.h"
#include "foundation/Dispatch.h"
#include "foundation/RegularFile.h"
#include "model/QVSource.h"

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

void placeWindow(AbstractPlayWindow* window, const QUrl& fileURL, bool system)
{
    window->setComplention([] {});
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
}

// The alert of a file that did not open, shown by the application.
void showRefusal(const QString& reason)
{
    QTimer::singleShot(PlayWindow_Pro::kAlertDelayMs, qApp, [reason] {
        auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Note"), QStringLiteral("Note"),
                                      QMessageBox::Ok);
        alert->setObjectName(QStringLiteral("openRefusedAlert"));
        alert->setInformativeText(reason);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    });
}

// One opening in flight, on the main thread; the worker holds only its cancel flag.
struct Opening {
    QUrl fileURL;
    PlayerOpening::Opened opened;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    QPointer<PlayWindow_Pro> loading;
    bool answered = false;

    void tell(AbstractPlayWindow* window)
    {
        answered = true;
        if (opened)
            std::exchange(opened, nullptr)(window);
    }

    // Why the file did not open: in the loading window when one shows, else in an alert.
    void fail(const QString& reason)
    {
        if (loading)
            loading->showOpenFailure(reason);
        else
            showRefusal(reason);
        tell(nullptr);
    }

    void arrived(PlayerOpening::Found found)
    {
        if (answered)
            return;
        if (cancelled->load()) {
            tell(nullptr); // the loading window was closed
            return;
        }
        if (!found.refusal.isEmpty()) {
            fail(found.refusal);
            return;
        }
        if (found.system) {
            if (loading)
                loading->close();
            PlayWindow* window = PlayWindow::windowWithAsset(PlayerOpening::pathOfURL(fileURL), found.asset);
            if (window)
                placeWindow(window, fileURL, true);
            tell(window);
            return;
        }
        PlayWindow_Pro* window = nullptr;
        if (loading) {
            // The clip may be null (damaged): the window then refuses it, closes and alerts.
            loading->setFileURL(fileURL, std::move(found.clip));
            window = loading->fileURL().isEmpty() ? nullptr : loading.data();
            loading = nullptr;
        } else {
            window = PlayWindow_Pro::windowWithClip(fileURL, std::move(found.clip));
        }
        if (window)
            placeWindow(window, fileURL, false);
        tell(window);
    }
};

} // namespace

PlayerOpening::Found PlayerOpening::probeFile(const QString& path, const std::atomic<bool>* cancelled)
{
    Found found;
    if (const auto regular = RegularFile::check(path); !regular) {
        found.refusal = regular.error().localizedDescription();
        return found;
    }
    const auto asset = MediaAsset::load(path);
    if (!asset.ok() && MediaAsset::isRefusedInput(asset.error())) {
        found.refusal = asset.error().localizedDescription();
        return found;
    }
    if (asset.ok() && asset.value()) {
        const double d = asset.value()->duration();
        if (std::isfinite(d) && d >= PlayWindowRules::kMinimumDuration) {
            found.system = true;
            found.asset = asset.value();
            return found;
        }
    }
    if (cancelled && cancelled->load())
        return found;
    // A picture or a short clip: the engine window's clip, made here so that nothing is probed on the main thread.
    QVError why;
    found.clip = QVSource::sourceWithFilePath(path, &why);
    found.damaged = !found.clip;
    return found;
}

bool PlayerOpening::systemPlayerCanPlay(const QUrl& fileURL)
{
    // The probe may hang on a stalled file: the caller stops waiting and the worker finishes on its own.
    auto promise = std::make_shared<std::promise<double>>();
    std::future<double> answer = promise->get_future();
    DispatchQueue::global()->async([promise, path = pathOfURL(fileURL)] { promise->set_value(probedDuration(path)); });
    if (answer.wait_for(std::chrono::milliseconds(kDurationWaitMs)) != std::future_status::ready)
        return false;
    return playable(answer.get());
}

void PlayerOpening::checkSystemPlayer(const QUrl& fileURL, std::function<void(bool)> answer, int waitMs)
{
    // Whichever comes first answers: the worker's result or the time limit. The worker of a stalled file
    // finishes on its own.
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
    DispatchQueue::global()->async([check, path = pathOfURL(fileURL)] {
        const bool canPlay = playable(probedDuration(path));
        DispatchQueue::main()->async([check, canPlay] { check->give(canPlay); });
    });
}

void PlayerOpening::openFile(const QUrl& fileURL, Opened opened)
{
    auto opening = std::make_shared<Opening>();
    opening->fileURL = fileURL;
    opening->opened = std::move(opened);
    // The worker holds the cancel flag and a weak reference: the opening itself lives on the main thread (its
    // timers keep it), and an answer after the time limit finds nothing to tell.
    const std::weak_ptr<Opening> weak = opening;
    DispatchQueue::global()->async([weak, cancelled = opening->cancelled, path = pathOfURL(fileURL)] {
        Found found = probeFile(path, cancelled.get());
        DispatchQueue::main()->async([weak, found = std::move(found)]() mutable {
            if (const auto opening = weak.lock())
                opening->arrived(std::move(found));
        });
    });
    QTimer::singleShot(kLoadingDelayMs, qApp, [opening] {
        if (opening->answered || opening->cancelled->load())
            return;
        PlayWindow_Pro* window = PlayWindow_Pro::loadingWindow(opening->fileURL);
        opening->loading = window;
        // Closing the loading window cancels the opening.
        QObject::connect(window, &QObject::destroyed, qApp, [opening] {
            if (!opening->answered) {
                opening->cancelled->store(true);
                opening->tell(nullptr);
            }
        });
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        window->raise();
    });
    QTimer::singleShot(kOpenWaitMs, qApp, [opening] {
        if (opening->answered)
            return;
        opening->cancelled->store(true);
        opening->fail(QCoreApplication::translate("Localizable", "The file did not open within %1 seconds.")
                          .arg(kOpenWaitMs / 1000));
    });
}
