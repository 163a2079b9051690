#pragma once

#include <functional>
#include <memory>

#include <QPointF>
#include <QRectF>

#include "Core/player/QVBaseSourceGesture.h"

class QVKeyFramesPoint;
class QVProject;
class QVSource;

// The on-canvas handle of one clip at one moment, without its widget: it shows the clip's placement at the
// current time (frame, turn, opacity, crop, read from the key frames at the clip time) and turns the move,
// scale and rotate gestures of its selection frame into writes of the clip's position, scale and rotation
// or, in handle model state 3, of its crop rectangle, as static values or key frames at the clip time. Each
// gesture phase is reported (after the write) through the reporter; the project is saved at a gesture's end
// only. In handle model state 0 (show only) the handle never changes its clip.
//
// Owned by its handle view (or a test); the clip is shared with its project. Main thread only.
class QVSourceViewModel : public QVBaseSourceGesture {
public:
    enum class Report { Select, Move, Scale, Rotate };
    // The report of one gesture phase: the clip, its copy taken when the gesture began, and the state (1 began,
    // 2 changed, 3 ended).
    using Reporter = std::function<void(Report report, const std::shared_ptr<QVSource>& source,
                                        const std::shared_ptr<QVSource>& originSource, qint64 state)>;
    // Saves the clip's project at a gesture's end; the default calls its save.
    using ProjectSaver = std::function<void(QVProject& project)>;

    // The handle class a clip gets (by source type and sub-type); None: the clip has no handle.
    enum class HandleKind { None, Asset, Sticker, Text, Mosaic };
    static HandleKind handleKindForSource(qint32 sourceType, qint32 subType);
    // A clip shows a handle at project time t when startTime <= t < endTime and its file exists.
    static bool isSourceVisibleAtTime(const QVSource& source, double time);
    // A scale never makes the clip smaller than this many preview points (times the display scale).
    static constexpr double kMinimumSize = 50;
    // Gesture masks of the handle model states.
    static constexpr qint64 kPlacementMask = 30;
    static constexpr qint64 kNoRotateMask = 22;

    QVSourceViewModel();

    void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }
    void setProjectSaver(ProjectSaver saver) { saver_ = std::move(saver); }

    qint64 handleState() const { return handleState_; }
    qint64 handleModelState() const { return handleModelState_; }
    // 2 edits the placement (mask 30, or 22 for a mosaic; model type 1), 3 the crop (mask 22, model type 2),
    // others show only (mask 0, model type 0). Entering state 2 or 3 makes the clip's anchor its centre.
    virtual void setHandleModelState(qint64 state);
    // Project time in seconds.
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double time) { currentTime_ = time; }
    // Seconds from the clip's start.
    double clipTime() const;

    const std::shared_ptr<QVSource>& source() const { return source_; }
    const std::shared_ptr<QVSource>& originSource() const { return originSource_; }
    QRectF beginCropFrame() const { return beginCropFrame_; }
    QRectF beginBaseFrame() const { return beginBaseFrame_; }
    QPointF beginScalePoint() const { return beginScalePoint_; }

    // Stores the clip, the rotate handle on the centre and the insets by clip type, and shows it.
    virtual void setSource(std::shared_ptr<QVSource> source);
    virtual void updateWithTime(double time);
    // Shows the clip at the clip time: frame (only the cropped part under a crop), turn and opacity.
    void sourceFrameTransform();
    void setSelected(bool selected) override;
    // Also the content insets by clip type.
    void setRotationPostionType(qint64 type) override;
    // A turning text applies its square insets again; nothing for other clips.
    virtual void update();
    virtual void resetSource() { update(); }
    virtual void updateSourceFrame() {}
    virtual QRectF frameLimitWithRect(const QRectF& rect) { return rect; }
    // The content's opacity at the clip time.
    double contentAlpha() const { return contentAlpha_; }

    // Writers of the clip (rect: the handle's base frame, project units; state 1, 2, 3).
    void changePositionKeyframe(const QRectF& rect, qint64 state);
    void changeScaleKeyframe(const QRectF& rect, qint64 state);
    void changeRotateKeyframe(double degrees, qint64 state);
    void changeAnchorKeyframe(const QPointF& point);

    // The mosaic rectangle (startX, startY, width, height as fractions of the shown picture, y from the top)
    // of a clip frame R at the anchor (project units), at display scale s over a picture of previewSize points;
    // each value rounded to single precision, startY from the rounded height.
    static QRectF mosaicRectForFrame(const QRectF& r, double scale, const QSizeF& previewSize);
    // YES in handle model states 2 and 3: the handle may change its clip.
    bool isEditing() const { return handleModelState_ == 2 || handleModelState_ == 3; }

    // The content insets a clip gets (top, left, bottom, right), at a clip time and display scale.
    static QVEdgeInsets insetsForSource(QVSource& source, double clipTime, double scale);

protected:
    QRectF viewFrameDidChange(const QRectF& rect) override;
    QSizeF viewScaleDidChange(const QSizeF& size) override;

    bool viewShouldStartMove(const QVHandleMouseEvent& e) override;
    void viewDidMove(const QPointF& d) override;
    void viewEndMove(const QPointF& d) override;
    bool viewShouldStartScale(const QVHandleMouseEvent& e) override;
    void viewDidScale(const QPointF& k) override;
    void viewEndScale(const QPointF& k) override;
    bool viewShouldStartRotate(const QVHandleMouseEvent& e) override;
    void viewDidRotate(float r) override;
    void viewEndRotate(float r) override;
    bool viewShouldStartSelect(const QVHandleMouseEvent& e) override;
    void viewDidSelect(bool v) override;
    void viewEndSelect(bool v) override;

private:
    void normaliseAnchor();
    void beginGesture(qint64 state);
    void report(Report report, qint64 state);
    // The stored key frame at the clip time of a kind (10, 13), else the interpolated one.
    std::shared_ptr<QVKeyFramesPoint> keyFrameAt(double t, qint32 kind) const;
    // Stores k's values of a group kind unless one of them is not finite; then marks the project for a
    // snapshot.
    void store(double t, qint32 kind, const std::shared_ptr<QVKeyFramesPoint>& k);
    void saveProject();

    Reporter reporter_;
    ProjectSaver saver_;
    qint64 handleState_ = 0;
    qint64 handleModelState_ = 0;
    double currentTime_ = 0;
    double contentAlpha_ = 1;
    bool placed_ = false;
    std::shared_ptr<QVSource> source_;
    std::shared_ptr<QVSource> originSource_;
    QRectF beginCropFrame_;
    QRectF beginBaseFrame_;
    QPointF beginScalePoint_;
};
