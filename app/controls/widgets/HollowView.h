#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

// The dimming layer of the crop selection overlay: black at half alpha over its whole rectangle except
// `currentRect`, whose pixels it replaces with clear ones in its own layer, so what lies below shows there
// unchanged. Takes no mouse events. Owned by its Qt parent; main thread.
class HollowView : public QWidget {
public:
    explicit HollowView(QWidget* parent = nullptr);

    // The undimmed rectangle, in the view's own y-up coordinates.
    QRectF currentRect() const { return currentRect_; }
    // Sets currentRect to `rect` and redraws; `origionRect` is not used.
    void toDrawRect(const QRectF& rect, const QRectF& origionRect = QRectF());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF currentRect_;
    QImage layer_; // reused between paints of the same size
};
