#pragma once

#include <functional>

#include <QWidget>

#include "app/player/PlayerTimeLineRules.h"

class QLabel;
class PlayerTimeLineClient;

// The time line of a player window (its container view): the bar whose played part is filled from its left
// end, the knob at 10 + W x p in the bar, and the time box that follows the knob while dragging. A press on
// the bar scrubs: the engine window throttles its drag seeks (nothing within 0.2 s of the last seek, then
// every 8th request, counted for the whole process), seeks at once on release and resumes 0.3 s later if it
// was playing; the system-player window seeks on every event and resumes at once. The pointer maps to time
// in window coordinates (x / W). Owned by its Qt parent; the client is the window, which outlives it. Main
// thread.
class PlayerTimeLine : public QWidget {
public:
    enum class Mode { Engine, SystemPlayer };
    static constexpr int kHeight = 40;
    static constexpr int kBoxWidth = 64;
    static constexpr int kBoxHeight = 20;
    static constexpr int kResumeDelayMs = 300;

    PlayerTimeLine(PlayerTimeLineClient* client, Mode mode, QWidget* parent = nullptr);

    PlayerTimeLineRules::Refresh updateTimeLine();

    // The mouse handlers, with x and y in the window's coordinates (y down).
    void pressAt(QPointF windowPoint);
    void dragTo(QPointF windowPoint);
    void releaseAt(QPointF windowPoint);

    // The engine drag's throttled request; true when it reached the player.
    bool seekTime(double seconds);
    // An immediate seek: records the moment and moves the player.
    void seekTimeAccurate(double seconds);

    bool isDraging() const { return isDraging_; }
    void setIsDraging(bool dragging);
    float dragDuration() const { return dragDuration_; }
    bool needRecoverPlayStatus() const { return needRecoverPlayStatus_; }
    double latestSeekTimeTI() const { return latestSeekTimeTI_; }

    // The bar's height (6 at rest, 10 active) and the knob's visibility; the time line redraws.
    void setBarActive(bool active);
    bool isBarActive() const { return barActive_; }
    double barHeight() const { return barHeight_; }
    // The bar in this view's coordinates.
    QRectF barFrame() const;

    QWidget* timeLineView() const { return bar_; }
    QWidget* timeLineProgressView() const { return progress_; }
    QWidget* timeLineSlider() const { return knob_; }
    QWidget* tlTimeBoxView() const { return box_; }
    QLabel* tlTimeBoxLbl() const { return boxLabel_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double timeAt(QPointF windowPoint) const;
    QPointF windowPoint(QMouseEvent* event) const;

    PlayerTimeLineClient* client_;
    Mode mode_;
    QWidget* bar_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* knob_ = nullptr;
    QWidget* box_ = nullptr;
    QLabel* boxLabel_ = nullptr;
    double barHeight_ = PlayerTimeLineRules::kRestBarHeight;
    bool barActive_ = false;
    bool isDraging_ = false;
    float dragDuration_ = 0;
    bool needRecoverPlayStatus_ = false;
    double latestSeekTimeTI_ = 0;
};
