#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBaseButton;
class QVBasePopWindow;
class QVPreviewProgressSliderView;

// The progress bar of a clip preview in seconds: the current time, the duration and the trim marks, turned into
// the slider's values and back; the slider's reports reach the owner in seconds. A volume button opens a small
// volume pop window above itself. It plays and seeks nothing itself. Owned by its Qt parent; main thread.
class QVPreviewProgressView : public QWidget {
public:
    using SliderHandle = std::function<void(qint64 type, qint64 state, double seconds)>;
    using InOutHandle = std::function<void(qint64 type, qint64 state, double inSeconds, double outSeconds)>;
    using VolumeHandle = std::function<void(double volume)>;

    static constexpr double kVolumePopWidth = 30;
    static constexpr double kVolumePopHeight = 95;

    explicit QVPreviewProgressView(QWidget* parent = nullptr);

    double currentTime() const { return currentTime_; }
    // Kept within 0 and the duration; the slider follows.
    void setCurrentTime(double seconds);
    double duration() const { return duration_; }
    // A duration of 0 also sets the current time to 0 (a shorter one does not clamp it).
    void setDuration(double seconds);
    double inTime() const { return inTime_; }
    void setInTime(double seconds);
    double outTime() const { return outTime_; }
    void setOutTime(double seconds);
    bool isShowIn() const { return isShowIn_; }
    void setIsShowIn(bool show);
    bool isShowOut() const { return isShowOut_; }
    void setIsShowOut(bool show);
    qint64 editModelType() const { return editModelType_; }
    // 2 turns the slider's trim mode on, any other value off.
    void setEditModelType(qint64 type);
    double volume() const { return volume_; }
    void setVolume(double volume) { volume_ = volume; }
    // Stores the volume and hides the volume pop-up.
    void updateVolume(double volume);
    // The slider's play value from the times.
    void updateSliderValue();
    // The volume button's action: shows the volume pop-up above the sender, or hides it when shown.
    void volumeClicked(QWidget* sender);

    void setSliderHandle(SliderHandle handle) { sliderHandle_ = std::move(handle); }
    void setInOutHandle(InOutHandle handle) { inOutHandle_ = std::move(handle); }
    void setPreviewVolumeHandle(VolumeHandle handle) { previewVolumeHandle_ = std::move(handle); }

    QVPreviewProgressSliderView* progressView() const { return progressView_; }
    QLabel* currentTimeLabel() const { return currentTimeLabel_; }
    QLabel* durationTimeLabel() const { return durationTimeLabel_; }
    QVBaseButton* volumeButton() const { return volumeButton_; }
    QVBasePopWindow* volumePopWindow() const { return volumePopWindow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double currentTime_ = 0;
    double duration_ = 0;
    double inTime_ = 0;
    double outTime_ = 0;
    double volume_ = 1.0;
    qint64 editModelType_ = 0;
    bool isShowIn_ = false;
    bool isShowOut_ = false;
    SliderHandle sliderHandle_;
    InOutHandle inOutHandle_;
    VolumeHandle previewVolumeHandle_;
    QVPreviewProgressSliderView* progressView_;
    QLabel* currentTimeLabel_;
    QLabel* durationTimeLabel_;
    QVBaseButton* volumeButton_;
    QPointer<QVBasePopWindow> volumePopWindow_;
};
