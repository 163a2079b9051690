#pragma once

#include <functional>
#include <map>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

// A key event as the player windows' monitors see it: type 10 key-down, 11 key-up; key code 49 is the space bar.
struct PlayerKeyEvent {
    static constexpr int kKeyDown = 10;
    static constexpr int kKeyUp = 11;
    static constexpr int kSpaceKeyCode = 49;
    int type = 0;
    int keyCode = -1;
    bool isRepeat = false;
};

// The monitors of the player windows: one event filter on the application object hands the key events of a
// monitor's own window (the one it was added for) and every pointer move of the application (whichever window
// gets it) to the registered handlers, and lets the event go on to its target. Each event is reported once, when
// it reaches its window, before the
// window hands it to its widgets. Made on first use; main thread.
class PlayerEventMonitors : public QObject {
public:
    using KeyHandler = std::function<void(const PlayerKeyEvent&)>;
    // The pointer's global position.
    using MoveHandler = std::function<void(QPointF globalPosition)>;

    static PlayerEventMonitors& shared();

    // Tokens are never 0.
    // Key events that reach `window`'s top-level window only.
    int addKeyMonitor(KeyHandler handler, QWidget* window);
    int addMoveMonitor(MoveHandler handler);
    void removeMonitor(int token);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlayerEventMonitors();

    int nextToken_ = 1;
    struct KeyMonitor {
        KeyHandler handler;
        QPointer<QWidget> window;
    };
    std::map<int, KeyMonitor> keyMonitors_;
    std::map<int, MoveHandler> moveMonitors_;
};
