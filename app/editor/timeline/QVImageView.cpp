/*
 * Paints one picture centred in the widget at its own proportions, and paints nothing while there
 * is none.
 */
#include "app/editor/timeline/QVImageView.h"

#include <QPainter>

#include "app/editor/timeline/QVTrackTableViewCell.h"

QVImageView::QVImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QVImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void QVImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(QVTrackTableViewCell::paintAlpha(this));
    // A 200 by 100 picture in a 60 by 60 slot becomes 60 by 30, drawn from y 15; smaller pictures
    // are enlarged likewise.
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, image_);
}
