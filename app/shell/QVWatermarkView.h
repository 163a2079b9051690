#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QNamedImageView;

// A transparent overlay carrying one rotate handle ("edit_ic_rotate") near its top centre. It draws nothing
// of its own and takes no action on presses. A conversion row may hold one over its thumbnail and drops it
// when the pointer leaves the row. Owned by its Qt parent; main thread.
class QVWatermarkView : public QWidget {
public:
    // The handle: 20 x 25 points, its top edge 10 below the overlay's top, its centre 2 right of the overlay's.
    static constexpr double kHandleWidth = 20;
    static constexpr double kHandleHeight = 25;
    static constexpr double kHandleTop = 10;
    static constexpr double kHandleCentreOffset = 2;
    // The handle's frame in the overlay's y-up coordinates, for an overlay of `size`.
    static QRectF handleFrame(const QSizeF& size);

    explicit QVWatermarkView(QWidget* parent = nullptr);

    bool hiddenDot() const { return hiddenDot_; }
    void setHiddenDot(bool hidden);
    QNamedImageView* kImageView() const { return kImageView_; }
    // Only replaces the stored reference; the overlay's children stay as they are.
    void setKImageView(QNamedImageView* view) { kImageView_ = view; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeHandle();

    bool hiddenDot_ = false;
    QNamedImageView* kImageView_ = nullptr;
    QNamedImageView* handle_ = nullptr; // the child made at construction
};
