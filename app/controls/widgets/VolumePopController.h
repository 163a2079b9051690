#pragma once

#include <functional>

#include <QWidget>

class QBaseSlider;

// The content of the player's volume popover: a slider from 0 to 100 whose changes by the user report the
// volume as 0 to 1 to the block and store it under the user default "volumeConfig"; setProgress only moves
// the slider. Owned by its popover; main thread.
class VolumePopController : public QWidget {
public:
    static constexpr const char* kVolumeConfigKey = "volumeConfig";

    explicit VolumePopController(QWidget* parent = nullptr);

    float progress() const { return progress_; }
    void setProgress(float volume);
    void setProgressBlcok(std::function<void(float volume)> block) { progressBlcok_ = std::move(block); }
    // The slider's action.
    void setVolume();

    QBaseSlider* slider() const { return slider_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutSlider();

    float progress_ = 0;
    std::function<void(float)> progressBlcok_;
    QBaseSlider* slider_ = nullptr;
};
