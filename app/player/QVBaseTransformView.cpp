/*
 * Keeps a Qt widget aligned with a turned y-up frame that it cannot represent directly. Changes of
 * the geometry, a new parent and a resize of the parent all lead to placeFromModel, which
 * recomputes the widget's box, its mask and localToWidget_. Painting uses that transform forwards
 * and pointer mapping uses it backwards, so the drawn frame and the pointer positions agree as
 * long as the transform is renewed with each placement.
 */
#include "app/player/QVBaseTransformView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include "controls/rules/YUpGeometry.h"

namespace {

// The layer's y-up coordinates to its Qt coordinates, as YUpGeometry flips points.
QTransform flipTransform(double containerHeight)
{
    // An affine map is fixed by where it takes the origin and the two unit steps. Three calls of
    // flipPoint therefore give the whole matrix, which can then be combined and inverted.
    const QPointF o = YUpGeometry::flipPoint({0, 0}, containerHeight);
    const QPointF ex = YUpGeometry::flipPoint({1, 0}, containerHeight) - o;
    const QPointF ey = YUpGeometry::flipPoint({0, 1}, containerHeight) - o;
    return QTransform(ex.x(), ex.y(), ey.x(), ey.y(), o.x(), o.y());
}

QPolygonF rectPolygon(const QRectF& r)
{
    return QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()});
}

} // namespace

QVBaseTransformView::QVBaseTransformView(QWidget* parent)
    : QVBaseTransformView(std::make_unique<QVBaseTransformGeometry>(), parent)
{
}

QVBaseTransformView::QVBaseTransformView(std::unique_ptr<QVBaseTransformGeometry> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), operateView_(this)
{
    setAttribute(Qt::WA_NoSystemBackground);
    attach();
    watchParent();
    placeFromModel();
}

QVBaseTransformView::~QVBaseTransformView()
{
    // The handler captures this view, so it is cleared before the members go and no late change
    // can call placeFromModel on a view being destroyed.
    model_->setChangeHandler({});
}

void QVBaseTransformView::attach()
{
    model_->setChangeHandler([this] { placeFromModel(); });
}

void QVBaseTransformView::watchParent()
{
    if (watchedParent_ == parentWidget()) return;
    // The filter moves along with the parent; left on the old one, it would keep delivering that
    // widget's events here.
    if (watchedParent_) watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_) watchedParent_->installEventFilter(this);
}

bool QVBaseTransformView::event(QEvent* event)
{
    // Qt sends ParentChange after the new parent is set, so the layer's height is already the new
    // one.
    if (event->type() == QEvent::ParentChange) {
        watchParent();
        placeFromModel();
    }
    return QWidget::event(event);
}

bool QVBaseTransformView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedParent_ && event->type() == QEvent::Resize) placeFromModel();
    return QWidget::eventFilter(watched, event);
}

QPolygonF QVBaseTransformView::mapToParentQt(const QPolygonF& local) const
{
    const double height = parentWidget() ? parentWidget()->height() : 0;
    // QTransform products apply the left factor first: the frame is turned into the layer's y-up
    // coordinates, then flipped.
    return (model_->layerTransform() * flipTransform(height)).map(local);
}

void QVBaseTransformView::placeFromModel()
{
    const QRectF bounds = model_->bounds();
    operateView_.setFrame(bounds);
    operateView_.setContentEdgeInsets(model_->contentEdgeInsets());

    QList<QPolygonF> shown{rectPolygon(bounds)};
    for (const QRectF& r : shownOutsideBounds()) shown.append(rectPolygon(r));
    QRectF box;
    for (const QPolygonF& p : shown) box |= mapToParentQt(p).boundingRect();
    const QRect geometry = YUpGeometry::toQtRect(box);
    setGeometry(geometry);

    const double height = parentWidget() ? parentWidget()->height() : 0;
    // The integer origin of the widget is subtracted, not that of the exact box, so the fraction
    // lost in whole-pixel placement stays in the transform and the frame is painted at its true
    // position.
    localToWidget_ = model_->layerTransform() * flipTransform(height) *
                     QTransform::fromTranslate(-geometry.x(), -geometry.y());
    QRegion mask;
    for (const QPolygonF& p : shown) mask |= QRegion(localToWidget_.map(p).toPolygon());
    // A frame without area gives an empty region; the mask is then removed, not set to that
    // region.
    if (mask.isEmpty()) clearMask();
    else setMask(mask);
    update();
}

QPointF QVBaseTransformView::localPositionForGlobal(const QPointF& global) const
{
    return localToWidget_.inverted().map(mapFromGlobal(global));
}

QPointF QVBaseTransformView::layerPositionForGlobal(const QPointF& global) const
{
    const QWidget* layer = parentWidget();
    // Without a parent there is no layer height to flip by, so the geometry maps the frame
    // position to the layer itself.
    if (!layer) return model_->mapToLayer(localPositionForGlobal(global));
    return flipTransform(layer->height()).inverted().map(layer->mapFromGlobal(global));
}

QPointF QVBaseTransformView::localPositionForEvent(const QMouseEvent& event) const
{
    return localPositionForGlobal(screenPositionForEvent(event));
}

QPointF QVBaseTransformView::screenPositionForEvent(const QMouseEvent& event)
{
    return event.globalPosition();
}

void QVBaseTransformView::drawFrame(QPainter& painter)
{
    operateView_.drawRect(painter);
}

void QVBaseTransformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Combined, not replaced: a painter shared with the parent's rendering already carries this widget's offset.
    painter.setTransform(localToWidget_, true);
    drawFrame(painter);
}
