#pragma once

#include <QRect>
#include <QWidget>

// A borderless, transparent window that is resized from its edges and dragged by its background, through
// the window system. Whatever style is asked for, it is only resizable (Qt's QMainWindow holds the name
// this window has elsewhere). Owned by its creator; main thread.
class QBorderlessMainWindow : public QWidget {
public:
    static constexpr quint64 kStyleMaskResizable = 8;

    explicit QBorderlessMainWindow(const QRect& contentRect = QRect(), quint64 styleMask = 0, QWidget* parent = nullptr);

    quint64 styleMask() const { return kStyleMaskResizable; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
