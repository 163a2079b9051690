#pragma once

#include <QRect>
#include <QWidget>

// A plain view that hears the pointer entering, leaving and moving over its whole current rectangle
// (subclasses override enterEvent, leaveEvent and mouseMoveEvent). Owned by its Qt parent; main thread.
class QXTrackingAreaView : public QWidget {
public:
    explicit QXTrackingAreaView(QWidget* parent = nullptr);

    // The tracked rectangle: always the current bounds.
    QRect area() const { return rect(); }
};
