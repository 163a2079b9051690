#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QWidget>
#include <functional>

#include "Core/editor/timeline/QVCellGesture.h"

class QVTrackTableViewDragBaseCellTrimView;

// The cell of the track table: every clip cell and track row cell derives from it. It holds the gesture rules
// (QVCellGesture) with the cell's frame as a double rectangle in its superview's y-up coordinates, rounds its
// widget geometry from that frame (never reading it back), turns Qt mouse events into the rules' event records
// and keeps the resize cursor for the whole of a trim. The content view fills the bounds less the insets and
// holds what subclasses show. Owned by its Qt parent (the table's document view); main thread.
class QVTrackTableViewCell : public QWidget {
public:
    explicit QVTrackTableViewCell(QWidget* parent = nullptr);
    ~QVTrackTableViewCell() override;

    QVCellGesture& gesture() { return gesture_; }
    const QVCellGesture& gesture() const { return gesture_; }
    // The owner's reports (the cell's own pointer is the owner's to capture).
    QVTrackTableViewCellDelegate& delegate() { return gesture_.delegate; }

    QRectF frame() const { return gesture_.frame(); }
    virtual void setFrame(const QRectF& yUpFrame);
    qint64 options() const { return gesture_.options(); }
    void setOptions(qint64 options);
    QMarginsF contentViewInset() const { return contentViewInset_; }
    void setContentViewInset(const QMarginsF& insets);
    QWidget* contentView() const { return contentView_; }
    double widthOfSeconds() const { return widthOfSeconds_; }
    virtual void setWidthOfSeconds(double v) { widthOfSeconds_ = v; }

    bool isSelected() const { return gesture_.isSelected(); }
    virtual void setSelected(bool v) { gesture_.setSelected(v); }
    // The track is shown and, for a clip, the clip is not hidden (QWidget's own visibility is another thing).
    bool isCellVisible() const { return gesture_.isVisible(); }
    virtual void setCellVisible(bool v) { gesture_.setVisible(v); }
    bool isLock() const { return gesture_.isLock(); }
    virtual void setLock(bool v) { gesture_.setLock(v); }
    bool isCanEdit() const { return gesture_.isCanEdit(); }
    // The left button went down on the cell and is not released yet (the cell holds the pointer).
    bool isPressed() const { return pressed_; }

    // The clock the click window counts on (seconds); ControlClock::now unless a test sets one.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    virtual void reloadData() {}
    // The table scrolled: the part of the cell on screen may have changed.
    virtual void visibleRectChanged() {}
    // The cell as drawn now, at the size of its bounds.
    QPixmap screenshot();

    // The alpha of the cell that holds `widget` (1.0 outside cells): painted looks multiply by it.
    static double paintAlpha(const QWidget* widget);
    // Points at the cell's left and right ends that belong to a neighbour at a joint (half of the band the two
    // cells share): the cell takes no press there, so each clip's edge keeps its own half to trim.
    void setJointCuts(double left, double right);
    double leftJointCut() const { return leftCut_; }
    double rightJointCut() const { return rightCut_; }
    virtual double alpha() const { return 1.0; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The content view's frame in the cell's y-up coordinates.
    QRectF contentViewFrame() const;
    virtual void updateContentViewFrame();

private:
    QVCellMouseEvent eventRecord(const QMouseEvent& event) const;
    void applyGeometry();
    void layoutTrimViews();
    void endTrimCursor();
    void updateJointMask();

    QVCellGesture gesture_;
    QWidget* contentView_ = nullptr;
    QVTrackTableViewDragBaseCellTrimView* leftTrimView_ = nullptr;
    QVTrackTableViewDragBaseCellTrimView* rightTrimView_ = nullptr;
    QMarginsF contentViewInset_;
    double leftCut_ = 0;
    double rightCut_ = 0;
    double widthOfSeconds_ = 0;
    bool trimCursor_ = false;
    bool pressed_ = false;
    std::function<double()> clock_;
};
