#pragma once

#include <QWidget>
#include <functional>

// The editor's value slider (0 to 1), horizontal or vertical (vertical when it is made taller than wide): a
// filled part, an empty part and a knob, laid out by QVProgressViewRules and painted; every press, drag and
// release is reported as (state 1, 2 or 3, value), the press with the value before it. Owned by its Qt parent;
// main thread.
class QVProgressView : public QWidget {
public:
    static constexpr double kBarThickness = 4;
    static constexpr double kKnobSize = 12;

    // A slider of that size (points); vertical when the height exceeds the width. Starts at 1.0, enabled.
    QVProgressView(QSizeF size, QWidget* parent = nullptr);

    float currentValue() const { return currentValue_; }
    void setCurrentValue(float value);
    bool isVertical() const { return isVertical_; }
    void setIsVertical(bool v);
    // A disabled slider is drawn at half opacity and ignores the mouse.
    bool isSliderEnabled() const { return enabled_; }
    void setSliderEnabled(bool v);
    int state() const { return state_; }

    std::function<void(int state, float value)> valueHander;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    float valueAt(const QMouseEvent& event) const;
    void report(int state);

    float currentValue_ = 1.0f;
    bool isVertical_ = false;
    bool enabled_ = true;
    int state_ = 0;
};
