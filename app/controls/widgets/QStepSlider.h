#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include "controls/rules/StepSliderRules.h"

class StepsliderDelegate;

// A hand-drawn horizontal slider: a track with round step dots, a title above each dot and a round thumb that
// snaps to the dots (type 1, stepped) or moves freely within a range (type 0, continuous); any other type
// draws only the track and the thumb. A tap on a dot or the end of a drag reports the value and the dot index
// to the delegate. The first drawing places the thumb on `index` (or `value`); later setters do not move it,
// resetDotWithIndex and the mouse do. Layout rules in StepSliderRules, y-up points. Owned by its Qt parent;
// main thread.
class QStepSlider : public QWidget {
public:
    // How the slider looks; plain values with the defaults of a new slider.
    struct Appearance {
        double margin = 20;       // from each side to the first and last dot
        double lineWidth = 8;     // track thickness, the dot diameter when stepWidth is 0
        double stepWidth = 0;     // the dot diameter when not 0
        double sliderOffset = 0;  // the track's offset from the middle height (upwards)
        double titleOffset = 20;  // from a dot's bottom to its title's bottom
        QSizeF thumbSize{25, 25};
        double thumbTouchRate = 2; // kept; no hit test uses it
        double stepTouchRate = 2;  // a dot's touch area, grown about its centre
        QColor thumbColor{Qt::white};
        QColor thumbBordColor{QColor::fromRgbF(0.99f, 0.99f, 0.99f)};
        QColor lineColor{QColor::fromRgbF(0.9f, 0.9f, 0.9f)};
        QColor maxTrackColor{QColor::fromRgbF(0.9f, 0.9f, 0.9f)}; // continuous: right of the thumb
        QColor minTrackColor{Qt::cyan};                            // continuous: left of the thumb
        QColor stepColor{Qt::cyan};
        QImage thumbImage; // drawn instead of the round thumb when set
        QImage lineImage;  // drawn instead of the track line when set
        std::optional<QFont> titleFont;
        std::optional<QColor> titleColor;
    };
    // The titles' text style, built once from titleFont and titleColor.
    struct TitleAttributes {
        QFont font;
        QColor color;
    };

    static constexpr quint64 kContinuous = 0;
    static constexpr quint64 kStepped = 1;

    explicit QStepSlider(QWidget* parent = nullptr);

    quint64 type() const { return type_; }
    void setType(quint64 type);
    qint64 numberOfStep() const { return numberOfStep_; }
    // Stores at least 2.
    void setNumberOfStep(qint64 count);
    // Reading holds the index to the dots (and stores what it read).
    qint64 index();
    void setIndex(qint64 index) { index_ = index; }
    // Reading holds the value to the range (and stores what it read).
    double value();
    void setValue(double value) { value_ = value; }
    double minimumValue() const { return minimumValue_; }
    double maximumValue() const { return maximumValue_; }
    void setMinimumValue(double v) { minimumValue_ = v; }
    void setMaximumValue(double v) { maximumValue_ = v; }
    QStringList titleArray() const { return titleArray_; }
    void setTitleArray(const QStringList& titles);

    const Appearance& appearance() const { return appearance_; }
    void setAppearance(const Appearance& appearance);
    // Built and stored on first use (titleColor or light grey, titleFont or the system font of 14); a later
    // change of titleColor or titleFont shows once these are set again (or cleared).
    TitleAttributes titleAttributes();
    void setTitleAttributes(const std::optional<TitleAttributes>& attributes);

    // Not owned; the owner clears it before the delegate goes away.
    StepsliderDelegate* delegate() const { return delegate_; }
    void setDelegate(StepsliderDelegate* delegate) { delegate_ = delegate; }

    // Puts the thumb's centre on the dot's (on the point 0, 0 without such a dot), sets the index and reports.
    void resetDotWithIndex(qint64 index);
    // The x of `value` on the track, and the value at an x (stored unheld).
    double ChangeX();
    void valueChangeForX(double x);
    // Redraws and reports the value and index to the delegate.
    void valueRefresh();

    // What the last drawing and the mouse laid out, in y-up points.
    const StepSliderTrack& track() const { return track_; }
    const QList<QRectF>& stepRectArray() const { return stepRectArray_; }
    QPointF thumbPoint() const { return thumbPoint_; }
    QRectF thumbRect() const { return thumbRect_; }
    QPointF touchPoint() const { return touchPoint_; }
    bool istap() const { return istap_; }
    bool isrun() const { return isrun_; }

    QSize sizeHint() const override { return {200, 80}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setup();
    void drawLine(QPainter& painter, double startX, double endX, const QColor& color) const;
    void setThumbCentre(const QPointF& centre);
    double dotDiameter() const;
    QPointF yUpPoint(const QMouseEvent& event) const;
    QRectF toQt(const QRectF& yUp) const;

    quint64 type_ = kStepped;
    qint64 numberOfStep_ = 5;
    qint64 index_ = 0;
    double value_ = 0;
    double minimumValue_ = 0;
    double maximumValue_ = 1;
    QStringList titleArray_;
    Appearance appearance_;
    std::optional<TitleAttributes> titleAttributes_;
    StepsliderDelegate* delegate_ = nullptr;
    StepSliderTrack track_;
    QList<QRectF> stepRectArray_;
    QPointF thumbPoint_;
    QRectF thumbRect_;
    QPointF touchPoint_;
    bool istap_ = false;
    bool isrun_ = false;
};
