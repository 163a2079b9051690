/*
 * Stores a name and its size in points for layout, and asks ControlImages for the pixmap at each
 * paint, so the picture follows the scale of the device being painted.
 */
#include "controls/widgets/QNamedImageView.h"

#include <cmath>

#include <QPainter>

#include "controls/theme/ControlImages.h"

QNamedImageView::QNamedImageView(QWidget* parent) : QWidget(parent) {}

QNamedImageView::QNamedImageView(const QString& name, QWidget* parent) : QWidget(parent)
{
    setImageName(name);
}

void QNamedImageView::setImageName(const QString& name, const QString& type)
{
    // Rows set their images again on every refresh: the same image changes nothing.
    if (name == name_ && type == type_ && !name.isEmpty()) return;
    name_ = name;
    type_ = type;
    points_ = name.isEmpty() ? QSize() : ControlImages::pointSize(name, type);
    // The size hint follows the image, so a parent layout has to be told to ask again.
    updateGeometry();
    update();
}

void QNamedImageView::setScalesToFit(bool fit)
{
    // Only a repaint is needed, as the size hint does not depend on this flag.
    scalesToFit_ = fit;
    update();
}

QSize QNamedImageView::sizeHint() const
{
    return points_.isValid() ? points_ : QSize(0, 0);
}

void QNamedImageView::paintEvent(QPaintEvent*)
{
    if (name_.isEmpty() || !points_.isValid()) return;
    QPainter painter(this);
    const QPixmap pm = ControlImages::pixmap(name_, ControlImages::paintDevicePixelRatio(painter), type_);
    if (pm.isNull()) return;
    QRectF target;
    if (scalesToFit_) {
        target = rect();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    } else {
        const QSizeF s = pm.deviceIndependentSize();
        // Centring can leave half points: a 16-point image in a width of 25 starts at 4.5, floored
        // below to 4.
        target = QRectF(QPointF((width() - s.width()) / 2.0, (height() - s.height()) / 2.0), s);
        // Whole points keep the picture on device pixels (no resampling at 1x or 2x).
        target.moveTopLeft(QPointF(std::floor(target.x()), std::floor(target.y())));
    }
    painter.drawPixmap(target, pm, QRectF(pm.rect()));
}
