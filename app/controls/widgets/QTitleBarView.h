#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

#include "controls/rules/QSetHoverDelegate.h"

class QLabel;
class QTitleBarButton;

// The dark title strip of the frameless windows: close, minimise and zoom buttons at the left (hovering one
// lights all three), a centred title label and an optional background colour. A press on the strip moves
// the window. Close closes the window, minimise minimises it, zoom maximises it or brings it back. The
// buttons and the label are placed once, at creation. Owned by its Qt parent; main thread.
class QTitleBarView : public QWidget, public QSetHoverDelegate {
public:
    explicit QTitleBarView(QWidget* parent = nullptr, const QSize& size = QSize(200, 22));

    // Places the buttons m = (H - 16) / 2 apart from the left (x 3, 22 and 41 in a 22-point bar) and the
    // title label at (W / 2 - 100, 0, 200, H).
    void updateButtonPosition();
    // Closes the window holding the bar; nothing outside a window.
    void closeWindow();
    void minimize();
    void zoom();

    void setButtonHover(bool hover) override;

    QTitleBarButton* closeButton() const { return closeButton_; }
    QTitleBarButton* minButton() const { return minButton_; }
    QTitleBarButton* zoomButton() const { return zoomButton_; }
    QLabel* title() const { return title_; }
    std::optional<QColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const std::optional<QColor>& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QTitleBarButton* closeButton_;
    QTitleBarButton* minButton_;
    QTitleBarButton* zoomButton_;
    QLabel* title_;
    std::optional<QColor> backgroundColor_;
};
