#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "Core/editor/timeline/QVTrackIndexPath.h"
#include "model/QVTrackTransition.h"

class QVBaseButton;

// The small button the track table shows at a clip's start or end, or over the joint of two touching clips: the
// picture of the transition that lies there in one of three sizes (full, middle, small), a press report from its
// icon, and every other press or drag on its area handed to the clip cell beneath, so clips stay draggable
// through it. Owned by its Qt parent (the table's document view); main thread.
class QVTrackTransitionView : public QWidget {
public:
    enum State : qint64 { kHidden = 0, kShown = 1, kShownWithoutIcon = 2, kShownToo = 3 };

    explicit QVTrackTransitionView(QWidget* parent = nullptr);

    // The picture names by transition type (the general transitions picture for 0 and unknown types).
    static QString imageNamedWithType(qint32 type);
    static QString selectedImageNamedWithType(qint32 type);

    const QVTrackTransition& transition() const { return transition_; }
    // Stores the record; a record of type 0 hides the button.
    void setTransition(const QVTrackTransition& transition);
    QVTrackIndexPath indexPath() const { return indexPath_; }
    void setIndexPath(const QVTrackIndexPath& path) { indexPath_ = path; }
    qint64 state() const { return state_; }
    void setState(qint64 state);
    bool isEnable() const { return isEnable_; }
    void setIsEnable(bool enable);
    qint64 showType() const { return showType_; }
    void setShowType(qint64 showType);
    QRectF frame() const { return frame_; }
    // The frame in the document's y-up points; the widget rounds its geometry from it.
    void setFrame(const QRectF& yUpFrame);
    // Re-places the widget from the frame (the document's height changed).
    void applyGeometry();

    // Takes the button away: at once, or, while it hands a drag to the clip beneath, unseen until the drag's
    // release (deleting the view that holds the mouse would lose the rest of the drag). Deletes itself.
    void retire();

    QVBaseButton* iconImageButton() const { return iconImageButton_; }
    double imageWidth() const { return imageWidth_; }
    // Press report: the view, its record and the icon button.
    std::function<void(QVTrackTransitionView&, const QVTrackTransition&, QVBaseButton&)> didSelected;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateImageView();
    void layoutIcon();
    void buttionAction();
    QWidget* widgetBeneath(QPointF localPoint) const;
    void forward(QMouseEvent* event);

    QVTrackTransition transition_;
    QVTrackIndexPath indexPath_;
    qint64 state_ = kHidden;
    bool isEnable_ = true;
    qint64 showType_ = 0;
    double imageWidth_ = 24;
    QRectF frame_;
    QVBaseButton* iconImageButton_ = nullptr;
    QPointer<QWidget> pressTarget_;
    bool retired_ = false;
};
