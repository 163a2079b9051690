/*
 * Gives a player window its dark look, its first placing on the screen and two separate ways of
 * taking keys. One passes events from the shared key monitor to a replaceable handler; the other
 * binds fixed shortcuts that drive the timeline client and the volume control. The monitor is
 * known by an id that removal sets back to zero, and the destructor removes it. The recent-file
 * calls at the end pass straight through to OpenInfoList.
 */
#include "app/player/AbstractPlayWindow.h"

#include <algorithm>

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QShortcut>

#include "app/player/OpenInfoList.h"
#include "app/player/VolumeBtn.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/QTitleBarView.h"
#include "controls/widgets/ScreenFit.h"

AbstractPlayWindow::AbstractPlayWindow(const QString& title, QWidget* parent) : CustomWindow(title, parent)
{
    initDefaultValue();
}

AbstractPlayWindow::~AbstractPlayWindow()
{
    removeBoardObserverEvents();
}

void AbstractPlayWindow::initDefaultValue()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("AbstractPlayWindow, PlayWindow_Pro { background: #29272E; }"));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x29, 0x27, 0x2E));
    setPalette(p);
    setAutoFillBackground(true);
    titleBar()->setBackgroundColor(QColor(0, 0, 0, 128));
    // The label takes the title before the next line empties it; in the other order the label
    // would be blank.
    titleLbl()->setText(windowTitle());
    setWindowTitle(QString());
}

void AbstractPlayWindow::resizeEvent(QResizeEvent* event)
{
    CustomWindow::resizeEvent(event);
    // The picture goes under the translucent title bar.
    contentView()->setGeometry(rect());
    titleBar()->raise();
}

void AbstractPlayWindow::showEvent(QShowEvent* event)
{
    // Placing happens once, so a window the user has moved stays where it is when hidden and shown
    // again.
    if (!placed_) {
        placed_ = true;
        QList<const QWidget*> players;
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w != this && dynamic_cast<const AbstractPlayWindow*>(w)) players.append(w);
        ScreenFit::keepInside(*this);
        ScreenFit::cascade(*this, players);
    }
    CustomWindow::showEvent(event);
}

void AbstractPlayWindow::addKeyBoardObserverEventsWithHandler(KeyHandler handler)
{
    keyHandler_ = std::move(handler);
    // A repeated call replaces the monitor instead of adding a second one, which would deliver a
    // key twice.
    removeBoardObserverEvents();
    const DispatchLifetime::Watch alive = lifetime_.watch();
    kbObserverMonitor_ = PlayerEventMonitors::shared().addKeyMonitor(
        [this, alive](const PlayerKeyEvent& event) {
            if (!alive.expired() && keyHandler_) {
                // The handler runs from a copy, because it may replace keyHandler_ while it is
                // still running.
                const KeyHandler handler = keyHandler_;
                handler(event);
            }
        },
        this);
}

// The shortcuts are children of this window and go with it. The client is held as a plain pointer,
// so it must outlive them.
void AbstractPlayWindow::addPlayerKeys(PlayerTimeLineClient* client, VolumeBtn* volume, std::function<void()> playPause)
{
    auto key = [this](const QKeySequence& keys, std::function<void()> run) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, std::move(run));
    };
    if (playPause) key(QKeySequence(Qt::Key_Space), std::move(playPause));
    auto seekBy = [client](double delta) {
        const double end = std::max(0.0, client->timeLineDuration());
        // The target stays within the film: at 3 s, Left goes to 0 rather than -2. A negative
        // duration counts as 0.
        client->timeLineSeek(std::clamp(client->timeLineCurrentTime() + delta, 0.0, end));
        client->updatePlayStatus();
    };
    key(QKeySequence(Qt::Key_Left), [seekBy] { seekBy(-5); });
    key(QKeySequence(Qt::Key_Right), [seekBy] { seekBy(5); });
    key(QKeySequence(Qt::Key_Home), [client] {
        client->timeLineSeek(0);
        client->updatePlayStatus();
    });
    // The volume control may be deleted before the window; the guarded pointer then turns the
    // volume keys into no-ops.
    QPointer<VolumeBtn> speaker(volume);
    auto setVolume = [speaker](float value) {
        if (!speaker || !speaker->isEnabled()) return;
        value = std::clamp(value, 0.0f, 1.0f);
        speaker->setVolume(value);
        if (speaker->valueHander()) speaker->valueHander()(2, value);
    };
    key(QKeySequence(Qt::Key_Up), [speaker, setVolume] {
        if (speaker) setVolume(speaker->volume() + 0.1f);
    });
    key(QKeySequence(Qt::Key_Down), [speaker, setVolume] {
        if (speaker) setVolume(speaker->volume() - 0.1f);
    });
    key(QKeySequence(Qt::Key_M), [this, speaker, setVolume] {
        if (!speaker) return;
        if (speaker->volume() > VolumeBtn::kSilence) {
            // The level is kept for the next press: 0.6 goes to 0 and then back to 0.6. Without an
            // audible level to return to, full volume is used.
            unmutedVolume_ = speaker->volume();
            setVolume(0);
        } else {
            setVolume(unmutedVolume_ > VolumeBtn::kSilence ? unmutedVolume_ : 1.0f);
        }
    });
    key(QKeySequence(Qt::Key_F), [this] {
        if (windowState().testFlag(Qt::WindowFullScreen)) showNormal();
        else showFullScreen();
    });
    key(QKeySequence(Qt::Key_Escape), [this] {
        if (windowState().testFlag(Qt::WindowFullScreen)) showNormal();
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
}

void AbstractPlayWindow::removeBoardObserverEvents()
{
    // Zero means no monitor, so the destructor may call this after an earlier removal.
    if (kbObserverMonitor_ == 0)
        return;
    PlayerEventMonitors::shared().removeMonitor(kbObserverMonitor_);
    kbObserverMonitor_ = 0;
}

std::optional<QStringList> AbstractPlayWindow::cacheFiles()
{
    return OpenInfoList::cacheFiles();
}

void AbstractPlayWindow::saveCacheFile(const QString& path)
{
    OpenInfoList::saveCacheFile(path);
}

void AbstractPlayWindow::removeOpenRecentedList()
{
    OpenInfoList::removeOpenRecentedList();
}
