#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>

// What a cell allows (options) and what the current press or drag does (currentOptions); bit values.
enum QVDragOption : qint64 {
    QVDragOptionMove = 1,
    QVDragOptionRightTrim = 2,
    QVDragOptionLeftTrim = 4,
    QVDragOptionPressed = 8,
};

// The gesture in progress on a timeline cell.
enum QVCellHandleType : qint64 {
    QVCellHandleTypeNone = 0,
    QVCellHandleTypeSelect = 1,
    QVCellHandleTypeDoubleSelect = 2,
    QVCellHandleTypeMove = 5,
    QVCellHandleTypeRightTrim = 6,
    QVCellHandleTypeLeftTrim = 7,
};

// States of every gesture report of the editor: press or began, drag or change, release or end.
enum QVCellHandleState : qint64 {
    QVCellHandleStateBegan = 1,
    QVCellHandleStateChanged = 2,
    QVCellHandleStateEnded = 3,
};

// One mouse event as the gesture rules see it: the location in the cell's superview (the table's y-up document
// coordinates, points) and when it happened (seconds on the cell's clock).
struct QVCellMouseEvent {
    QPointF location;
    double time = 0;
};

// The reports of a timeline cell to its owner (the track table). Every member is optional: an empty one is an
// operation the owner does not answer, and the report is dropped (an unanswered rectangle question keeps the
// proposed rectangle).
struct QVTrackTableViewCellDelegate {
    std::function<void(const QVCellMouseEvent&)> rightMouseDown;
    std::function<void(const QVCellMouseEvent&, QVCellHandleState)> didSelected;
    std::function<void(const QVCellMouseEvent&, QVCellHandleState)> didDoubleSelected;
    std::function<QRectF(const QRectF& proposed, QVCellHandleType, const QVCellMouseEvent&)> dragRect;
    std::function<void(const QVCellMouseEvent&, QVCellHandleType, QVCellHandleState)> drag;
};

// The gesture rules of a timeline cell, without any toolkit: presses count clicks in the cell's own 0.2 s window
// (the first selects, a second within the window double-selects, later ones do nothing), a drag moves the whole
// cell once it has gone more than 5 pt or trims at once from a trim handle, and each step is reported to the
// delegate, which may correct a dragged rectangle before it becomes the frame. The frame is a double rectangle in
// the superview's y-up coordinates held here; widgets round their geometry from it and never read it back.
// Owned by its cell widget (or a test); main thread only.
class QVCellGesture {
public:
    static constexpr double kClickWindow = 0.2;    // seconds between presses of one multi-click
    static constexpr double kMoveThreshold = 5.0;  // points a move must exceed before it begins
    static constexpr QSizeF kDefaultTrimTouchSize{10, 76};

    QVCellGesture();

    QVTrackTableViewCellDelegate delegate;

    qint64 options() const { return options_; }
    // Stores the bits and makes the trim handles they ask for (a cleared bit keeps an existing handle).
    void setOptions(qint64 options);
    qint64 currentOptions() const { return currentOptions_; }
    QSizeF trimTouchSize() const { return trimTouchSize_; }
    void setTrimTouchSize(QSizeF size) { trimTouchSize_ = size; }
    bool hasLeftTrimView() const { return hasLeft_; }
    bool hasRightTrimView() const { return hasRight_; }
    // Handle frames in the cell's own coordinates (the zero rectangle when there is no such handle); the right
    // handle keeps to the cell's right edge.
    QRectF leftTrimFrame() const;
    QRectF rightTrimFrame() const;

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }
    QPointF startPoint() const { return startPoint_; }
    QRectF startRect() const { return startRect_; }
    QPointF currentOffset() const { return currentOffset_; }
    bool isDragging() const { return isDragging_; }
    qint64 clickCount() const { return clickCount_; }

    bool isCanEdit() const { return canEdit_; }
    void setCanEdit(bool v) { canEdit_ = v; }
    bool isLock() const { return lock_; }
    void setLock(bool v) {
        lock_ = v;
        canEdit_ = !v;
    }
    bool isSelected() const { return selected_; }
    void setSelected(bool v) { selected_ = v; }
    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    QVCellHandleType handleType() const { return handleType_; }

    bool canSelect() const { return canEdit_; }
    bool canDoubleSelect() const { return canEdit_; }
    bool canDrag() const;

    void mouseDown(const QVCellMouseEvent& e);
    void mouseDragged(const QVCellMouseEvent& e);
    void mouseUp(const QVCellMouseEvent& e);
    void rightMouseDown(const QVCellMouseEvent& e);

private:
    void beginSelected(const QVCellMouseEvent& e);
    void beginDoubleSelected(const QVCellMouseEvent& e);
    void beginDragged(const QVCellMouseEvent& e);
    void changeDragged(const QVCellMouseEvent& e, QPointF offset, QRectF rect);
    void endDragged(const QVCellMouseEvent& e);

    qint64 options_ = 0;
    qint64 currentOptions_ = 0;
    QSizeF trimTouchSize_ = kDefaultTrimTouchSize;
    bool hasLeft_ = false;
    bool hasRight_ = false;
    QRectF frame_;
    QPointF startPoint_;
    QRectF startRect_;
    QPointF currentOffset_;
    bool isDragging_ = false;
    qint64 clickCount_ = 0;
    bool hasPressed_ = false;
    double lastPressTime_ = 0;
    bool canEdit_ = true;
    bool lock_ = false;
    bool selected_ = false;
    bool visible_ = true;
    QVCellHandleType handleType_ = QVCellHandleTypeNone;
};
