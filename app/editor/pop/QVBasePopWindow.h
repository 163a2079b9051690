#pragma once

#include <functional>

#include <QRectF>
#include <QSizeF>

#include "controls/widgets/PopupWindow.h"
#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"

// The editor's pop window: a frameless, transparent window that its owner fills with content and shows at a
// frame over one of its windows. A press anywhere else in the application closes it (a press inside does
// not), as do the application's deactivation and "BasePopWindowHiddenNoti". At most one is shown in the
// process: showing one hides the other. Owned by its Qt parent (or the caller when made without one); main
// thread.
class QVBasePopWindow : public PopupWindow {
public:
    using DisappearHandler = std::function<void()>;

    static constexpr double kCornerRadius = 6;

    // A new invisible pop window.
    static QVBasePopWindow* popWindow(QWidget* owner = nullptr);
    // The pop window shown now, or null.
    static QVBasePopWindow* shownWindow();

    explicit QVBasePopWindow(QWidget* owner = nullptr);
    ~QVBasePopWindow() override;

    // Shows the window over `parent` at a frame in y-up desktop coordinates.
    void showInWindow(QWidget* parent, const QRectF& frame);
    // Shows the window hanging below the anchor's bottom edge, centred on the anchor's left edge.
    void showInView(QWidget* anchor, const QSizeF& size);
    // Hides the window and calls `disapperHandle`.
    void hidden();
    // The frame last shown, in y-up desktop coordinates.
    QRectF shownFrame() const { return shownFrame_; }

    // Where the owner puts its content; it follows the window's size.
    QWidget* contentView() const { return contentView_; }
    void setContentColor(const QColor& color);
    void setDisapperHandle(DisappearHandler handler) { disapperHandle_ = std::move(handler); }

protected:
    void dismiss() override { hidden(); }
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showAt(QWidget* anchor, const QRectF& frame);

    QWidget* contentView_;
    QRectF shownFrame_;
    DisappearHandler disapperHandle_;
    NotificationToken hideObserver_;
    DispatchLifetime lifetime_;
};
