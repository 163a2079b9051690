#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/player/PlayerEventMonitors.h"
#include "app/player/PlayerTimeLineClient.h"
#include "controls/widgets/CustomWindow.h"
#include "foundation/DispatchLifetime.h"

// The base of both player windows: the dark frameless window with the kit's title bar (translucent, title in
// the centred label), a keyboard monitor of its own with a replaceable handler, the closing block an
// opener hands over, and the recent-open list ("OpenInfo.plist", see OpenInfoList). The picture fills the
// whole window; the title bar lies over it. Owned by its creator; main thread.
class VolumeBtn;

class AbstractPlayWindow : public CustomWindow {
public:
    using Complention = std::function<void()>;
    using KeyHandler = std::function<void(const PlayerKeyEvent&)>;

    explicit AbstractPlayWindow(const QString& title = QString(), QWidget* parent = nullptr);
    ~AbstractPlayWindow() override;

    Complention complention() const { return complention_; }
    void setComplention(Complention block) { complention_ = std::move(block); }
    KeyHandler KBObserverMonitorHandler() const { return keyHandler_; }
    void setKBObserverMonitorHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }

    // Installs the keyboard monitor (once, at set-up): every key event that reaches this window reaches the handler.
    void addKeyBoardObserverEventsWithHandler(KeyHandler handler);
    // Removes the monitor; the handler stays.
    void removeBoardObserverEvents();
    bool hasKeyBoardMonitor() const { return kbObserverMonitor_ != 0; }
    // The keys of a player window, while it is the active window: Space plays or pauses (when `playPause` is
    // given), Left and Right seek 5 s, Home goes to the start, Up and Down step the volume by a tenth, M mutes
    // and unmutes, F enters or leaves full screen, Escape leaves it, Ctrl+W closes the window.
    void addPlayerKeys(PlayerTimeLineClient* client, VolumeBtn* volume, std::function<void()> playPause);

    // Starts playback when the player stands still; the openers send it 1 s after showing the window.
    virtual void autoPlay() {}
    virtual const QUrl& fileURL() const = 0;

    static std::optional<QStringList> cacheFiles();
    static void saveCacheFile(const QString& path);
    static void removeOpenRecentedList();

protected:
    void initDefaultValue();
    void resizeEvent(QResizeEvent* event) override;
    // At the first show: inside the screen's free area, and one step aside from a player window already there.
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
    int kbObserverMonitor_ = 0;
    float unmutedVolume_ = 1.0f;
    Complention complention_;
    KeyHandler keyHandler_;
    DispatchLifetime lifetime_;
};
