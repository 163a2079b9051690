#pragma once

#include <QAbstractButton>
#include <functional>

class QVProgressView;

// The editor's volume button: pops a slider window above itself, mutes at or below 0.001, remembers the last
// audible volume and restores it when the sound is switched back on; a click outside the slider and the button,
// the application losing activation (in place of watching other applications), or hiddenMenu closes the slider.
// Its watchers are removed with it. Owned by its Qt parent (the slider window is its own); main thread.
class QVVolumeButton : public QAbstractButton {
public:
    static constexpr double kMuteLevel = 0.001;
    static constexpr QSizeF kSliderSize{30, 95};

    explicit QVVolumeButton(QWidget* parent = nullptr);
    ~QVVolumeButton() override;

    float volume() const { return volume_; }
    void setVolume(float volume);
    float latestValue() const { return latestValue_; }
    bool audioEnabled() const { return audioEnabled_; }
    void setAudioEnabled(bool enabled);
    bool isExpend() const { return isExpend_; }
    void setIsExpend(bool expanded);
    void expendAction();
    void hiddenMenu() { setIsExpend(false); }

    QString normalImage() const { return normalImage_; }
    void setNormalImage(const QString& name);
    QString muteImage() const { return muteImage_; }
    void setMuteImage(const QString& name);
    QString selectedImage() const { return selectedImage_; }
    void setSelectedImage(const QString& name) { selectedImage_ = name; }

    QWidget* sliderWindow() const { return sliderWindow_; }
    QVProgressView* sliderView() const { return sliderView_; }

    std::function<void(int state, float value)> valueHander;

    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void addMonitor();
    void removeMonitor();
    void volumeReport(int state, float value);

    float volume_ = 1.0f;
    float latestValue_ = 1.0f;
    bool audioEnabled_ = true;
    bool isExpend_ = false;
    QString normalImage_;
    QString muteImage_;
    QString selectedImage_;
    QWidget* sliderWindow_ = nullptr;  // owned here (a top-level window has no Qt parent)
    QVProgressView* sliderView_ = nullptr;
    bool monitoring_ = false;
    QMetaObject::Connection deactivation_;
};
