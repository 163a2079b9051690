#pragma once

#include <QLabel>
#include <QRectF>
#include <QSizeF>

// The toast's bubble: a grey rounded box with a grey border whose text stands centred, vertically too.
// Owned by its toast; main thread.
class QToastTextCell : public QLabel {
public:
    explicit QToastTextCell(const QString& text, QWidget* parent = nullptr);

    // Where the text is drawn in `bounds` (y-down) for a text `needed` high: moved down by half the spare
    // height and as high as the text when the bounds are taller, else the bounds unchanged.
    static QRectF drawingRectForBounds(const QRectF& bounds, const QSizeF& needed);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cornerRadius_ = 5;
};
