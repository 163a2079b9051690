#pragma once

#include <array>

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "Core/player/QVBaseTransformGeometry.h"
#include "Core/player/QVHandleMouseEvent.h"
#include "Core/player/QVSourceHandle.h"

// The selection frame of one clip without its widgets: which gestures it offers (`availableOperateType`) and
// which one runs (`operateType`), the layout and visibility of its eight scale handles, rotate handle and
// body, and the mouse gestures on them (move, scale, rotate, select) with their should, did and end hooks,
// which a subclass overrides to bind the frame to a clip. Positions are in the frame's own turned y-up
// coordinates (`localPositionForEvent`).
//
// Gestures work incrementally: after a step has been applied the grab point lies under the pointer again, so
// the pointer's distance from it at the next event is exactly the change still to apply.
//
// Owned by its view (or a test); main thread only.
class QVBaseSourceGesture : public QVBaseTransformGeometry {
public:
    // Gesture values, both for the mask and for the running gesture.
    static constexpr qint64 kOperateMove = 2;
    static constexpr qint64 kOperateScale = 4;
    static constexpr qint64 kOperateRotate = 8;
    static constexpr qint64 kOperateSelect = 16;
    // Click-select: the release lies less than this many points from the press in both directions.
    static constexpr double kClickDistance = 10;
    // The rotate handle's size in points.
    static constexpr double kRotateWidth = 15;
    static constexpr double kRotateHeight = 24;

    QVBaseSourceGesture();

    // ---- frame state ----
    bool selected() const { return selected_; }
    // Shows or hides the handles; selecting a model type 1 frame offers 30, a type 2 frame 22 (after the
    // visibility step, so the rotate handle follows the mask that was in force before).
    virtual void setSelected(bool selected);
    bool isLock() const { return isLock_; }
    void setIsLock(bool v) { isLock_ = v; }
    qint64 modelType() const { return modelType_; }
    // Aspect locking follows (off for type 2), then the handles are loaded again.
    void setModelType(qint64 type);
    qint64 availableOperateType() const { return availableOperateType_; }
    void setAvailableOperateType(qint64 mask) { availableOperateType_ = mask; }
    qint64 operateType() const { return operateType_; }
    void setOperateType(qint64 type) { operateType_ = type; }
    bool scaleWithAnchorPos() const { return scaleWithAnchorPos_; }
    void setScaleWithAnchorPos(bool v) { scaleWithAnchorPos_ = v; }
    bool lockAspectRadio() const { return lockAspectRadio_; }
    void setLockAspectRadio(bool v) { lockAspectRadio_ = v; }
    bool currentScaleWithAnchorPos() const { return currentScaleWithAnchorPos_; }
    void setCurrentScaleWithAnchorPos(bool v) { currentScaleWithAnchorPos_ = v; }
    bool currentLockAspectRadio() const { return currentLockAspectRadio_; }
    void setCurrentLockAspectRadio(bool v) { currentLockAspectRadio_ = v; }
    bool autoFlipWhenScale() const { return autoFlipWhenScale_; }
    void setAutoFlipWhenScale(bool v) { autoFlipWhenScale_ = v; }
    int rotateAdsorbentType() const { return rotateAdsorbentType_; }
    void setRotateAdsorbentType(int mask) { rotateAdsorbentType_ = mask; }
    float adsorbentRadian() const { return adsorbentRadian_; }
    void setAdsorbentRadian(float v) { adsorbentRadian_ = v; }
    // Where the rotate handle sits: 0 or 1 on the clip's centre, 2 standing on the middle of the top edge.
    qint64 rotationPostionType() const { return rotationPostionType_; }
    virtual void setRotationPostionType(qint64 type);
    // Side of each square handle; takes effect at the next layout.
    float nodeWidth() const { return nodeWidth_; }
    void setNodeWidth(float v) { nodeWidth_ = v; }
    QColor nodeColor() const { return nodeColor_; }
    void setNodeColor(const QColor& v) { nodeColor_ = v; }
    float lineWidth() const { return lineWidth_; }
    void setLineWidth(float v);

    // ---- handles ----
    // A handle's frame in the frame's coordinates (empty until laid out) and whether it is hidden.
    QRectF handleFrame(QVSourceHandle handle) const;
    bool isHandleHidden(QVSourceHandle handle) const;
    // Visibility by selection, mask and model type, then the layout.
    void loadOperateView();
    // The eight handles around the clip rectangle and the rotate handle (while the mask offers rotation).
    void updateSelectViews();
    // The centre of one of the nine grid handles, (L + P.w x column / 2, B + P.h x row / 2); (0, 0) else.
    QPointF contentPointForView(QVSourceHandle handle) const;
    // The part of the frame that is not clipped away, in the frame's coordinates; the bounds until the
    // view tells otherwise.
    QRectF visibleRect() const;
    void setVisibleRect(const QRectF& rect) { visibleRect_ = rect; hasVisibleRect_ = true; }

    void updateShowFrame() override;

    // The event's pointer in the frame's own coordinates, as the frame lies now.
    QPointF localPositionForEvent(const QVHandleMouseEvent& e) const { return mapFromLayer(e.layerLocation); }

    // ---- gestures: true passes the event on, false means none (the caller drops it) ----
    bool view_mouseDown(const QVHandleMouseEvent& e);
    bool view_mouseDrag(const QVHandleMouseEvent& e);
    bool view_mouseUp(const QVHandleMouseEvent& e);
    bool view_mouseMoved(const QVHandleMouseEvent&) { return true; }
    // The press as the view receives it: the gesture's modes from the modifiers, then view_mouseDown. Whether
    // the press goes to the next responder first is passesMouseDownToNextResponder (asked before).
    void mouseDown(const QVHandleMouseEvent& e);
    // YES while the shared project has a current clip and this frame is not selected.
    bool passesMouseDownToNextResponder() const;
    // The application-wide monitor of left drags and releases: false swallows a drag; a release always
    // passes. A drag that changes the anchor or aspect mode during a scale starts the scale afresh.
    bool monitorMouseDragged(const QVHandleMouseEvent& e);
    bool monitorMouseUp(const QVHandleMouseEvent& e);

    // ---- gesture state ----
    QVSourceHandle dragView() const { return dragView_; }
    QPointF startPoint() const { return startPoint_; }
    QPointF changeOffest() const { return changeOffest_; }
    QPointF changeScale() const { return changeScale_; }
    QPointF scaleOrigin() const { return scaleOrigin_; }
    double changeRadian() const { return changeRadian_; }
    QSizeF originOffsetSize() const { return originOffsetSize_; }
    QSizeF currentOffsetSize() const { return currentOffsetSize_; }
    QSizeF lockAPSize() const { return lockAPSize_; }
    int scaleType() const { return scaleType_; }
    int originAnchorPos() const { return originAnchorPos_; }
    QVFlip originFlip() const { return originFlip_; }

protected:
    // Hooks. A NO from a should-start hook lets the hit test go on with the next candidate; a NO from a
    // per-step hook skips that step; a NO from viewShouldSelect leaves the frame unselected.
    virtual bool viewShouldStartMove(const QVHandleMouseEvent&) { return availableOperateType_ & kOperateMove; }
    virtual bool viewShouldMove(const QPointF&) { return availableOperateType_ & kOperateMove; }
    virtual void viewDidMove(const QPointF& d) { changeOffest_ = d; }
    virtual void viewEndMove(const QPointF&) {}
    virtual bool viewShouldStartScale(const QVHandleMouseEvent&) { return availableOperateType_ & kOperateScale; }
    virtual bool viewShouldScale(const QPointF&) { return availableOperateType_ & kOperateScale; }
    virtual void viewDidScale(const QPointF& k) { changeScale_ = k; }
    virtual void viewEndScale(const QPointF&) {}
    virtual bool viewShouldStartRotate(const QVHandleMouseEvent&) { return availableOperateType_ & kOperateRotate; }
    virtual bool viewShouldRotate(float) { return availableOperateType_ & kOperateRotate; }
    virtual void viewDidRotate(float r) { changeRadian_ = r; }
    virtual void viewEndRotate(float) {}
    virtual bool viewShouldStartSelect(const QVHandleMouseEvent&) { return availableOperateType_ & kOperateSelect; }
    virtual bool viewShouldSelect(bool) { return availableOperateType_ & kOperateSelect; }
    virtual void viewDidSelect(bool) {}
    virtual void viewEndSelect(bool) {}
    virtual bool viewShouldUpdateFlip(QVFlip)
    {
        return (availableOperateType_ & kOperateScale) && autoFlipWhenScale_;
    }
    virtual void viewDidUpdateFlip(QVFlip) {}

private:
    bool gestureRuns() const;
    bool swallows() const;
    QRectF previewContent() const;
    void setUpScale(QVSourceHandle handle, const QPointF& p);
    QVSourceHandle handleUnderPointer(const QSizeF& offset) const;
    void scaleStep(const QPointF& p);
    void rotateStep(const QPointF& p);
    void moveStep(const QPointF& p);
    void applyVisibility();
    QRectF& frameOf(QVSourceHandle h) { return handleFrames_[static_cast<int>(h)]; }

    bool selected_ = false;
    bool isLock_ = false;
    qint64 modelType_ = 0;
    qint64 availableOperateType_ = 0;
    qint64 operateType_ = 0;
    bool scaleWithAnchorPos_ = true;
    bool lockAspectRadio_ = true;
    bool currentScaleWithAnchorPos_ = false;
    bool currentLockAspectRadio_ = false;
    bool autoFlipWhenScale_ = false;
    int rotateAdsorbentType_;
    float adsorbentRadian_;
    qint64 rotationPostionType_ = 0;
    float nodeWidth_ = 10.0f;
    QColor nodeColor_;
    float lineWidth_ = 1.0f;

    std::array<QRectF, kSourceHandleCount> handleFrames_{};
    std::array<bool, kSourceHandleCount> handleHidden_{};
    QRectF visibleRect_;
    bool hasVisibleRect_ = false;

    QVSourceHandle dragView_ = QVSourceHandle::none;
    QPointF startPoint_;
    QPointF changeOffest_;
    QPointF changeScale_;
    QPointF scaleOrigin_;
    double changeRadian_ = 0;
    QSizeF originOffsetSize_;
    QSizeF currentOffsetSize_;
    QSizeF lockAPSize_;
    int scaleType_ = 0;
    int originAnchorPos_ = 0;
    QVFlip originFlip_;
};
