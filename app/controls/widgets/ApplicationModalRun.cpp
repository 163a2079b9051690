/*
 * Runs a window modally on a nested QEventLoop and ends such runs from the innermost outwards.
 * runModalForWindow blocks in its loop with an entry in a shared list; stopModal searches that
 * list from the back for a live loop, tells it to exit and nulls its pointer, so the queries skip
 * that run from then on. An application-wide event filter separately announces the closing of
 * top-level windows.
 */
#include "controls/widgets/ApplicationModalRun.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

#include "foundation/NotificationCenter.h"

namespace {

// Posts the will-close notification for the close events of top-level windows.
class WindowCloseFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                NotificationCenter::defaultCenter().postNotification(
                    QString::fromLatin1(ApplicationModalRun::kWindowWillCloseNotification), widget);
        }
        // The event is passed on, so observers hear of the close before the window's own
        // closeEvent has decided anything.
        return false;
    }
};

} // namespace

QList<ApplicationModalRun::Run>& ApplicationModalRun::runs()
{
    static QList<Run> list;
    return list;
}

void ApplicationModalRun::installWindowCloseNotifications()
{
    static QPointer<WindowCloseFilter> filter;
    // The application owns the filter, so the QPointer clears itself with it. Without an
    // application nothing is installed and a later call tries again.
    if (filter || !qApp) return;
    filter = new WindowCloseFilter(qApp);
    qApp->installEventFilter(filter);
}

void ApplicationModalRun::runModalForWindow(QWidget* window)
{
    if (!window) return;
    installWindowCloseNotifications();
    QPointer<QWidget> guard(window);
    QEventLoop loop;
    runs().append(Run{&loop, window});
    const Qt::WindowModality previous = window->windowModality();
    const bool visible = window->isVisible();
    if (visible) window->hide(); // modality changes only take effect on a hidden window
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    // With the loop as context the connection dies with it, so a window destroyed after the run
    // cannot call into a dead stack object.
    QObject::connect(window, &QObject::destroyed, &loop, [&loop] { loop.exit(0); });
    loop.exec(QEventLoop::DialogExec);
    for (qsizetype i = runs().size() - 1; i >= 0; --i) {
        if (runs().at(i).loop == &loop) {
            runs().removeAt(i);
            break;
        }
    }
    if (guard && !guard->isVisible()) guard->setWindowModality(previous);
}

void ApplicationModalRun::stopModal()
{
    for (qsizetype i = runs().size() - 1; i >= 0; --i) {
        Run& run = runs()[i];
        // Runs already told to exit are skipped: with B nested in A, two calls in a row end B,
        // then A.
        if (!run.loop) continue;
        run.loop->exit(0);
        run.loop = nullptr;
        return;
    }
}

bool ApplicationModalRun::isRunning()
{
    for (const Run& run : runs())
        if (run.loop) return true;
    return false;
}

QWidget* ApplicationModalRun::modalWindow()
{
    for (qsizetype i = runs().size() - 1; i >= 0; --i)
        if (runs().at(i).loop) return runs().at(i).window;
    return nullptr;
}

bool ApplicationModalRun::isOtherRunModeActive()
{
    return isRunning() || QApplication::activePopupWidget() != nullptr;
}
