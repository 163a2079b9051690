/*
 * Turns mouse events on a timeline cell into selection, move and trim steps. A selecting press
 * records the start point, the start rectangle and any trim handle hit. The first accepted drag
 * event only begins the drag; later ones compute a rectangle from the recorded start, let the
 * delegate correct it and store it as the frame. On a cell with the move option, release ends the
 * gesture and clears currentOptions_, the bits that tell the handlers what is in progress. While
 * editing is off, the frame is not changed by gestures, and neither selections nor drags are
 * reported.
 */
#include "Core/editor/timeline/QVCellGesture.h"

#include <cmath>

namespace {

// A point is inside when it lies on the lower or left edge but not on the upper or right one.
bool pointInRect(QPointF p, const QRectF& r) {
    return r.width() > 0 && r.height() > 0 && p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() &&
           p.y() < r.bottom();
}

}  // namespace

QVCellGesture::QVCellGesture() = default;

void QVCellGesture::setOptions(qint64 options) {
    options_ = options;
    if (options & QVDragOptionRightTrim) hasRight_ = true;
    if (options & QVDragOptionLeftTrim) hasLeft_ = true;
}

QRectF QVCellGesture::leftTrimFrame() const {
    return hasLeft_ ? QRectF(0, 0, trimTouchSize_.width(), trimTouchSize_.height()) : QRectF();
}

QRectF QVCellGesture::rightTrimFrame() const {
    if (!hasRight_) return QRectF();
    return QRectF(frame_.width() - trimTouchSize_.width(), 0, trimTouchSize_.width(), trimTouchSize_.height());
}

// Needs an action that is both allowed and in progress. With options 3 (move and right trim), a
// press on the right handle gives currentOptions 10, and 10 & 6 is non-zero, so the drag starts at
// once. A press elsewhere gives 8, and the drag has to pass the threshold first.
bool QVCellGesture::canDrag() const {
    if (!canEdit_ || options_ == 0) return false;
    if ((options_ & QVDragOptionMove) && (currentOptions_ & QVDragOptionMove)) return true;
    const qint64 trims = QVDragOptionRightTrim | QVDragOptionLeftTrim;
    return (options_ & trims) && (currentOptions_ & trims);
}

void QVCellGesture::mouseDown(const QVCellMouseEvent& e) {
    // The reset that the previous press scheduled has run when the window has passed.
    if (hasPressed_ && e.time - lastPressTime_ >= kClickWindow) clickCount_ = 0;
    hasPressed_ = true;
    // The window runs from the latest press, not the first: presses at 0, 0.15 and 0.3 s count as
    // 1, 2 and 3.
    lastPressTime_ = e.time;
    const qint64 c = clickCount_++;
    if (c == 0 && canSelect()) {
        currentOptions_ |= QVDragOptionPressed;
        startPoint_ = e.location;
        const QPointF q = e.location - frame_.topLeft();
        startRect_ = frame_;
        // The right handle wins where both overlap: in a cell 15 wide with handles of 10, x = 7
        // lies in both and trims the right.
        if (pointInRect(q, rightTrimFrame()))
            currentOptions_ |= QVDragOptionRightTrim;
        else if (pointInRect(q, leftTrimFrame()))
            currentOptions_ |= QVDragOptionLeftTrim;
        beginSelected(e);
    } else if (clickCount_ == 2 && canDoubleSelect()) {
        beginDoubleSelected(e);
    }
}

void QVCellGesture::mouseDragged(const QVCellMouseEvent& e) {
    if (!(options_ & QVDragOptionMove)) return;
    const QPointF d = e.location - startPoint_;
    if (!(std::hypot(d.x(), d.y()) > kMoveThreshold || canDrag())) return;
    if (!isDragging_) {
        isDragging_ = true;
        beginDragged(e);
        return;
    }
    QRectF r = startRect_;
    // The trim bits are tested before the move bit because beginDragged sets the move bit for
    // trims as well.
    if (currentOptions_ & QVDragOptionRightTrim) {
        r.setWidth(r.width() + d.x());
    } else if (currentOptions_ & QVDragOptionLeftTrim) {
        // The right edge stays put: x 100 and width 50 dragged by 10 become 110 and 40, still
        // ending at 150.
        r = QRectF(r.x() + d.x(), r.y(), r.width() - d.x(), r.height());
    } else if (currentOptions_ & QVDragOptionMove) {
        r.translate(d.x(), d.y());
    }
    changeDragged(e, d, r);
}

void QVCellGesture::mouseUp(const QVCellMouseEvent& e) {
    if (!(options_ & QVDragOptionMove)) return;
    if (canDrag()) {
        isDragging_ = false;
        endDragged(e);
    } else {
        // A drag that could not act (a locked cell) ends here too, so the next gesture begins afresh.
        isDragging_ = false;
        currentOptions_ = 0;
    }
}

void QVCellGesture::rightMouseDown(const QVCellMouseEvent& e) {
    if (delegate.rightMouseDown) delegate.rightMouseDown(e);
}

void QVCellGesture::beginSelected(const QVCellMouseEvent& e) {
    if (!canEdit_) return;
    selected_ = true;
    handleType_ = QVCellHandleTypeSelect;
    if (delegate.didSelected) delegate.didSelected(e, QVCellHandleStateBegan);
}

void QVCellGesture::beginDoubleSelected(const QVCellMouseEvent& e) {
    if (!canEdit_) return;
    handleType_ = QVCellHandleTypeDoubleSelect;
    // A double press reaches the owner as a second selection.
    if (delegate.didSelected) delegate.didSelected(e, QVCellHandleStateBegan);
}

void QVCellGesture::beginDragged(const QVCellMouseEvent& e) {
    // Later offsets count from here, so the cell does not jump by the distance spent passing the
    // threshold.
    startPoint_ = e.location;
    currentOffset_ = QPointF();
    currentOptions_ |= QVDragOptionMove;
    if (!canEdit_) return;
    handleType_ = (currentOptions_ & QVDragOptionRightTrim)  ? QVCellHandleTypeRightTrim
                  : (currentOptions_ & QVDragOptionLeftTrim) ? QVCellHandleTypeLeftTrim
                                                             : QVCellHandleTypeMove;
    if (delegate.drag) delegate.drag(e, handleType_, QVCellHandleStateBegan);
}

void QVCellGesture::changeDragged(const QVCellMouseEvent& e, QPointF offset, QRectF rect) {
    if (canEdit_ && delegate.dragRect) rect = delegate.dragRect(rect, handleType_, e);
    if (canDrag()) {
        const QRectF s = startRect_;
        frame_ = rect;
        // Taken from the corrected rectangle, so a snap by the delegate is included: a width of 50
        // corrected to 62 gives 12 even if the mouse moved 10.
        if (currentOptions_ & QVDragOptionRightTrim)
            currentOffset_ = QPointF(rect.width() - s.width(), offset.y());
        else if (currentOptions_ & QVDragOptionLeftTrim)
            currentOffset_ = QPointF(rect.x() - s.x(), offset.y());
        else if (currentOptions_ & QVDragOptionMove)
            currentOffset_ = QPointF(rect.x() - s.x(), rect.y() - s.y());
        else
            currentOffset_ = offset;
    }
    if (canEdit_ && delegate.drag) delegate.drag(e, handleType_, QVCellHandleStateChanged);
}

void QVCellGesture::endDragged(const QVCellMouseEvent& e) {
    // Cleared before the reports, so canDrag() is already false when the delegate hears of the
    // end; handleType_ is kept until after them because it selects the report.
    if (canDrag()) currentOptions_ = 0;
    if (!canEdit_) return;
    if (handleType_ == QVCellHandleTypeMove || handleType_ == QVCellHandleTypeRightTrim ||
        handleType_ == QVCellHandleTypeLeftTrim) {
        if (delegate.drag) delegate.drag(e, handleType_, QVCellHandleStateEnded);
    } else if (handleType_ == QVCellHandleTypeSelect) {
        if (delegate.didSelected) delegate.didSelected(e, QVCellHandleStateEnded);
    }
    if (handleType_ == QVCellHandleTypeDoubleSelect && delegate.didDoubleSelected)
        delegate.didDoubleSelected(e, QVCellHandleStateEnded);
    handleType_ = QVCellHandleTypeNone;
}
