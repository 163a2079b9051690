/*
 * Reads and changes a widget's frame as if y grew upwards from the parent's bottom edge. The
 * setters share one pattern: fetch the whole y-up frame, change one part, and hand the frame back,
 * so the conversion to Qt's coordinates stays in YUpGeometry.
 */
#include "controls/widgets/NSViewExtension.h"

#include <QWidget>

#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/QVibrancyView.h"

double NSViewExtension::x(const QWidget& view)
{
    return YUpGeometry::frame(view).x();
}

double NSViewExtension::y(const QWidget& view)
{
    return YUpGeometry::frame(view).y();
}

double NSViewExtension::width(const QWidget& view)
{
    // Size is the same in both coordinate systems, so no conversion is needed.
    return view.width();
}

double NSViewExtension::height(const QWidget& view)
{
    return view.height();
}

QSizeF NSViewExtension::size(const QWidget& view)
{
    return QSizeF(view.size());
}

void NSViewExtension::setX(QWidget& view, double x)
{
    QRectF f = YUpGeometry::frame(view);
    f.moveLeft(x);
    YUpGeometry::setFrame(view, f);
}

void NSViewExtension::setY(QWidget& view, double y)
{
    QRectF f = YUpGeometry::frame(view);
    f.moveTop(y); // QRectF's "top" is the y-up origin's y here
    YUpGeometry::setFrame(view, f);
}

void NSViewExtension::setWidth(QWidget& view, double width)
{
    QRectF f = YUpGeometry::frame(view);
    f.setWidth(width);
    YUpGeometry::setFrame(view, f);
}

void NSViewExtension::setHeight(QWidget& view, double height)
{
    QRectF f = YUpGeometry::frame(view);
    // The y-up origin stays put, so the bottom edge is fixed and the top one moves: growing from
    // 20 to 30 raises the top by 10.
    f.setHeight(height);
    YUpGeometry::setFrame(view, f);
}

void NSViewExtension::setSize(QWidget& view, const QSizeF& size)
{
    QRectF f = YUpGeometry::frame(view);
    f.setSize(size);
    YUpGeometry::setFrame(view, f);
}

QVibrancyView* NSViewExtension::insertVibrancyViewBlendingMode(QWidget& view, int blendingMode)
{
    return new QVibrancyView(view, blendingMode);
}
