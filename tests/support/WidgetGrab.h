#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

namespace QVTest {

// A widget grabbed at device pixel ratio 1 and 2, and where the pictures were written.
struct WidgetGrab {
    QImage at1x; // the widget's size in pixels, ratio 1
    QImage at2x; // twice that, ratio 2
    QString path1x;
    QString path2x;
    bool ok() const { return !at1x.isNull() && !at2x.isNull(); }
};

// Shows the widget (and its window) off screen when hidden, giving it its size hint when it was never sized,
// lays it out,
// renders it at ratio 1 and 2 over a transparent ground and writes
// <build>/screenshots/<suite>/<name>@1x.png and @2x.png. Widgets that choose pictures by the ratio they
// paint at (ControlImages::paintDevicePixelRatio) draw their @2x files into the 2x grab. Fails the current
// test (and returns null images) when a picture cannot be written. Main thread.
WidgetGrab grabWidget(QWidget& widget, const QString& suite, const QString& name);
// The brightest pixel (by the sum of its red, green and blue) of a grab inside `rect`, given in the grabbed
// widget's coordinates (points; scaled by the image's ratio), see-through pixels taken as drawn over black;
// invalid for an empty area. For text over a darker ground its full-coverage pixels show the text's colour.
QColor brightestPixel(const QImage& grab, const QRect& rect);
// `widget`'s rectangle in the coordinates of `grabbed`, one of its ancestors.
QRect rectIn(const QWidget& widget, const QWidget& grabbed);
// The folder the grabs of a suite go to.
QString screenshotFolder(const QString& suite);

} // namespace QVTest
