#pragma once

#include <optional>

#include <QColor>
#include <QPointF>
#include <QWidget>

#include "controls/rules/QJBezierPath.h"

// A ring progress view: a full background ring and, over it, a progress ring drawn from 12 o'clock clockwise
// up to its stroke end (the progress fraction). The rings are records the view strokes in its paint pass,
// made on demand and dropped by clear() and by a negative progress. Owned by its Qt parent; main thread.
class QJProgressIndicator : public QWidget {
public:
    // One ring as a shape: a closed circle path in the ring's own 2r x 2r box (y-up), its stroke and how much of
    // the path is stroked (0 to 1).
    struct RingLayer {
        QRectF frame; // in the view, y-up
        QJBezierPath path;
        QColor strokeColor;
        double lineWidth = 0;
        double strokeEnd = 1;
    };

    explicit QJProgressIndicator(QWidget* parent = nullptr);

    // Points relative to the ring's own box: (r + r cos a, r + r sin a), in single precision.
    static QPointF pointOnCircleWithCenter(const QPointF& center, double radius, double angleInDegrees);
    // From the top (90 degrees) clockwise in 360/n steps, back to the first point.
    static QJBezierPath createCirclePathWithCenter(const QPointF& center, double radius, int sampleCount);
    static RingLayer createRingLayerWithCenter(const QPointF& center, double radius, double lineWidth,
                                               const QColor& color);

    void showProgress(float progress);
    void clear();
    void setRingColor(const QColor& ring, const QColor& backgroundRing);
    void setBackgroundColor(const QColor& color);
    void setRingThickness(double thickness);
    void setRingRadius(double radius);
    // Keeps the frame; the radius becomes half the width less the thickness for the next rebuild.
    void sizeToFit();

    double currentProgress() const { return currentProgress_; }
    double ringRadius() const { return ringRadius_; }
    double ringThickness() const { return ringThickness_; }
    const std::optional<RingLayer>& ringLayer() const { return ringLayer_; }
    const std::optional<RingLayer>& backgroundRingLayer() const { return backgroundRingLayer_; }
    QColor ringColor() const { return ringColor_; }
    QColor backRingColor() const { return backRingColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void resetRings();
    void updateLayout();
    void cancelRingLayerAnimation();
    void strokeRing(QPainter& painter, const RingLayer& ring) const;

    QColor backRingColor_ = Qt::darkGray;
    QColor ringColor_ = Qt::white;
    QColor backColor_ = Qt::transparent;
    double currentProgress_ = 0;
    double ringRadius_ = 0;
    double ringThickness_ = 6;
    std::optional<RingLayer> backgroundRingLayer_;
    std::optional<RingLayer> ringLayer_;
};
