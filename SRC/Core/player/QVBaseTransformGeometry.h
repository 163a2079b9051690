#pragma once

#include <functional>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include "Core/player/QVEdgeInsets.h"
#include "Core/player/QVFlip.h"

// The geometry of an on-canvas handle: a rectangle in project units (`baseFrame`), grown by the edge insets
// into `showFrame`, placed over the shown picture (`previewRect`, at `scale` preview points per project unit)
// as a view frame, turned by `radian` about the anchor and with its content mirrored by `flip`. It knows
// nothing of clips, input or drawing. All values are y-up (y grows upwards, the bottom inset pairs with y);
// the view that shows it turns its results into Qt's y-down coordinates.
//
// Three spaces: project (baseFrame, showFrame); preview (points of the handle layer measured from
// previewRect's origin: project lengths times the scale, insets added unscaled); the view frame (previewRect's
// origin plus the preview frame, then turned by frameRotation about the frame's origin).
//
// Owned by its view (or a test); main thread only. `changed` (set by the owner) runs after every placement
// and every change of the flip, so the view can follow.
class QVBaseTransformGeometry {
public:
    QVBaseTransformGeometry();
    virtual ~QVBaseTransformGeometry() = default;
    QVBaseTransformGeometry(const QVBaseTransformGeometry&) = delete;
    QVBaseTransformGeometry& operator=(const QVBaseTransformGeometry&) = delete;

    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

    // ---- properties (each geometry setter ends in updateShowFrame) ----
    QRectF baseFrame() const { return baseFrame_; }
    void setBaseFrame(const QRectF& rect);
    QRectF showFrame() const { return showFrame_; }
    void setShowFrame(const QRectF& rect);
    float scale() const { return scale_; }
    void setScale(float scale);
    QPointF anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(const QPointF& point);
    int anchorPos() const { return anchorPos_; }
    // Only a different index changes anything: then anchorPoint follows the anchor table.
    void setAnchorPos(int pos);
    double radian() const { return radian_; }
    void setRadian(double radian);
    QRectF previewRect() const { return previewRect_; }
    // Ignored when equal to the current rectangle.
    void setPreviewRect(const QRectF& rect);
    QVFlip flip() const { return flip_; }
    // Mirrors the content only; the frame is not placed again.
    void setFlip(QVFlip flip);
    QVEdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    // Ignored when equal to the current insets, unless isReset. Keeps baseFrame and moves showFrame.
    void setContentEdgeInsets(const QVEdgeInsets& insets);
    bool isReset() const { return isReset_; }
    void setIsReset(bool v) { isReset_ = v; }
    // (left + right, top + bottom): the smallest show frame, with zero content.
    QSizeF minSize() const;

    // ---- the placed view (results of updateShowFrame) ----
    // The view's unturned frame in the handle layer's y-up points, and its turn about the frame's origin in
    // degrees, counter-clockwise.
    QRectF frame() const { return frame_; }
    double frameRotation() const { return frameRotation_; }
    // (0, 0, frame width, frame height): the view's own coordinates.
    QRectF bounds() const { return {0, 0, frame_.width(), frame_.height()}; }
    // The content's place inside the view: (L, B, width - L - R, height - T - B).
    QRectF contentFrame() const;
    // The view's own turned coordinates to the layer's y-up coordinates (the turn about the frame's origin,
    // then the origin), and a point through it and back.
    QTransform layerTransform() const;
    QPointF mapToLayer(const QPointF& local) const;
    QPointF mapFromLayer(const QPointF& layer) const;
    // The content's mirroring in the content's own coordinates (content size w x h): identity without flip,
    // else a mirror about the content's centre.
    QTransform contentTransform() const;

    // ---- reset family: several values, one placement ----
    void resetWithBaseFrame(const QRectF& rect, double radian, QVFlip flip);
    void resetWithBaseFrame(const QRectF& rect, double radian) { resetWithBaseFrame(rect, radian, flip_); }
    void resetWithBaseFrame(const QRectF& rect) { resetWithBaseFrame(rect, radian_); }
    void resetWithShowFrame(const QRectF& rect, double radian, QVFlip flip);
    void resetWithShowFrame(const QRectF& rect, double radian) { resetWithShowFrame(rect, radian, flip_); }
    void resetWithShowFrame(const QRectF& rect) { resetWithShowFrame(rect, radian_); }

    // ---- conversions (pure; the insets are never scaled) ----
    QRectF showFrameWithBaseFrame(const QRectF& r) const;
    QRectF baseFrameWithShowFrame(const QRectF& f) const;
    QRectF previewFrameWithBaseFrame(const QRectF& r) const;
    QRectF baseFrameWithPreviewFrame(const QRectF& p) const;
    QRectF previewFrameWithShowFrame(const QRectF& f) const;
    QRectF showFrameWithPreviewFrame(const QRectF& p) const;

    // (0, 0), (0, 0.5), (0, 1), (0.5, 0), ... (1, 1) for 0 to 8; (0.5, 0.5) for any other value.
    static QPointF anchorPointForAnchorPos(int pos);
    // The turn by radian about (ax * W + L, ay * H + B), (ax, ay) = anchorPoint, for a content size W x H.
    QTransform affineTransformForSize(const QSizeF& size) const;
    static bool isNormalRect(const QRectF& rect);

    // ---- moves, scales and turns ----
    // Moves the show frame by d (project units); the moved rectangle passes through viewFrameDidChange.
    QPointF translateWithOutOffset(const QPointF& d);
    // The same for d along the view's own turned axes.
    QPointF translateWithInOffset(const QPointF& d);
    // Scales the content by k keeping the point of anchor index `pos` fixed on screen; the content never
    // goes below zero. Returns the factors really applied; (1, 1) and no change when |k.x| or |k.y| is not
    // above 1e-5.
    QPointF updateScale(const QPointF& k, int pos);
    QPointF updateScale(const QPointF& k) { return updateScale(k, anchorPos_); }
    // The same to a content size in project units, without the factor guard.
    QPointF updateContentSize(const QSizeF& size, int pos);
    QPointF updateContentSize(const QSizeF& size) { return updateContentSize(size, anchorPos_); }
    double rotate(double dr);

    // Places the view from the show frame, scale, preview origin, turn and anchor. A frame that isNormalRect
    // refuses, or a non-finite turn or anchor offset, keeps the previous frame unturned.
    virtual void updateShowFrame();

protected:
    // Hooks: the final show frame of a move, and the offset a mouse scale proposes; unchanged here.
    virtual QRectF viewFrameDidChange(const QRectF& rect) { return rect; }
    virtual QSizeF viewScaleDidChange(const QSizeF& size) { return size; }

    void notifyChanged();
    double s() const { return static_cast<double>(scale_); }

private:
    QPointF resizeContent(const QSizeF& scaledContent, int pos);

    QRectF baseFrame_;
    QRectF showFrame_;
    float scale_ = 1.0f;
    QPointF anchorPoint_{0.5, 0.5};
    int anchorPos_ = 4;
    double radian_ = 0;
    QRectF previewRect_;
    QVFlip flip_;
    QVEdgeInsets contentEdgeInsets_ = QVEdgeInsets::all(5);
    bool isReset_ = false;

    QRectF frame_;
    double frameRotation_ = 0;
    std::function<void()> changeHandler_;
};
