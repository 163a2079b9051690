#pragma once

#include <functional>

#include <QRectF>
#include <QSizeF>
#include <QWidget>

// The flat level slider: a filled part, a fainter unfilled part and a round knob, horizontal (value grows to
// the right) or vertical (value grows upwards), holding a value from 0 to 1. Every press, drag step and release
// sets the value from the pointer and is reported to the value block with its phase (0 press, 1 drag step,
// 2 release). While not enabled it ignores the pointer and shows at half opacity. Owned by its Qt parent; main
// thread.
class ProgressView : public QWidget {
public:
    using ValueHandler = std::function<void(int state, float value)>;

    // The parts' frames in the view's y-up space for a view `view` big, parts of their current sizes, a value.
    struct Layout {
        QRectF left;
        QRectF right;
        QRectF bar;
    };
    // The track runs from 5 to S - 5 along the view (S its length) and the knob's centre from 10 to 10 + L,
    // L = S - 20; the filled length is L x value rounded to the nearest point, ties to even.
    static Layout layoutParts(const QSizeF& view, const QSizeF& leftSize, const QSizeF& rightSize,
                              const QSizeF& barSize, bool vertical, float value);
    // The value for a pointer position along the track (x, or y-up y when vertical) in a view of length S.
    static float valueForPosition(double position, double length);
    // Held to 0..1; a value that is not a number counts as 1.
    static float clampedValue(float value);

    explicit ProgressView(QWidget* parent = nullptr);
    // Made at a size: vertical when it is higher than wide.
    explicit ProgressView(const QSize& size, QWidget* parent = nullptr);

    QWidget* leftView() const { return leftView_; }
    QWidget* rightView() const { return rightView_; }
    QWidget* barView() const { return barView_; }

    bool isVertical() const { return isVertical_; }
    void setIsVertical(bool vertical);
    // QWidget's flag (set through any pointer). A disabled view still takes the pointer's events, so they
    // reach nothing beneath it, but ignores them.
    bool enabled() const { return isEnabled(); }
    // 1.0 while enabled, 0.5 when not.
    double alphaValue() const { return isEnabled() ? 1.0 : 0.5; }

    float currentValue() const { return currentValue_; }
    void setCurrentValue(float value);
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    void setValueHander(ValueHandler handler) { valueHander_ = std::move(handler); }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutParts();
    void track(QMouseEvent* event, int state);

    QWidget* leftView_ = nullptr;
    QWidget* rightView_ = nullptr;
    QWidget* barView_ = nullptr;
    bool isVertical_ = false;
    float currentValue_ = 0;
    int state_ = 0;
    ValueHandler valueHander_;
};
