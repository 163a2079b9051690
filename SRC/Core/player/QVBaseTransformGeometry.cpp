/*
 * Places a turned, inset rectangle over a scaled picture and edits it by moves, turns and scales.
 * The base and show rectangles describe one area without and with the insets, so code that writes
 * one derives the other before placing the view. A geometry edit that takes effect ends in the
 * virtual updateShowFrame, which computes the view frame and its rotation and runs the change
 * handler; a flip only runs the handler. The mapping functions read the placed frame, so they
 * reflect the last placement.
 */
#include "Core/player/QVBaseTransformGeometry.h"

#include <algorithm>
#include <cmath>

#include "decode/QVVideoGeneral.h"
#include "foundation/MathConstants.h"

namespace {

// Exact equality (the fuzzy operator== of QRectF would ignore small moves).
bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// The turn by r about p: x' = p + R(r)(x - p).
QTransform rotationAbout(const QPointF& p, double r)
{
    const double c = std::cos(r), s = std::sin(r);
    // QTransform takes its matrix row by row for row vectors, so x' = c x - s y + dx and y' = s x
    // + c y + dy. The last two arguments are p - R(r)p, which keeps p fixed: for p = (10, 0) and a
    // quarter turn they are (10, -10), and p maps to (0 + 10, 10 - 10) = (10, 0).
    return QTransform(c, s, -s, c, p.x() - c * p.x() + s * p.y(), p.y() - s * p.x() - c * p.y());
}

} // namespace

QVBaseTransformGeometry::QVBaseTransformGeometry() = default;

void QVBaseTransformGeometry::notifyChanged()
{
    // The handler is empty until the owner sets one, and calling an empty std::function throws.
    if (changeHandler_) changeHandler_();
}

void QVBaseTransformGeometry::setBaseFrame(const QRectF& rect)
{
    baseFrame_ = rect;
    showFrame_ = showFrameWithBaseFrame(rect);
    updateShowFrame();
}

void QVBaseTransformGeometry::setShowFrame(const QRectF& rect)
{
    showFrame_ = rect;
    baseFrame_ = baseFrameWithShowFrame(rect);
    updateShowFrame();
}

void QVBaseTransformGeometry::setScale(float scale)
{
    scale_ = scale;
    updateShowFrame();
}

void QVBaseTransformGeometry::setAnchorPoint(const QPointF& point)
{
    // The show frame is not adjusted for the new anchor, so while a turn is in force this moves
    // the view on screen. anchorPos_ keeps its old index too.
    anchorPoint_ = point;
    updateShowFrame();
}

void QVBaseTransformGeometry::setAnchorPos(int pos)
{
    // The test compares indices, not points: an anchorPoint set directly stays in force when the
    // current index is set again.
    if (pos == anchorPos_) return;
    anchorPos_ = pos;
    setAnchorPoint(anchorPointForAnchorPos(pos));
}

void QVBaseTransformGeometry::setRadian(double radian)
{
    radian_ = radian;
    updateShowFrame();
}

void QVBaseTransformGeometry::setPreviewRect(const QRectF& rect)
{
    if (sameRect(rect, previewRect_)) return;
    previewRect_ = rect;
    updateShowFrame();
}

void QVBaseTransformGeometry::setFlip(QVFlip flip)
{
    flip_ = flip;
    notifyChanged();
}

void QVBaseTransformGeometry::setContentEdgeInsets(const QVEdgeInsets& insets)
{
    if (insets == contentEdgeInsets_ && !isReset_) return;
    contentEdgeInsets_ = insets;
    showFrame_ = showFrameWithBaseFrame(baseFrame_);
    updateShowFrame();
}

QSizeF QVBaseTransformGeometry::minSize() const
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    return {i.left + i.right, i.top + i.bottom};
}

QRectF QVBaseTransformGeometry::contentFrame() const
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    return {i.left, i.bottom, frame_.width() - i.left - i.right, frame_.height() - i.top - i.bottom};
}

QTransform QVBaseTransformGeometry::layerTransform() const
{
    // With QTransform the left factor acts first, so the point is turned about the view's origin
    // and only then moved to the frame's place; swapped factors would swing the frame's origin
    // around the layer's origin.
    return rotationAbout({0, 0}, frameRotation_ / 180 * kPi) * QTransform::fromTranslate(frame_.x(), frame_.y());
}

QPointF QVBaseTransformGeometry::mapToLayer(const QPointF& local) const
{
    return layerTransform().map(local);
}

QPointF QVBaseTransformGeometry::mapFromLayer(const QPointF& layer) const
{
    // Undoes layerTransform in reverse order: origin off first, then the turn back. With the frame
    // at (100, 50) and turned 90 degrees, layer point (100, 60) becomes (0, 10) and then (10, 0).
    return rotationAbout({0, 0}, -frameRotation_ / 180 * kPi).map(layer - frame_.topLeft());
}

QTransform QVBaseTransformGeometry::contentTransform() const
{
    if (!flip_.flipX && !flip_.flipY) return {};
    const QRectF content = contentFrame();
    // Only the content's size is used, since the result applies in the content's own coordinates.
    // With w = 100 and flipX, x = 10 goes to -40, 40 and finally 90.
    const double w = content.width(), h = content.height();
    // Applied to a point: to the centre, mirrored, and back.
    return QTransform::fromTranslate(-w / 2, -h / 2) *
           QTransform::fromScale(flip_.flipX ? -1 : 1, flip_.flipY ? -1 : 1) * QTransform::fromTranslate(w / 2, h / 2);
}

void QVBaseTransformGeometry::resetWithBaseFrame(const QRectF& rect, double radian, QVFlip flip)
{
    // The fields are written directly because each setter would place the view and notify on its
    // own, showing the owner half-changed states.
    baseFrame_ = rect;
    showFrame_ = showFrameWithBaseFrame(rect);
    flip_ = flip;
    radian_ = radian;
    updateShowFrame();
}

void QVBaseTransformGeometry::resetWithShowFrame(const QRectF& rect, double radian, QVFlip flip)
{
    showFrame_ = rect;
    baseFrame_ = baseFrameWithShowFrame(rect);
    flip_ = flip;
    radian_ = radian;
    updateShowFrame();
}

QRectF QVBaseTransformGeometry::showFrameWithBaseFrame(const QRectF& r) const
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    return {r.x() - i.left, r.y() - i.bottom, r.width() + i.left + i.right, r.height() + i.top + i.bottom};
}

QRectF QVBaseTransformGeometry::baseFrameWithShowFrame(const QRectF& f) const
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    return {f.x() + i.left, f.y() + i.bottom, f.width() - i.left - i.right, f.height() - i.top - i.bottom};
}

QRectF QVBaseTransformGeometry::previewFrameWithBaseFrame(const QRectF& r) const
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    const double k = s();
    // Only the project lengths are multiplied. With insets of 5 and scale 2, base (10, 20, 100,
    // 50) gives (15, 35, 210, 110).
    return {r.x() * k - i.left, r.y() * k - i.bottom, r.width() * k + i.left + i.right,
            r.height() * k + i.top + i.bottom};
}

QRectF QVBaseTransformGeometry::baseFrameWithPreviewFrame(const QRectF& p) const
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    const double k = s();
    // Exact reverse order of previewFrameWithBaseFrame: insets off, then the division, so the
    // scale must not be 0.
    return {(p.x() + i.left) / k, (p.y() + i.bottom) / k, (p.width() - i.left - i.right) / k,
            (p.height() - i.top - i.bottom) / k};
}

QRectF QVBaseTransformGeometry::previewFrameWithShowFrame(const QRectF& f) const
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    const double k = s();
    // The show frame already contains the insets, so they are taken off before scaling and put
    // back unscaled; scaling the whole rectangle would enlarge the margins as well.
    return {(f.x() + i.left) * k - i.left, (f.y() + i.bottom) * k - i.bottom,
            (f.width() - i.left - i.right) * k + i.left + i.right,
            (f.height() - i.top - i.bottom) * k + i.top + i.bottom};
}

QRectF QVBaseTransformGeometry::showFrameWithPreviewFrame(const QRectF& p) const
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    const double k = s();
    return {(p.x() + i.left) / k - i.left, (p.y() + i.bottom) / k - i.bottom,
            (p.width() - i.left - i.right) / k + i.left + i.right,
            (p.height() - i.top - i.bottom) / k + i.top + i.bottom};
}

QPointF QVBaseTransformGeometry::anchorPointForAnchorPos(int pos)
{
    if (pos < 0 || pos > 8) return {0.5, 0.5};
    // Indices run up each column before moving right: integer division gives the column and the
    // remainder the row, so 5 is (0.5, 1) and 7 is (1, 0.5).
    return {(pos / 3) * 0.5, (pos % 3) * 0.5};
}

QTransform QVBaseTransformGeometry::affineTransformForSize(const QSizeF& size) const
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    // The size is the content's without insets, while the pivot is in view coordinates, hence the
    // added left and bottom margins: the centre of 100 x 50 with insets of 5 is (55, 30).
    const QPointF p(anchorPoint_.x() * size.width() + i.left, anchorPoint_.y() * size.height() + i.bottom);
    return rotationAbout(p, radian_);
}

bool QVBaseTransformGeometry::isNormalRect(const QRectF& rect)
{
    return QVVideoGeneral::isNormalRect(rect);
}

QPointF QVBaseTransformGeometry::translateWithOutOffset(const QPointF& d)
{
    // The hook may alter the moved rectangle, so the base frame is derived from its result. The
    // returned offset is still the requested one.
    showFrame_ = viewFrameDidChange(showFrame_.translated(d));
    baseFrame_ = baseFrameWithShowFrame(showFrame_);
    updateShowFrame();
    return d;
}

QPointF QVBaseTransformGeometry::translateWithInOffset(const QPointF& d)
{
    const double c = std::cos(radian_), sn = std::sin(radian_);
    // Turns the offset from the view's axes into project axes: at a quarter turn (10, 0) becomes
    // (0, 10).
    return translateWithOutOffset({d.x() * c - d.y() * sn, d.x() * sn + d.y() * c});
}

double QVBaseTransformGeometry::rotate(double dr)
{
    // Turns add up without being wrapped to one revolution.
    setRadian(radian_ + dr);
    return dr;
}

QPointF QVBaseTransformGeometry::updateScale(const QPointF& k, int pos)
{
    // The guard is single precision; NaN fails it.
    if (!(std::fabs(static_cast<float>(k.x())) > 1e-5f) || !(std::fabs(static_cast<float>(k.y())) > 1e-5f))
        return {1, 1};
    const QVEdgeInsets& i = contentEdgeInsets_;
    // Content size in preview points, the unit resizeContent expects. The guard above tests
    // magnitudes only, so a negative factor gets through and a positive content size then ends at
    // the zero clamp.
    const QSizeF c((showFrame_.width() - i.left - i.right) * s(), (showFrame_.height() - i.top - i.bottom) * s());
    return resizeContent({k.x() * c.width(), k.y() * c.height()}, pos);
}

QPointF QVBaseTransformGeometry::updateContentSize(const QSizeF& size, int pos)
{
    return resizeContent({size.width() * s(), size.height() * s()}, pos);
}

// The content becomes `scaledContent` (preview points, clamped at zero) while the reference point of anchor
// index pos stays where it is on screen; both turns are about the current anchorPoint.
QPointF QVBaseTransformGeometry::resizeContent(const QSizeF& scaledContent, int pos)
{
    const QVEdgeInsets& i = contentEdgeInsets_;
    const QSizeF c((showFrame_.width() - i.left - i.right) * s(), (showFrame_.height() - i.top - i.bottom) * s());
    const QSizeF m = minSize();
    const QSizeF n(std::max(m.width() - i.left - i.right, scaledContent.width()),
                   std::max(m.height() - i.top - i.bottom, scaledContent.height()));
    const QPointF f = anchorPointForAnchorPos(pos);
    const auto reference = [&](const QSizeF& z) {
        return QPointF(f.x() * z.width() + i.left, f.y() * z.height() + i.bottom);
    };
    // Both points are measured from the unturned frame's origin, so p - p2 is the shift that puts
    // the reference point back. For content growing from 100 to 200 wide at scale 1, index 0 needs
    // no shift without a turn, but -100 in x at a half turn about the centre, where that corner
    // lies on the right.
    const QPointF p = affineTransformForSize(c).map(reference(c));
    const QPointF p2 = affineTransformForSize(n).map(reference(n));
    // The shift and size return to project units here. Unlike a move, the result does not pass
    // through viewFrameDidChange.
    showFrame_ = QRectF(showFrame_.x() + (p.x() - p2.x()) / s(), showFrame_.y() + (p.y() - p2.y()) / s(),
                        n.width() / s() + i.left + i.right, n.height() / s() + i.top + i.bottom);
    baseFrame_ = baseFrameWithShowFrame(showFrame_);
    updateShowFrame();
    // Measured after the clamp, so these factors can differ from the requested ones.
    return {n.width() / c.width(), n.height() / c.height()};
}

void QVBaseTransformGeometry::updateShowFrame()
{
    frameRotation_ = 0;
    const QVEdgeInsets& i = contentEdgeInsets_;
    const double k = s();
    const QRectF content((showFrame_.x() + i.left) * k, (showFrame_.y() + i.bottom) * k,
                         (showFrame_.width() - i.left - i.right) * k, (showFrame_.height() - i.top - i.bottom) * k);
    const QSizeF size(content.width() + i.left + i.right, content.height() + i.top + i.bottom);
    const QPointF origin = previewRect_.topLeft() + QPointF(content.x() - i.left, content.y() - i.bottom);
    // The view turns about its own origin, not the anchor. Adding this transform's translation to
    // the origin makes both turns agree: for 100 x 50 content, insets of 5, a centre anchor and a
    // quarter turn it is (85, -25), and the anchor (55, 30) turns to (-30, 55) and lands on (55,
    // 30) again.
    const QTransform t = affineTransformForSize(content.size());
    if (isNormalRect(QRectF(origin, size)) && std::isfinite(radian_) && std::isfinite(t.dx()) &&
        std::isfinite(t.dy())) {
        frame_ = QRectF(origin + QPointF(t.dx(), t.dy()), size);
        frameRotation_ = radian_ / kPi * 180;
    }
    // Runs for a refused placement too, since the rotation has been cleared by then.
    notifyChanged();
}
