/*
 * Waits for downloads to finish and then runs the stored action. A finish notification reaches
 * downloadFinished(), which may raise the counter and queues one check on the main queue. That
 * check looks at the manager's tasks, reads the stored code and goes on to perform(), directly or
 * through the countdown. The lifetime watch keeps the queued check and the countdown from touching
 * an object that has been destroyed in the meantime.
 */
#include "download/AfterDownloadsAction.h"

#include <algorithm>

#include <QCoreApplication>

#include "download/AfterDownloadsCountdown.h"

#include "controls/services/LocalizedText.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/PowerActionRunner.h"
#include "foundation/Dispatch.h"
#include "foundation/UserDefaults.h"

using app_detail::localizedString;

AfterDownloadsAction& AfterDownloadsAction::shared()
{
    // The first call also registers the finish observer, so finishes posted before it are not
    // noticed by this instance.
    static AfterDownloadsAction action(DownloadManager::defaultManager(), UserDefaults::standardUserDefaults(),
                                       PowerActionRunner::shared());
    return action;
}

AfterDownloadsAction::AfterDownloadsAction(DownloadManager& manager, UserDefaults& defaults, PowerActionRunner& runner)
    : manager_(manager)
    , defaults_(defaults)
    , runner_(runner)
    , quit_([] { QCoreApplication::exit(0); }) // the event loops end and the application closes as usual
    , countdownSeconds_(AfterDownloadsCountdown::kDefaultSeconds)
{
    finishObserver_ = NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kDownloadFinishNotification), nullptr,
                                                                      nullptr, [this](const Notification&) { downloadFinished(); });
}

AfterDownloadsAction::~AfterDownloadsAction()
{
    // The observer's callback holds a plain `this`, so it must not outlive the object.
    NotificationCenter::defaultCenter().removeObserver(finishObserver_);
}

quint64 AfterDownloadsAction::codeForStoredText(const QString& text)
{
    if (text == QLatin1String("1")) return Shutdown;
    if (text == QLatin1String("2")) return Sleep;
    if (text == QLatin1String("3")) return Quit;
    return DoNothing;
}

QString AfterDownloadsAction::nameForCode(quint64 code)
{
    static const char* names[] = {"Do nothing", "Shutdown", "Sleep", "Quit"};
    // The code is the index into `names`, so the array has to follow the order of the enum. The
    // comparison keeps larger codes from reading past its end.
    return code <= Quit ? localizedString(names[code]) : QString();
}

QString AfterDownloadsAction::labelForStoredText(const QString& text)
{
    static const QStringList stored{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    // Separates a real "0" from text that merely falls back to code 0: "0" gives "Do nothing",
    // while "7" gives "Finished".
    return stored.contains(text) ? nameForCode(codeForStoredText(text)) : localizedString("Finished");
}

QString AfterDownloadsAction::storedText() const
{
    return defaults_.objectForKey(QString::fromLatin1(kAfterDownloadsConfigKey)).toString();
}

quint64 AfterDownloadsAction::storedCode() const
{
    return codeForStoredText(storedText());
}

void AfterDownloadsAction::storeCode(quint64 code)
{
    // An unknown code leaves the stored value as it was.
    if (code > Quit) return;
    defaults_.setObject(QString::number(code), QString::fromLatin1(kAfterDownloadsConfigKey));
}

void AfterDownloadsAction::perform(quint64 code)
{
    switch (code) {
    case Shutdown: runner_.powerOff(); break;
    case Sleep: runner_.suspend(); break;
    case Quit:
        if (quit_) quit_();
        break;
    default: break;
    }
}

void AfterDownloadsAction::setFinishedListShown(const void* host, bool shown)
{
    // The pointer serves only as a key and is never dereferenced. Reporting true twice for one
    // host still needs a single false, and a host that never reports false keeps the counter from
    // rising.
    if (shown)
        showingFinished_.insert(host);
    else
        showingFinished_.remove(host);
}

void AfterDownloadsAction::downloadFinished()
{
    if (showingFinished_.isEmpty()) {
        const QString key = QString::fromLatin1(kCompleteTaskCountKey);
        defaults_.setInteger(defaults_.integerForKey(key) + 1, key);
    }
    // The manager moves the finished task in its own observer; look once every observer has run. Finishes
    // that arrive together make one look, so the action runs once.
    if (checkPending_) return;
    checkPending_ = true;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        // Cleared before the tasks are examined, so a finish that arrives from here on queues a
        // check of its own.
        checkPending_ = false;
        const DownloadManager::TaskList& tasks = manager_.downloadTasks();
        // One busy task is enough to stop here, and the finish of a later task brings the next
        // check. An empty list counts as nothing downloading.
        if (std::any_of(tasks.begin(), tasks.end(), [](const auto& t) { return isDownloading(*t); })) return;
        const quint64 code = storedCode();
        // Code 0 takes this path too, and perform() ignores it.
        if (code != Shutdown && code != Sleep) return perform(code);
        // The machine goes off only after a warning the user can stop.
        AfterDownloadsCountdown::start(nameForCode(code), countdownSeconds_, [this, alive, code] {
            // The code is the one read when the countdown began, so a choice stored while it runs
            // does not change what happens at its end.
            if (!alive.expired()) perform(code);
        });
    });
}

bool AfterDownloadsAction::isDownloading(const DownloadTask& task)
{
    // Any one condition is enough: a task whose program still runs holds the action back whatever
    // its state says.
    return task.isRunning() || task.state() == kDownloadStateDownloading || task.state() == kDownloadStateWaiting;
}
