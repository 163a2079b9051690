#pragma once

#include <QRectF>
#include <QSizeF>

class QWidget;
class QVibrancyView;

// Frame shortcuts on any widget, in its parent's y-up coordinates (YUpGeometry), and the vibrancy backdrop.
// Stateless; main thread.
class NSViewExtension {
public:
    static double x(const QWidget& view);
    static double y(const QWidget& view);
    static double width(const QWidget& view);
    static double height(const QWidget& view);
    static QSizeF size(const QWidget& view);
    // Each replaces one component of the frame and sets it; setSize keeps the origin (the bottom left).
    static void setX(QWidget& view, double x);
    static void setY(QWidget& view, double y);
    static void setWidth(QWidget& view, double width);
    static void setHeight(QWidget& view, double height);
    static void setSize(QWidget& view, const QSizeF& size);

    enum BlendingMode { BehindWindow = 0, WithinWindow = 1 };
    // A translucent dark backdrop over the view's whole bounds, below all its other children, following the
    // view's size; it takes no mouse events. Owned by the view (its Qt parent).
    static QVibrancyView* insertVibrancyViewBlendingMode(QWidget& view, int blendingMode);
};
