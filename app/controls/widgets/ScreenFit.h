#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Fits top-level windows to the free area of their screen (the screen less the desktop's panels): a default and a
// minimum size are bounded by it, and a window is placed inside it. Main thread.
class ScreenFit {
public:
    // The free area of the screen the window is on (the primary screen's before it is shown); empty without one.
    static QRect availableArea(const QWidget& window);
    // Gives `window` the size `preferred` and the minimum `minimum`, each bounded by the free area, and centres it
    // there.
    static void fitWindow(QWidget& window, const QSize& preferred, const QSize& minimum);
    // Bounds the window's minimum and size by the free area and moves it inside (keeping its place where it fits).
    static void keepInside(QWidget& window);
    // Moves `window` one step right and down (wrapping back to the free area's corner at its edge) while its top
    // left lies on one of `others`', so windows opened one after another cascade instead of covering each other.
    static void cascade(QWidget& window, const QList<const QWidget*>& others);
};
