#pragma once

#include <functional>

#include <QColor>
#include <QRectF>
#include <QWidget>

// The progress bar of a clip preview: a track with a filled part, a round play point and, in trim mode, an in
// and an out mark, placed from values between 0 and 1. Presses and drags become values, reported with a
// gesture state (1 press, 2 drag, 3 release); the bar moves the play point only when a value is set. Frames
// are kept in y-up coordinates of the bar (Qt geometry is their rounding). Owned by its Qt parent; main thread.
class QVPreviewProgressSliderView : public QWidget {
public:
    // What the mouse is dragging.
    enum DragType : qint64 { kDragNone = 0, kDragPoint = 1, kDragIn = 2, kDragOut = 3 };

    using SliderHandle = std::function<void(qint64 type, qint64 state, double value)>;
    using InOutHandle = std::function<void(qint64 type, qint64 state, double in, double out)>;

    static constexpr double kTrackInset = 8;   // the track's distance from each side
    static constexpr double kTrackHeight = 4;
    static constexpr double kPointSize = 12;
    static constexpr double kMarkWidth = 8;
    static constexpr double kMarkHeight = 10;

    explicit QVPreviewProgressSliderView(QWidget* parent = nullptr);

    float currentValue() const { return currentValue_; }
    // Clamped to 0..1.
    void setCurrentValue(float value);
    float inValue() const { return inValue_; }
    void setInValue(float value);
    float outValue() const { return outValue_; }
    void setOutValue(float value);
    bool isSliderEnabled() const { return enabled_; }
    // A disabled bar ignores the mouse and is drawn at alpha 0.5.
    void setSliderEnabled(bool enabled);
    double alphaValue() const { return enabled_ ? 1.0 : 0.5; }
    bool isShowInOut() const { return isShowInOut_; }
    void setIsShowInOut(bool show) { isShowInOut_ = show; }
    bool isShowIn() const { return isShowIn_; }
    // Shows or hides the in mark and resets it to 0; showing it turns trim mode on (hiding does not turn it off).
    void setIsShowIn(bool show);
    bool isShowOut() const { return isShowOut_; }
    // The same for the out mark, which resets to 1.0.
    void setIsShowOut(bool show);
    qint64 type() const { return type_; }
    void setType(qint64 type) { type_ = type; }
    void setBackgroundColor(const QColor& color);
    void setTintColor(const QColor& color);
    void setPointColor(const QColor& color);
    QColor backgroundColor() const { return backgroundColor_; }
    QColor tintColor() const { return tintColor_; }
    QColor pointColor() const { return pointColor_; }
    void setSliderHandle(SliderHandle handle) { sliderHandle_ = std::move(handle); }
    void setInOutHandle(InOutHandle handle) { inOutHandle_ = std::move(handle); }

    // Places the filled part, the marks and the play point from the values.
    void updateValue();

    // Frames in the bar's y-up coordinates.
    QRectF trackFrame() const { return trackFrame_; }
    QRectF tintFrame() const { return tintFrame_; }
    QRectF pointFrame() const { return pointFrame_; }
    QRectF inFrame() const { return inFrame_; }
    QRectF outFrame() const { return outFrame_; }
    QWidget* tintView() const { return tintView_; }
    QWidget* sliderPointView() const { return sliderPointView_; }
    QWidget* inView() const { return inView_; }
    QWidget* outView() const { return outView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The track from the bar's size, and the marks' and the point's first frames.
    void updateTrack();
    double valueAt(const QPointF& yUpPoint) const;
    void dragTo(double v, qint64 state);
    void applyFrames();

    float currentValue_ = 0;
    float inValue_ = 0;
    float outValue_ = 1.0f;
    bool enabled_ = true;
    bool isShowInOut_ = false;
    bool isShowIn_ = false;
    bool isShowOut_ = false;
    qint64 type_ = kDragNone;
    QColor backgroundColor_;
    QColor tintColor_;
    QColor pointColor_;
    SliderHandle sliderHandle_;
    InOutHandle inOutHandle_;
    QRectF trackFrame_;
    QRectF tintFrame_;
    QRectF pointFrame_;
    QRectF inFrame_;
    QRectF outFrame_;
    QWidget* backgroundView_;
    QWidget* tintView_;
    QWidget* sliderPointView_;
    QWidget* inView_;
    QWidget* outView_;
};
