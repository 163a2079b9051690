/*
 * Draws a button from one of its named images. Two names decide the picture: image_, which hover
 * and active changes rewrite, and alternateImage_, which holds the selected image and is used
 * while the button is down. The setters only store names and ask for a repaint; paintEvent then
 * fetches the pixmap at the painter's pixel ratio and stretches it over the widget.
 */
#include "controls/widgets/QStateButton.h"

#include <QPainter>

#include "controls/theme/ControlImages.h"

QStateButton::QStateButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

QString QStateButton::existing(const QString& name)
{
    return !name.isEmpty() && ControlImages::exists(name) ? name : QString();
}

void QStateButton::setButtonImageForNormal(const QString& normal, const QString& highlighted, const QString& selected,
                                           const QString& disabled)
{
    imgNormal_ = existing(normal);
    imgHighlighted_ = existing(highlighted);
    imgSelected_ = existing(selected);
    imgDisabled_ = existing(disabled);
    // Back to the normal image whatever the hover and active state; the next setHover or setActive
    // chooses again.
    image_ = imgNormal_;
    alternateImage_ = imgSelected_;
    update();
}

// Does not look at active_, so a caller such as the title bar can light a button that is not
// active; the check is in the enter and leave handlers.
void QStateButton::setHover(bool hover)
{
    hover_ = hover;
    image_ = hover ? imgHighlighted_ : imgNormal_;
    update();
}

void QStateButton::setActive(bool active)
{
    active_ = active;
    image_ = active ? imgNormal_ : imgDisabled_;
    update();
}

QString QStateButton::shownImage() const
{
    return isDown() ? alternateImage_ : image_;
}

QSize QStateButton::sizeHint() const
{
    const QSize s = ControlImages::pointSize(imgNormal_);
    return s.isValid() ? s : QSize(16, 16);
}

void QStateButton::paintEvent(QPaintEvent*)
{
    const QString name = shownImage();
    if (name.isEmpty()) return;
    QPainter painter(this);
    const QPixmap pm = ControlImages::pixmap(name, ControlImages::paintDevicePixelRatio(painter));
    if (pm.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(rect()), pm, QRectF(pm.rect()));
}

void QStateButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (active_) setHover(true);
}

void QStateButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (active_) setHover(false);
}
