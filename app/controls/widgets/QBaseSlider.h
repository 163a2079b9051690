#pragma once

#include <functional>

#include <QSlider>

#include "controls/widgets/QBaseSliderCell.h"

// A flat slider whose cell (QBaseSliderCell) does all the drawing. A press jumps the value to the pointer and
// a drag follows it; the action runs for every change the user makes (pointer or keys), never for setValue.
// Owned by its Qt parent; main thread.
class QBaseSlider : public QSlider {
public:
    explicit QBaseSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    QBaseSliderCell& cell() { return cell_; }
    const QBaseSliderCell& cell() const { return cell_; }
    // The control's target and action.
    void setAction(std::function<void(QBaseSlider&)> action) { action_ = std::move(action); }

    // (value - minimum) / (maximum - minimum); 0 for an empty range.
    double fraction() const;
    // The bar rectangle the cell is handed: the whole length, centred across.
    QRectF barRect() const;
    // The value under a point of the slider (y-down).
    int valueAt(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void userSetValue(int value);

    QBaseSliderCell cell_;
    std::function<void(QBaseSlider&)> action_;
    bool tracking_ = false;
};
