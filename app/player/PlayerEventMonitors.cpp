/*
 * Hands key and pointer-move events to registered handlers through one event filter on the
 * application object. Key and move monitors draw their tokens from one counter, which lets a
 * single removal call serve both maps. During delivery the tokens are copied first and looked up
 * again one by one, so a handler may change the maps while the loop runs.
 */
#include "app/player/PlayerEventMonitors.h"

#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

PlayerEventMonitors& PlayerEventMonitors::shared()
{
    // Held by a pointer that is not deleted here, so no static destructor runs for it at exit. The
    // application object must exist before the first call, since the constructor installs the
    // filter on it.
    static PlayerEventMonitors* monitors = new PlayerEventMonitors();
    return *monitors;
}

PlayerEventMonitors::PlayerEventMonitors()
{
    QCoreApplication::instance()->installEventFilter(this);
}

int PlayerEventMonitors::addKeyMonitor(KeyHandler handler, QWidget* window)
{
    const int token = nextToken_++;
    keyMonitors_[token] = {std::move(handler), window};
    return token;
}

int PlayerEventMonitors::addMoveMonitor(MoveHandler handler)
{
    const int token = nextToken_++;
    moveMonitors_[token] = std::move(handler);
    return token;
}

void PlayerEventMonitors::removeMonitor(int token)
{
    // A token sits in at most one map, so the other erase finds nothing; an unknown token is
    // ignored.
    keyMonitors_.erase(token);
    moveMonitors_.erase(token);
}

bool PlayerEventMonitors::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Input reaches the window first and is then handed to its widgets: the window's stage sees each event once.
    if (!watched->isWindowType())
        return QObject::eventFilter(watched, event);
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && !keyMonitors_.empty()) {
        auto* key = static_cast<QKeyEvent*>(event);
        {
            PlayerKeyEvent report;
            report.type = type == QEvent::KeyPress ? PlayerKeyEvent::kKeyDown : PlayerKeyEvent::kKeyUp;
            report.keyCode = key->key() == Qt::Key_Space ? PlayerKeyEvent::kSpaceKeyCode : -1;
            report.isRepeat = key->isAutoRepeat();
            // A handler may add or remove monitors (a window closing itself).
            std::vector<int> tokens;
            for (const auto& [token, handler] : keyMonitors_)
                tokens.push_back(token);
            for (int token : tokens) {
                const auto it = keyMonitors_.find(token);
                // The guarded window pointer reads null once the widget is destroyed; its entry
                // then stays silent until removed.
                if (it == keyMonitors_.end() || !it->second.handler || !it->second.window) continue;
                QWidget* own = it->second.window->window();
                // A widget has no window handle until its native window is created.
                if (!own->windowHandle() || static_cast<QObject*>(own->windowHandle()) != watched) continue;
                // The copy keeps the callable alive when the handler removes its own monitor,
                // which destroys the stored one.
                const KeyHandler handler = it->second.handler;
                handler(report);
            }
        }
    } else if (type == QEvent::MouseMove && !moveMonitors_.empty()) {
        auto* move = static_cast<QMouseEvent*>(event);
        {
            std::vector<int> tokens;
            for (const auto& [token, handler] : moveMonitors_)
                tokens.push_back(token);
            for (int token : tokens) {
                const auto it = moveMonitors_.find(token);
                if (it != moveMonitors_.end() && it->second) {
                    const MoveHandler handler = it->second;
                    handler(move->globalPosition());
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
