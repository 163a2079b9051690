#pragma once

#include <QRectF>
#include <QWidget>

// The application's popover: a frameless window holding a content widget, shown next to a rectangle of a view
// and tinted dark ("#000000" at 0.19 over the popover ground). Transient: it shows as a tool-tip window, which
// never takes the pointer or the focus, so the view under it keeps its hover. The content is owned by the
// popover, the popover by its creator; main thread.
class GSCustomPopover : public QWidget {
public:
    // Where the popover stands against the rectangle: under its minimum y edge (y-up) or above it.
    enum class PreferredEdge { MinY, MaxY };

    explicit GSCustomPopover(QWidget* controller = nullptr);
    GSCustomPopover(const QSizeF& size, QWidget* controller);

    QWidget* contentViewController() const { return content_; }
    void setContentViewController(QWidget* content);
    QSize contentSize() const { return contentSize_; }
    void setContentSize(const QSize& size);

    void showRelativeToRect(const QRectF& rect, QWidget* view, PreferredEdge edge);
    // Hides the popover (it stays owned by its creator).
    void dismiss();
    bool isShown() const { return isVisible(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_ = nullptr;
    QSize contentSize_{120, 30};
};
