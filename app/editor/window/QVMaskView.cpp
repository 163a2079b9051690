#include "app/editor/window/QVMaskView.h"

#include <QPainter>
#include <QPainterPath>

#include "app/editor/window/EllipseMaskView.h"
#include "app/editor/window/PolygonView.h"
#include "app/editor/window/RoundMaskView.h"
#include "app/editor/window/TriangleView.h"
#include "decode/QVVideoGeneral.h"

namespace {

// Turns a painter on a surface `height` high into the shapes' y-up space.
void flipToYUp(QPainter& painter, double height)
{
    painter.translate(0, height);
    painter.scale(1, -1);
}

} // namespace

QVMaskView::QVMaskView(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    setFrame(frame);
}

std::unique_ptr<QVMaskView> QVMaskView::initWithFrame(const QRectF& frame, qint32 type, QWidget* parent)
{
    switch (type) {
    case Round: return std::make_unique<RoundMaskView>(frame, parent);
    case Ellipse: return std::make_unique<EllipseMaskView>(frame, parent);
    case Triangle: return std::make_unique<TriangleView>(frame, parent);
    case Polygon: return std::make_unique<PolygonView>(frame, parent);
    default: return std::make_unique<QVMaskView>(frame, parent);
    }
}

void QVMaskView::setFrame(const QRectF& frame)
{
    boundsSize_ = frame.size();
    setGeometry(frame.toRect());
    boundsSize_ = frame.size(); // the rounded resize above must not replace the exact size
}

void QVMaskView::drawWithContext(QPainter&) const {}

QImage QVMaskView::maskImage() const
{
    QImage image = QVVideoGeneral::createContextWithSize(boundsSize_);
    if (image.isNull()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    flipToYUp(painter, image.height());
    drawWithContext(painter);
    painter.end();
    return image;
}

void QVMaskView::fill(QPainter& context, const QPainterPath& path)
{
    context.fillPath(path, QColor(Qt::black));
}

void QVMaskView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    flipToYUp(painter, boundsSize_.height());
    drawWithContext(painter);
}

void QVMaskView::resizeEvent(QResizeEvent*)
{
    // A size given from outside (a layout) becomes the bounds; the exact size stays while it rounds to this one.
    if (boundsSize_.toSize() != size()) boundsSize_ = QSizeF(size());
}
