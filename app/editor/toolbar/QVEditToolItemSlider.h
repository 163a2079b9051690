#pragma once

#include <functional>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "app/editor/toolbar/QVEditToolItemView.h"

class LayerBackedView;

// A slider item's view: a grey track, its white filled part and a round white knob, laid out from the model's
// knob size and track thickness and the view's own `value` (taken from the model when made). A drag that starts
// on the knob reports state 1, then 2 for each move, then 3 on release; a click elsewhere on the slider moves
// the value to the release point and reports one state 2. The model's value is not changed. Owned by its Qt
// parent; main thread.
class QVEditToolItemSlider : public QVEditToolItemView {
public:
    // The parts' rectangles for a view of a size, knob size r, track thickness h and value v (vertically centred,
    // so the same with y up or down).
    struct Layout {
        QRectF background;
        QRectF progress;
        QRectF point;
    };
    static Layout layoutFor(QSizeF size, double r, double h, double value);
    // The value at a pointer x in the view, (x - r) / (W - 2r) limited to 0..1 (0 where the track has no length).
    static double valueForX(double x, double width, double r);

    explicit QVEditToolItemSlider(std::shared_ptr<QVEditToolItem> item, QWidget* parent = nullptr);

    LayerBackedView* backgroundView() const { return backgroundView_; }
    LayerBackedView* progressView() const { return progressView_; }
    LayerBackedView* pointView() const { return pointView_; }
    double value() const { return value_; }
    bool isDrag() const { return isDrag_; }
    QPointF startPoint() const { return startPoint_; }

    std::function<void(QVEditToolItemSlider*, qint64 state, double value)> sliderDidChange;

protected:
    void layoutControl() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double knobSize() const;
    double trackHeight() const;
    void report(qint64 state);

    LayerBackedView* backgroundView_ = nullptr;
    LayerBackedView* progressView_ = nullptr;
    LayerBackedView* pointView_ = nullptr;
    double value_ = 0;
    bool isDrag_ = false;
    QPointF startPoint_;
};
