/*
 * Paints a button from one field, shownImage_, which the selection and press handlers switch
 * between the normal, selected and pressed names. Painting only reads it, so a change of state is
 * a new name followed by update(). The title font waits in its own field until apply() hands it to
 * the widget, along with a copy of the title text that painting prefers to the plain one.
 */
#include "app/editor/timeline/QVBaseButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/editor/timeline/QVTrackTableViewCell.h"
#include "controls/theme/ControlImages.h"

QVBaseButton::QVBaseButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onClick) onClick(*this);
    });
}

QVBaseButton& QVBaseButton::setIsSelected(bool selected) {
    isSelected_ = selected;
    const QString& image = selected ? selectedImage_ : normalImage_;
    if (!image.isEmpty()) shownImage_ = image;
    update();
    return *this;
}

QVBaseButton& QVBaseButton::setNormalImage(const QString& name) {
    normalImage_ = name;
    // A selected button keeps its picture; the new name shows once the selection ends.
    if (!isSelected_) shownImage_ = name;
    update();
    return *this;
}

QVBaseButton& QVBaseButton::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
    return *this;
}

QVBaseButton& QVBaseButton::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
    return *this;
}

QVBaseButton& QVBaseButton::setATString(const QString& text) {
    setText(text);
    titleString_ = text;
    return *this;
}

QVBaseButton& QVBaseButton::setATColor(const QColor& color) {
    titleColor_ = color;
    return *this;
}

QVBaseButton& QVBaseButton::setATFont(const QFont& font) {
    titleFont_ = font;
    return *this;
}

QVBaseButton& QVBaseButton::apply() {
    appliedTitle_ = titleString_.value_or(text());
    if (titleFont_) setFont(*titleFont_);
    update();
    return *this;
}

void QVBaseButton::setTitle(const QString& title) {
    setText(title);
    titleString_.reset();
}

QSize QVBaseButton::sizeHint() const {
    const QSize image = shownImage_.isEmpty() ? QSize() : ControlImages::pointSize(shownImage_);
    // QSize() is invalid, so a button with no image gets the fallback.
    return image.isValid() ? image : QSize(24, 18);
}

void QVBaseButton::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    if (!heightImage_.isEmpty()) {
        shownImage_ = heightImage_;
        update();
    }
}

void QVBaseButton::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractButton::mouseReleaseEvent(event);
    // The base class emits clicked during its release handling, so onClick may have changed the
    // selection; reading isSelected_ afterwards picks the image for the new state.
    const QString& image = isSelected_ ? selectedImage_ : normalImage_;
    if (!image.isEmpty()) {
        shownImage_ = image;
        update();
    }
}

void QVBaseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(QVTrackTableViewCell::paintAlpha(this));
    const QRectF bounds = rect();
    if (background_.isValid() && background_.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
        p.fillPath(path, background_);
        // Set only with a background: the image and title are then cut to the same rounded
        // corners.
        p.setClipPath(path);
    }
    if (!shownImage_.isEmpty() && ControlImages::exists(shownImage_)) {
        const QPixmap pixmap = ControlImages::pixmap(shownImage_, ControlImages::paintDevicePixelRatio(p));
        const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        // boundedTo() stops enlargement: a 20 by 20 image fits a 10 by 18 button at 10 by 10, but
        // stays 20 by 20 in a 40 by 30 one.
        const QSizeF fitted = size.scaled(bounds.size(), Qt::KeepAspectRatio).boundedTo(size);
        const QRectF target(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    }
    const QString title = appliedTitle_.isEmpty() ? text() : appliedTitle_;
    if (!title.isEmpty()) {
        p.setPen(titleColor_);
        p.drawText(bounds, Qt::AlignCenter, title);
    }
}
