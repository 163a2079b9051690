#pragma once

#include <functional>

#include <QPointer>
#include <QRectF>
#include <QToolButton>

class ProgressView;

// The player windows' speaker button: a click opens a slider panel over the button in its window; moving the
// slider sets the volume, reported with its phase (0 press, 1 drag, 2 release; 2 also when the panel opens)
// to the owner's value block. The icon shows sound or none, switching at 0.001. A press outside the panel
// and the button anywhere in this application, or the application going inactive, closes the panel. Keeps
// no setting between runs. Owned by its Qt parent; main thread.
class VolumeBtn : public QToolButton {
public:
    using ValueHandler = std::function<void(int state, float value)>;
    static constexpr float kSilence = 0.001f;
    static constexpr double kPanelWidth = 32;
    static constexpr double kPanelHeight = 120;
    static constexpr double kPanelOverlap = 15; // the panel's bottom edge reaches this far down over the button

    // The panel's frame (y-up, in the window's content) for the button's frame there: centred on the button,
    // its bottom edge 15 points under the button's top edge.
    static QRectF panelFrameForButton(const QRectF& buttonFrame, QSizeF panelSize);

    explicit VolumeBtn(QWidget* parent = nullptr);
    ~VolumeBtn() override;

    float volume() const { return volume_; }
    // Moves the slider (held to 0..1) and the icon; no report to the value block.
    void setVolume(float volume);
    bool audioEnabled() const { return audioEnabled_; }
    void setAudioEnabled(bool enabled);
    bool isExpend() const { return isExpend_; }
    void setIsExpend(bool expend);
    const ValueHandler& valueHander() const { return valueHander_; }
    void setValueHander(ValueHandler handler) { valueHander_ = std::move(handler); }

    // The button's action: opens the panel (reporting state 2 and the volume) or closes it.
    void expendAction();
    void hiddenMenu() { setIsExpend(false); }

    QWidget* sliderCV() const { return sliderCV_; }
    ProgressView* sliderView() const { return sliderView_; }
    // 0.5 while the panel is open, else 1.
    double alphaValue() const { return alpha_; }
    // The image name the icon shows now.
    QString iconName() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadSliderView();
    void addMonitor();
    void removeMonitor();

    float volume_ = 0;
    bool audioEnabled_ = false;
    bool isExpend_ = false;
    bool monitoring_ = false;
    double alpha_ = 1.0;
    ValueHandler valueHander_;
    QPointer<QWidget> sliderCV_;
    ProgressView* sliderView_ = nullptr;
    QMetaObject::Connection stateConnection_;
};
