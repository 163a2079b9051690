/*
 * Turns mouse presses, drags and releases into scaling, rotating, moving or selecting a frame, and
 * keeps the handles around it in step with its size. A press picks one operation and stores its
 * starting state; drags apply steps against that state, asking a hook before a change and
 * reporting after it; the release reports the end and clears the operation. Handle positions are
 * local to the frame with y growing upwards, while the show frame is in unscaled units that s()
 * converts to preview size. A true result from the press, drag and release methods lets the event
 * pass on; a running move, scale or rotation holds it back.
 */
#include "Core/player/QVBaseSourceGesture.h"

#include <algorithm>
#include <cmath>

#include "Core/player/QVRotateAdsorbent.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "values/VAGeneral.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

using H = QVSourceHandle;

// The eight scale handles in the order the press tries them.
constexpr std::array<H, 8> kScaleHandles{H::lt, H::l, H::lb, H::rt, H::r, H::rb, H::t, H::b};
// The ten views whose visibility follows the selection.
constexpr std::array<H, 10> kShownViews{H::lt, H::l, H::lb, H::rt, H::r, H::rb, H::t, H::b, H::rotate,
                                        H::rotateCenter};

// The handle's value is also its slot in handleFrames_ and handleHidden_, so reordering the
// handles would break the grid arithmetic below as well as these lookups.
int indexOf(H h)
{
    return static_cast<int>(h);
}

// Indexes 0 to 8 form a 3 x 3 grid: index / 3 is the column from the left and index % 3 the row
// from the bottom. That makes 8 - index the opposite handle, for example 2 (top left) against 6
// (bottom right).
bool isGridHandle(H h)
{
    return indexOf(h) >= 0 && indexOf(h) <= 8;
}

bool isCorner(H h)
{
    return h == H::lt || h == H::rt || h == H::lb || h == H::rb;
}

// The platform's point-in-rectangle rule: the low edges belong to the rectangle, the high edges do not.
bool containsPoint(const QRectF& r, const QPointF& p)
{
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

} // namespace

QVBaseSourceGesture::QVBaseSourceGesture()
    : rotateAdsorbentType_(QVRotateAdsorbent::kDefaultType),
      adsorbentRadian_(QVRotateAdsorbent::kDefaultRadian),
      nodeColor_(VAGeneral::colorWithHexString(QStringLiteral("#C04CF8")))
{
    loadOperateView();
}

// ---- frame state ----

void QVBaseSourceGesture::setSelected(bool selected)
{
    selected_ = selected;
    applyVisibility();
    if (selected) {
        // The operation mask follows the model type only on selection; deselecting, or a type
        // other than 1 and 2, keeps the mask as it was.
        if (modelType_ == 1) availableOperateType_ = 30;
        else if (modelType_ == 2) availableOperateType_ = 22;
    }
    updateSelectViews();
}

void QVBaseSourceGesture::setModelType(qint64 type)
{
    modelType_ = type;
    // Every type but 2 scales with a locked aspect ratio by default; for type 2 the shift key can
    // still lock it for one drag.
    setLockAspectRadio(type != 2);
    loadOperateView();
}

void QVBaseSourceGesture::setRotationPostionType(qint64 type)
{
    rotationPostionType_ = type;
}

void QVBaseSourceGesture::setLineWidth(float v)
{
    lineWidth_ = v;
    updateSelectViews();
}

void QVBaseSourceGesture::applyVisibility()
{
    // The content area is not in this list, so deselecting leaves its flag alone and an unselected
    // frame can still be pressed to select it.
    for (H h : kShownViews) handleHidden_[indexOf(h)] = !selected_;
    // This must follow the loop, which would otherwise show the rotate handle again on a selected
    // frame that cannot rotate.
    if (modelType_ == 2 || !(availableOperateType_ & kOperateRotate)) handleHidden_[indexOf(H::rotate)] = true;
}

void QVBaseSourceGesture::loadOperateView()
{
    applyVisibility();
    updateSelectViews();
}

// ---- handles ----

QRectF QVBaseSourceGesture::handleFrame(QVSourceHandle handle) const
{
    // The content area has no stored frame; it is asked for afresh, so it cannot lag behind the
    // insets.
    if (handle == H::content) return contentFrame();
    if (handle == H::none) return {};
    return handleFrames_[indexOf(handle)];
}

bool QVBaseSourceGesture::isHandleHidden(QVSourceHandle handle) const
{
    if (handle == H::none) return true;
    return handleHidden_[indexOf(handle)];
}

// Recomputes the handle frames from the current frame size and insets. The eight scale handles are
// squares of nodeWidth_ centred on the corners and edge midpoints of the content, so half of each
// lies outside it. Call it after anything that changes the size, insets, line width or rotate
// position.
void QVBaseSourceGesture::updateSelectViews()
{
    const QVEdgeInsets i = contentEdgeInsets();
    const double w = frame().width(), h = frame().height();
    const double cw = w - i.left - i.right, ch = h - i.top - i.bottom;
    const double n = nodeWidth_;
    const auto place = [&](H handle, double x, double y) { frameOf(handle) = QRectF(x - n / 2, y - n / 2, n, n); };
    place(H::lt, i.left, i.bottom + ch);
    place(H::l, i.left, i.bottom + ch / 2);
    place(H::lb, i.left, i.bottom);
    place(H::rt, w - i.right, i.bottom + ch);
    place(H::r, w - i.right, i.bottom + ch / 2);
    place(H::rb, w - i.right, i.bottom);
    place(H::t, i.left + cw / 2, i.bottom + ch);
    place(H::b, i.left + cw / 2, i.bottom);
    // The rotate handle sits near the middle for position types 0 and 1 and at the top edge for 2;
    // with another type, or without the rotate bit, it keeps its last frame.
    if (availableOperateType_ & kOperateRotate) {
        if (rotationPostionType_ == 0 || rotationPostionType_ == 1)
            frameOf(H::rotate) = QRectF(i.left + cw / 2 - 7, i.bottom + ch / 2 - 12, kRotateWidth, kRotateHeight);
        else if (rotationPostionType_ == 2)
            frameOf(H::rotate) = QRectF(i.left + cw / 2 - 7, i.bottom + ch - 5, kRotateWidth, kRotateHeight);
    }
    notifyChanged();
}

// Gives the local point of a grid handle. For a 200 x 100 content, index 5 is column 1, row 2,
// which yields (left + 100, bottom + 100).
QPointF QVBaseSourceGesture::contentPointForView(QVSourceHandle handle) const
{
    if (!isGridHandle(handle)) return {};
    const QVEdgeInsets i = contentEdgeInsets();
    const QRectF p = previewContent();
    const int index = indexOf(handle);
    return {i.left + p.width() * (index / 3) / 2, i.bottom + p.height() * (index % 3) / 2};
}

QRectF QVBaseSourceGesture::visibleRect() const
{
    // Presses are tested against this rectangle, so a part of the frame outside the visible area
    // cannot be grabbed.
    return hasVisibleRect_ ? visibleRect_.intersected(bounds()) : bounds();
}

void QVBaseSourceGesture::updateShowFrame()
{
    // The base has to update the frame first, because the handles are placed from its new size.
    QVBaseTransformGeometry::updateShowFrame();
    updateSelectViews();
}

// P: the clip rectangle in preview space.
QRectF QVBaseSourceGesture::previewContent() const
{
    const QVEdgeInsets i = contentEdgeInsets();
    const QRectF f = showFrame();
    const double k = s();
    return {(f.x() + i.left) * k, (f.y() + i.bottom) * k, (f.width() - i.left - i.right) * k,
            (f.height() - i.top - i.bottom) * k};
}

// ---- gestures ----

bool QVBaseSourceGesture::gestureRuns() const
{
    return operateType_ != 0;
}

bool QVBaseSourceGesture::swallows() const
{
    // Select is left out on purpose of the result: a click that only selects still reaches whoever
    // is next in line.
    return operateType_ == kOperateMove || operateType_ == kOperateScale || operateType_ == kOperateRotate;
}

// Tries scale, rotate, move and select in that order; the gestureRuns() checks let the first
// operation that starts keep the press. It also runs in the middle of a scale when a modifier key
// changes, where those same checks stop another operation from taking over.
bool QVBaseSourceGesture::view_mouseDown(const QVHandleMouseEvent& e)
{
    const QPointF p = localPositionForEvent(e);
    if (!containsPoint(visibleRect(), p)) return true;
    setAutoFlipWhenScale(true);
    const auto grabs = [&](H h) { return containsPoint(handleFrame(h), p) && !isHandleHidden(h); };

    if (availableOperateType_ & kOperateScale) {
        // The loop goes on after a hit, so where handles overlap on a small frame the last one in
        // the table that passes both checks sets up the scale.
        for (H h : kScaleHandles) {
            if (!grabs(h) || !viewShouldStartScale(e)) continue;
            dragView_ = h;
            setUpScale(h, p);
        }
    }
    if ((availableOperateType_ & kOperateRotate) && !gestureRuns() && grabs(H::rotate) && viewShouldStartRotate(e)) {
        dragView_ = H::rotate;
        startPoint_ = p;
        operateType_ = kOperateRotate;
    }
    if ((availableOperateType_ & kOperateMove) && !gestureRuns() && selected_ && grabs(H::content) &&
        viewShouldStartMove(e)) {
        dragView_ = H::content;
        startPoint_ = p;
        operateType_ = kOperateMove;
    }
    if ((availableOperateType_ & kOperateSelect) && !gestureRuns() && !selected_ && grabs(H::content) &&
        viewShouldStartSelect(e)) {
        dragView_ = H::content;
        startPoint_ = p;
        operateType_ = kOperateSelect;
    }
    if (availableOperateType_ == 0 && !gestureRuns() && grabs(H::content)) {
        viewShouldStartSelect(e); // asked, but a frame without gestures starts the select gesture anyway
        dragView_ = H::content;
        startPoint_ = p;
        operateType_ = kOperateSelect;
    }
    return !swallows();
}

// Records what a scale is measured from: the point that must stay still, the signed offset from it
// to the grabbed handle, and the grip inside the handle. The fixed point is the opposite handle,
// or the frame's anchor in anchor mode.
void QVBaseSourceGesture::setUpScale(QVSourceHandle handle, const QPointF& p)
{
    const int index = indexOf(handle);
    int fixed = 8 - index;
    if (currentScaleWithAnchorPos_) {
        fixed = anchorPos();
        // The anchor cannot be dragged away from itself, so no scale starts and the press can
        // still become another operation.
        if (fixed == index) return;
    }
    originAnchorPos_ = fixed;
    const QRectF pc = previewContent();
    lockAPSize_ = pc.size();
    // 1 scales both axes, 2 the width only and 3 the height only.
    scaleType_ = isCorner(handle) ? 1 : (handle == H::l || handle == H::r) ? 2 : 3;
    const QVEdgeInsets i = contentEdgeInsets();
    const QPointF a = anchorPointForAnchorPos(originAnchorPos_);
    const QPointF f(i.left + pc.width() * a.x(), i.bottom + pc.height() * a.y());
    // For a scale this is the pointer's offset within the handle, not a position in the frame, so
    // the handle does not jump to the pointer on the first step.
    startPoint_ = p - handleFrame(handle).topLeft();
    const QPointF c = contentPointForView(handle);
    // The signs carry the side: dragging the bottom left corner of a 200 x 100 content with the
    // top right fixed starts at (-200, -100).
    originOffsetSize_ = currentOffsetSize_ = QSizeF(c.x() - f.x(), c.y() - f.y());
    const QPointF turned = affineTransformForSize(pc.size()).map(f);
    // The fixed point after the frame's transform, in preview space. Each step places the new
    // rectangle so that this point comes out unchanged.
    scaleOrigin_ = QPointF(pc.x() - i.left + turned.x(), pc.y() - i.bottom + turned.y());
    operateType_ = kOperateScale;
    if (autoFlipWhenScale_) originFlip_ = flip();
}

bool QVBaseSourceGesture::view_mouseDrag(const QVHandleMouseEvent& e)
{
    if (!e.inFrameWindow) return true;
    const QPointF p = localPositionForEvent(e);
    if (operateType_ == kOperateScale) scaleStep(p);
    else if (operateType_ == kOperateRotate) rotateStep(p);
    else if (operateType_ == kOperateMove) moveStep(p);
    return !swallows();
}

// The handle under the pointer for an offset from the fixed point: it changes sides as the offset crosses
// zero.
QVSourceHandle QVBaseSourceGesture::handleUnderPointer(const QSizeF& o) const
{
    if (scaleType_ == 3) return o.height() > 0 ? H::t : H::b;
    if (scaleType_ == 2) return o.width() > 0 ? H::r : H::l;
    if (currentLockAspectRadio_) {
        if (dragView_ == H::lt || dragView_ == H::rb) return o.width() > 0 ? H::rb : H::lt;
        if (dragView_ == H::rt || dragView_ == H::lb) return o.width() > 0 ? H::rt : H::lb;
    }
    if (o.width() <= 0) return o.height() <= 0 ? H::lb : H::lt;
    return o.height() <= 0 ? H::rb : H::rt;
}

// Finds the new offset from the fixed point, lets the hooks adjust or refuse it, builds the
// untransformed rectangle for it, then shifts that rectangle to keep the fixed point in place.
// Refusal by viewShouldScale leaves the frame, offset and flip as they were.
void QVBaseSourceGesture::scaleStep(const QPointF& p)
{
    const QRectF pc = previewContent();
    const QSizeF o = currentOffsetSize_;
    const QRectF under = handleFrame(handleUnderPointer(o));
    // Movement is measured from the handle's current place, so each step adds only what the last
    // one did not cover. After a crossing, the handle now under the pointer is used, not the one
    // first grabbed.
    const double dx = p.x() - under.x() - startPoint_.x();
    const double dy = p.y() - under.y() - startPoint_.y();

    double w = o.width() + dx, h = o.height() + dy;
    const H grabbed = dragView_;
    if (grabbed == H::l || grabbed == H::r) {
        h = o.height();
    } else if (grabbed == H::t || grabbed == H::b) {
        w = o.width();
    } else if (currentLockAspectRadio_) {
        const QSizeF lock = lockAPSize_;
        // On this diagonal width and height offsets have opposite signs, hence the minus. With a
        // 200 x 100 start, dragging the bottom right by dx = 20 turns (200, -100) into (220,
        // -110).
        if (grabbed == H::lt || grabbed == H::rb) {
            w = o.width() + dx;
            h = o.height() - lock.height() * dx / lock.width();
        } else {
            // The smaller movement drives both axes: dx = 20 and dy = 5 turn (200, 100) into (205,
            // 102.5).
            const double m = std::min(dy, dx);
            w = o.width() + m;
            h = o.height() + lock.height() * m / lock.width();
        }
    }

    translateWithInOffset({0, 0});
    const QSizeF proposed = viewScaleDidChange({w, h});
    w = proposed.width();
    h = proposed.height();
    const QPointF k(w / originOffsetSize_.width(), h / originOffsetSize_.height());
    if (!viewShouldScale(k)) return;

    const QPointF so = scaleOrigin_;
    QRectF q;
    switch (originAnchorPos_) {
    case 0: case 2: case 6: case 8:
        // The minimum handles a negative offset: a fixed x of 100 with w = -40 gives a rectangle
        // from 60 to 100.
        q = QRectF(std::min(so.x(), so.x() + w), std::min(so.y(), so.y() + h), std::fabs(w), std::fabs(h));
        break;
    case 3: case 5:
        q = QRectF(so.x() - pc.width() / 2, std::min(so.y(), so.y() + h), pc.width(), std::fabs(h));
        break;
    case 1: case 7:
        q = QRectF(std::min(so.x(), so.x() + w), so.y() - pc.height() / 2, std::fabs(w), pc.height());
        break;
    default:
        // With the centre fixed, the offset reaches only half way across, so the scaled axes are
        // doubled.
        if (scaleType_ == 3)
            q = QRectF(so.x() - pc.width() / 2, std::min(so.y() - h, so.y() + h), pc.width(), 2 * std::fabs(h));
        else if (scaleType_ == 2)
            q = QRectF(std::min(so.x() - w, so.x() + w), so.y() - pc.height() / 2, 2 * std::fabs(w), pc.height());
        else
            q = QRectF(std::min(so.x() - w, so.x() + w), std::min(so.y() - h, so.y() + h), 2 * std::fabs(w),
                       2 * std::fabs(h));
        break;
    }

    // Once the pointer crosses the fixed point, that point is a different corner of the new
    // rectangle, so its index is taken from the new offset rather than from the press.
    const int fixedIndex = originAnchorPos_ == 4 ? 4 : 8 - indexOf(handleUnderPointer({w, h}));
    const QVEdgeInsets i = contentEdgeInsets();
    const QPointF fa = anchorPointForAnchorPos(fixedIndex);
    const QPointF a(i.left + q.width() * fa.x(), i.bottom + q.height() * fa.y());
    // How far the transform moves the fixed point for the new size. Subtracting it below cancels
    // that shift; without it a rotated frame would drift while being scaled.
    const QPointF delta = affineTransformForSize(q.size()).map(a) - a;
    currentOffsetSize_ = QSizeF(w, h);
    setShowFrame(showFrameWithPreviewFrame(QRectF(q.x() - delta.x() - i.left, q.y() - delta.y() - i.bottom,
                                                  q.width() + i.left + i.right, q.height() + i.top + i.bottom)));

    if (autoFlipWhenScale_) {
        QVFlip f;
        // The flip is judged against its value at the press, so crossing back restores it. A start
        // offset of 200 with w = -30 inverts flipX; an axis with no start offset gives a product
        // of zero and keeps its flip.
        f.flipX = w * originOffsetSize_.width() >= 0 ? originFlip_.flipX : !originFlip_.flipX;
        f.flipY = h * originOffsetSize_.height() >= 0 ? originFlip_.flipY : !originFlip_.flipY;
        if ((f != flip() || std::fabs(w) < 10 || std::fabs(h) < 10) && viewShouldUpdateFlip(f)) {
            setFlip(f);
            viewDidUpdateFlip(flip());
        }
    }
    viewDidScale(k);
}

void QVBaseSourceGesture::rotateStep(const QPointF& p)
{
    const QVEdgeInsets i = contentEdgeInsets();
    const QRectF pc = previewContent();
    const QPointF c(i.left + pc.width() * anchorPoint().x(), i.bottom + pc.height() * anchorPoint().y());
    if (!(std::fabs(static_cast<float>(p.x() - c.x())) > 1e-5f)) return;
    // The angle swept around the anchor point since the press. It is added to the current angle
    // although startPoint_ stays put, which relies on local positions turning with the frame.
    const double delta = std::atan2(p.y() - c.y(), p.x() - c.x()) -
                         std::atan2(startPoint_.y() - c.y(), startPoint_.x() - c.x());
    double r = radian() + delta;
    while (r > kTwoPi) r -= kTwoPi;
    while (r < 0) r += kTwoPi;
    r = QVRotateAdsorbent::adsorbentRadian(r, adsorbentRadian_, rotateAdsorbentType_);
    // After wrapping, the difference can be almost a full turn: from 0.1, a delta of -0.2 becomes
    // about 6.18, so without snapping the hook receives about 6.08 rather than -0.2.
    const double d = r - radian();
    if (viewShouldRotate(static_cast<float>(d))) {
        setRadian(radian() + d);
        viewDidRotate(static_cast<float>(radian()));
    }
}

void QVBaseSourceGesture::moveStep(const QPointF& p)
{
    // Preview distance is divided by the scale to get show frame units: 30 points at a scale of
    // 0.5 is a move of 60.
    const QPointF d((p.x() - startPoint_.x()) / s(), (p.y() - startPoint_.y()) / s());
    if (viewShouldMove(d)) {
        translateWithInOffset(d);
        viewDidMove(d);
    }
}

bool QVBaseSourceGesture::view_mouseUp(const QVHandleMouseEvent& e)
{
    if (!e.inFrameWindow && selected_) return true;
    // A locked frame takes no step at the release either: the gesture ends where the last applied step left
    // it.
    const bool passed = isLock_ ? !swallows() : view_mouseDrag(e);
    if (!passed) {
        if (operateType_ == kOperateMove) viewEndMove(changeOffest_);
        else if (operateType_ == kOperateScale) viewEndScale(changeScale_);
        else if (operateType_ == kOperateRotate) viewEndRotate(static_cast<float>(changeRadian_));
    }
    // Select lets events pass, so it is finished outside the block above. It counts as a click
    // only if the release is within kClickDistance of the press on both axes.
    if (operateType_ == kOperateSelect) {
        const QPointF q = localPositionForEvent(e);
        if (std::fabs(q.x() - startPoint_.x()) < kClickDistance &&
            std::fabs(q.y() - startPoint_.y()) < kClickDistance && viewShouldSelect(true)) {
            setSelected(true);
            viewEndSelect(selected_);
        }
    }
    operateType_ = 0;
    dragView_ = H::none;
    return passed;
}

void QVBaseSourceGesture::mouseDown(const QVHandleMouseEvent& e)
{
    // The modes must be set before the press is handled, since setUpScale() picks the fixed point
    // from them. Command adds anchor mode and shift adds the aspect lock.
    currentScaleWithAnchorPos_ = scaleWithAnchorPos_ || e.commandKey;
    currentLockAspectRadio_ = lockAspectRadio_ || e.shiftKey;
    view_mouseDown(e);
}

bool QVBaseSourceGesture::passesMouseDownToNextResponder() const
{
    // A selected frame keeps its presses; an unselected one hands them on only while the project
    // has a current source.
    if (selected_) return false;
    const auto project = QVProjectManager::defaultManager()->currentProject();
    return project && project->currentSource();
}

bool QVBaseSourceGesture::monitorMouseDragged(const QVHandleMouseEvent& e)
{
    const bool anchorMode = scaleWithAnchorPos_ || e.commandKey;
    const bool aspectMode = lockAspectRadio_ || e.shiftKey;
    if (isLock_) return true;
    const bool passed = view_mouseDrag(e);
    // The step above still uses the old modes. When a modifier changes during a scale, the press
    // is then replayed at the current position to set up the scale anew; if the pointer is over no
    // scale handle, the old fixed point stays and only the modes change.
    if ((anchorMode != currentScaleWithAnchorPos_ || aspectMode != currentLockAspectRadio_) &&
        operateType_ == kOperateScale) {
        currentScaleWithAnchorPos_ = anchorMode;
        currentLockAspectRadio_ = aspectMode;
        view_mouseDown(e);
    }
    return passed;
}

bool QVBaseSourceGesture::monitorMouseUp(const QVHandleMouseEvent& e)
{
    view_mouseUp(e);
    // The release goes on to others whatever the gesture returned.
    return true;
}
