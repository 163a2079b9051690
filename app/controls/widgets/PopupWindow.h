#pragma once

#include <QPointer>
#include <QWidget>

// The window under the kit's pop-up menus and pop windows: a frameless, translucent popup that stays open until
// its owner or an outside press closes it. A press outside closes it and then still reaches the widget under
// the pointer (except a press on the anchor, which only closes it, so the anchor does not open it again); the
// application going inactive closes it as well (presses in other applications are not seen). Every such close
// goes through dismiss(). Owned by its Qt parent; main thread.
class PopupWindow : public QWidget {
public:
    explicit PopupWindow(QWidget* owner = nullptr);

    QWidget* anchor() const { return anchor_; }

protected:
    // Called when an outside press, Escape or the application's deactivation closes a visible window.
    virtual void dismiss() = 0;
    // Hides the window without calling dismiss().
    void hideWindow();
    // Remembers the anchor and makes the window transient for the anchor's window (which is how Wayland places a
    // popup); call before setting the geometry.
    void attachToAnchor(QWidget* anchor);

    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> anchor_;
    bool hiding_ = false;
};
