/*
 * Shows the latest picture of a display view inside an ordinary widget. Resizes go from the widget
 * to the view, and repaint requests come back from the view through its handler.
 */
#include "app/player/QVMetalImageViewWidget.h"

#include <QPainter>
#include <QResizeEvent>

#include "metal/QVMetalImageView.h"

QVMetalImageViewWidget::QVMetalImageViewWidget(std::shared_ptr<QVMetalImageView> view, QWidget* parent)
    : QWidget(parent), view_(std::move(view))
{
    // paintEvent keeps this promise by filling the whole rectangle with black before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!view_) return;
    const QRectF frame = view_->frame();
    if (frame.width() > 0 && frame.height() > 0) resize(frame.size().toSize());
    const DispatchLifetime::Watch alive = lifetime_.watch();
    view_->setNeedsDisplayHandler([this, alive] {
        // The view is shared and can outlive this widget, so the handler checks the lifetime watch
        // before touching it.
        if (!alive.expired()) update();
    });
}

QVMetalImageViewWidget::~QVMetalImageViewWidget()
{
    if (view_) view_->setNeedsDisplayHandler(nullptr);
}

void QVMetalImageViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!view_) return;
    view_->setFrame(QRectF(QPointF(0, 0), QSizeF(event->size())));
    view_->layout();
}

void QVMetalImageViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage picture = view_ ? view_->presentedImage() : QImage();
    if (picture.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), picture);
}
