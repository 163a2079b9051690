#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QVBaseButton;
class QVKeyFramesPoint;

// One mark per key-frame point of a clip, at x = the point's time × widthOfSeconds. A click selects a mark alone
// (or, with the Command key held, adds it to or takes it from the selection) and is reported at once; a second
// click within 0.2 s reports a double click on that point; later clicks in the window do nothing. The owner gives
// it the points, the scale and the modifier state. Owned by its Qt parent; main thread.
class QVSourceCellKeyframeView : public QWidget {
public:
    static constexpr double kClickWindow = 0.2;
    static constexpr double kMarkSize = 20;
    static constexpr int kTagBase = 10;

    explicit QVSourceCellKeyframeView(QWidget* parent = nullptr);

    QList<std::shared_ptr<QVKeyFramesPoint>>& keyframePointsArray() { return points_; }
    const QList<QVBaseButton*>& keyframePointViewsArray() const { return marks_; }
    const QList<std::shared_ptr<QVKeyFramesPoint>>& selectPointArray() const { return selected_; }
    double widthOfSeconds() const { return widthOfSeconds_; }
    void setWidthOfSeconds(double v) { widthOfSeconds_ = v; }
    bool isHoldCommand() const { return isHoldCommand_; }
    void setIsHoldCommand(bool v) { isHoldCommand_ = v; }
    bool isHoldShift() const { return isHoldShift_; }
    void setIsHoldShift(bool v) { isHoldShift_ = v; }
    qint64 keyframesClickCount() const { return clickCount_; }
    // The clock the click window counts on (seconds); ControlClock::now unless a test sets one.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // Rebuilds the marks from the points and places them.
    void addKeyframePointsView();
    void updateKeyframesFrame();
    void keyframeClick(QVBaseButton& mark);
    void keyframeResetClick() { clickCount_ = 0; }
    void disSelectedAllKeyframePoins();
    void didSelectedKeyframePoint(const std::shared_ptr<QVKeyFramesPoint>& point);

    std::function<void(QVSourceCellKeyframeView&, const QList<std::shared_ptr<QVKeyFramesPoint>>&)> keyframeDidSelected;
    std::function<void(QVSourceCellKeyframeView&, const QList<std::shared_ptr<QVKeyFramesPoint>>&)> keyframeDoubleClicked;

private:
    double now() const;

    QList<std::shared_ptr<QVKeyFramesPoint>> points_;
    QList<QVBaseButton*> marks_;
    QList<std::shared_ptr<QVKeyFramesPoint>> selected_;
    double widthOfSeconds_ = 0;
    bool isHoldCommand_ = false;
    bool isHoldShift_ = false;
    qint64 clickCount_ = 0;
    bool hasClicked_ = false;
    double lastClick_ = 0;
    std::function<double()> clock_;
};
