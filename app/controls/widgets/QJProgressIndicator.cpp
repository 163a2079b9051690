/*
 * Keeps two optional ring records and strokes whichever exist in the paint pass. Showing a
 * progress builds the missing rings and sets how much of the front one is stroked, while a change
 * of colour, thickness or radius drops both and builds them again with the stored progress. Paths
 * are held y-up in each ring's own box, and only strokeRing turns them into widget coordinates.
 */
#include "controls/widgets/QJProgressIndicator.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "controls/rules/YUpGeometry.h"

QJProgressIndicator::QJProgressIndicator(QWidget* parent) : QWidget(parent)
{
    // This takes the width at construction, before the owner sizes the widget. A later resize does
    // not change the radius; sizeToFit or setRingRadius must be called for that.
    ringRadius_ = width() / 2.0 - 6;
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPointF QJProgressIndicator::pointOnCircleWithCenter(const QPointF&, double radius, double angleInDegrees)
{
    // The centre is ignored, since points are relative to the ring's box. With radius 10 and 90
    // degrees the result is about (10, 20), the top middle when y points up.
    const float r = static_cast<float>(radius);
    const float a = static_cast<float>(angleInDegrees * M_PI / 180.0);
    const float x = r + static_cast<float>(r * std::cos(a));
    const float y = r + static_cast<float>(r * std::sin(a));
    return {x, y};
}

QJBezierPath QJProgressIndicator::createCirclePathWithCenter(const QPointF& center, double radius, int sampleCount)
{
    QJBezierPath path;
    // Returning here also keeps the division below from seeing zero; strokeRing draws nothing for
    // the empty path.
    if (sampleCount < 1) return path;
    const float step = 360.0f / static_cast<float>(sampleCount);
    double angle = 90;
    const QPointF first = pointOnCircleWithCenter(center, radius, angle);
    path.moveToPoint(first);
    for (int i = 1; i < sampleCount; ++i) {
        // Less angle means clockwise because y points up: 72 samples give 90, 85, 80 and so on.
        angle -= step;
        path.lineToPoint(pointOnCircleWithCenter(center, radius, angle));
    }
    // The first point is reused rather than computed again, so rounding cannot leave a gap.
    path.lineToPoint(first);
    return path;
}

QJProgressIndicator::RingLayer QJProgressIndicator::createRingLayerWithCenter(const QPointF& center, double radius,
                                                                              double lineWidth, const QColor& color)
{
    RingLayer ring;
    ring.frame = QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    ring.path = createCirclePathWithCenter(center, radius, 72);
    ring.strokeColor = color;
    ring.lineWidth = lineWidth;
    return ring;
}

void QJProgressIndicator::updateLayout()
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    // A ring that already exists keeps its path and stroke end; below, only its frame is moved to
    // the current centre.
    if (!backgroundRingLayer_) {
        backgroundRingLayer_ = createRingLayerWithCenter(centre, ringRadius_, ringThickness_, backRingColor_);
        backgroundRingLayer_->strokeEnd = 1.0;
    }
    if (!ringLayer_) ringLayer_ = createRingLayerWithCenter(centre, ringRadius_, ringThickness_, ringColor_);
    // Both stay centred in the bounds.
    for (std::optional<RingLayer>* ring : {&backgroundRingLayer_, &ringLayer_}) {
        // The radius comes from the ring's own frame, so the box keeps the size its path was built
        // for.
        const double r = (*ring)->frame.width() / 2;
        (*ring)->frame = QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    }
    update();
}

void QJProgressIndicator::resetRings()
{
    backgroundRingLayer_.reset();
    ringLayer_.reset();
    updateLayout();
    // A rebuilt ring starts fully stroked, so the stored progress is put back; a negative one
    // counts as 0.
    ringLayer_->strokeEnd = std::clamp(currentProgress_, 0.0, 1.0);
}

void QJProgressIndicator::showProgress(float progress)
{
    currentProgress_ = progress;
    // This must come before the stroke end is set, because ringLayer_ may be empty until then.
    updateLayout();
    if (progress >= 0) {
        // A progress of 1.5 strokes the full ring, though currentProgress() still returns 1.5.
        ringLayer_->strokeEnd = std::min<double>(progress, 1.0);
    } else {
        cancelRingLayerAnimation();
    }
}

void QJProgressIndicator::cancelRingLayerAnimation()
{
    backgroundRingLayer_.reset();
    ringLayer_.reset();
    update();
}

void QJProgressIndicator::clear()
{
    cancelRingLayerAnimation();
}

void QJProgressIndicator::setRingColor(const QColor& ring, const QColor& backgroundRing)
{
    // Both colours are stored before one rebuild, so changing the two together does not build the
    // rings twice.
    bool changed = false;
    if (ring != ringColor_) {
        ringColor_ = ring;
        changed = true;
    }
    if (backgroundRing != backRingColor_) {
        backRingColor_ = backgroundRing;
        changed = true;
    }
    if (changed) resetRings();
}

void QJProgressIndicator::setBackgroundColor(const QColor& color)
{
    if (color == backColor_) return;
    backColor_ = color;
    update();
}

void QJProgressIndicator::setRingThickness(double thickness)
{
    if (thickness == ringThickness_) return;
    ringThickness_ = thickness;
    resetRings();
}

void QJProgressIndicator::setRingRadius(double radius)
{
    if (radius == ringRadius_) return;
    ringRadius_ = radius;
    resetRings();
}

void QJProgressIndicator::sizeToFit()
{
    // The stroke is centred on the path: width 40 and thickness 6 give radius 14, with the outer
    // edge at 17, 3 inside the widget.
    const double radius = width() / 2.0 - ringThickness_;
    if (radius == ringRadius_) return;
    ringRadius_ = radius;
    // Rings on show take the new radius at once (a redraw rebuilds them).
    if (ringLayer_ || backgroundRingLayer_) resetRings();
}

void QJProgressIndicator::strokeRing(QPainter& painter, const RingLayer& ring) const
{
    // The path's points are y-up in the ring's box; the stroke covers the first strokeEnd of its length.
    const QList<QJBezierPath::Element>& elements = ring.path.elements();
    if (elements.size() < 2 || ring.strokeEnd <= 0) return;
    const QRectF box = YUpGeometry::flipRect(ring.frame, height());
    // Path y is measured up from the box's bottom edge, so a point at y = 2r lands on its top
    // edge.
    auto toView = [&](const QPointF& p) { return QPointF(box.x() + p.x(), box.y() + box.height() - p.y()); };
    double total = 0;
    for (qsizetype i = 1; i < elements.size(); ++i)
        total += QLineF(elements[i - 1].points[0], elements[i].points[0]).length();
    // This is the length still to be drawn. At 0.3 of 72 equal segments it covers 21 whole ones
    // and 0.6 of the next.
    double left = total * std::min(ring.strokeEnd, 1.0);
    QPainterPath stroke(toView(elements[0].points[0]));
    for (qsizetype i = 1; i < elements.size() && left > 0; ++i) {
        const QLineF seg(elements[i - 1].points[0], elements[i].points[0]);
        const double len = seg.length();
        // A zero-length segment takes the first branch, so the division never has a zero divisor.
        const QPointF end = len <= left ? seg.p2() : seg.pointAt(left / len);
        stroke.lineTo(toView(end));
        left -= len;
    }
    // Closing joins the two ends at the top, where flat caps would otherwise meet without a join.
    if (ring.strokeEnd >= 1.0) stroke.closeSubpath();
    painter.setPen(QPen(ring.strokeColor, ring.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroke);
}

void QJProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), backColor_);
    if (backgroundRingLayer_) strokeRing(painter, *backgroundRingLayer_);
    if (ringLayer_) strokeRing(painter, *ringLayer_);
}
