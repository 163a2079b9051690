#pragma once

#include <QScrollBar>

// The flat dark scroll bar: its whole rectangle filled with the popover colour (DarkTheme::kPopoverBackground)
// and only the knob drawn over it (no slot, no arrows). The knob is hidden while there is nothing to scroll.
// Owned by its Qt parent (usually set on a scroll area with setVerticalScrollBar); main thread.
class QBaseScroller : public QScrollBar {
public:
    explicit QBaseScroller(Qt::Orientation orientation, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The knob's rectangle in the scroller's coordinates (empty when nothing scrolls).
    QRect knobRect() const;

    static constexpr int kThickness = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};
