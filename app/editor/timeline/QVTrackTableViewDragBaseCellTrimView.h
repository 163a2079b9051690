#pragma once

#include <QWidget>

// A trim handle at a cell's left or right edge: draws nothing, shows the horizontal resize cursor while the
// pointer is over it, and hands every press, drag and release on to its cell, which owns the gesture (the cell
// keeps the cursor for the whole trim). Owned by its cell; main thread.
class QVTrackTableViewDragBaseCellTrimView : public QWidget {
public:
    explicit QVTrackTableViewDragBaseCellTrimView(QWidget* cell);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
