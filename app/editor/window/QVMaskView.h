#pragma once

#include <memory>

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

// A view that draws a filled shape (circle, ellipse, triangle, six-sided figure, chosen by a shape type) and
// renders it into a transparent image for use as a shape mask. Shapes are drawn in opaque black in y-up
// coordinates of the view's bounds (origin at the bottom left, points). The base class draws nothing. Owned by
// its Qt parent or by the caller of initWithFrame; main thread.
class QVMaskView : public QWidget {
public:
    enum ShapeType : qint32 { Round = 1, Ellipse = 2, Triangle = 3, Polygon = 4 };

    explicit QVMaskView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    // A new view of the class the type selects (any type other than 1 to 4: this class), with that frame.
    static std::unique_ptr<QVMaskView> initWithFrame(const QRectF& frame, qint32 type, QWidget* parent = nullptr);

    // The bounds' size in points, kept exact (the widget's own geometry is rounded).
    QSizeF boundsSize() const { return boundsSize_; }
    void setFrame(const QRectF& frame);

    // Draws the shape into a painter whose y grows upwards from the bottom-left corner of the bounds.
    virtual void drawWithContext(QPainter& context) const;
    // The shape in an ARGB image of the bounds rounded to whole pixels, transparent where it draws nothing.
    QImage maskImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The shapes' colour.
    static void fill(QPainter& context, const QPainterPath& path);

private:
    QSizeF boundsSize_;
};
