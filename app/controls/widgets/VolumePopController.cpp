/*
 * Ties a volume from 0 to 1 to a slider from 0 to 100, in both directions. setProgress() moves the
 * slider from outside; a change on the slider runs its action, setVolume(), which updates
 * progress_, calls the block and stores the value.
 */
#include "controls/widgets/VolumePopController.h"

#include <cmath>

#include <QPainter>

#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QBaseSlider.h"
#include "foundation/UserDefaults.h"

VolumePopController::VolumePopController(QWidget* parent) : QWidget(parent)
{
    resize(36, 128);
    slider_ = new QBaseSlider(Qt::Vertical, this);
    slider_->setRange(0, 100);
    QBaseSliderCell& cell = slider_->cell();
    cell.sliderBackgroundColor = DarkTheme::kScrollKnob.color();
    cell.sliderProgressColor = DarkTheme::kAccent.color();
    cell.sliderKnobColor = DarkTheme::kText.color();
    cell.sliderKnobWidth = 10;
    cell.sliderKnobHeight = 10;
    slider_->setAction([this](QBaseSlider&) { setVolume(); });
    layoutSlider();
}

void VolumePopController::setProgress(float volume)
{
    progress_ = volume;
    // Rounding matters: 0.29f times 100 is slightly under 29, which a plain cast would turn into
    // 28.
    slider_->setValue(static_cast<int>(std::lround(double(volume) * 100.0)));
}

void VolumePopController::setVolume()
{
    // Leaves progress_ on whole hundredths, whereas setProgress() keeps the exact value it was
    // given.
    const float volume = static_cast<float>(slider_->value()) / 100.0f;
    progress_ = volume;
    if (progressBlcok_) progressBlcok_(volume);
    UserDefaults::standardUserDefaults().setObject(QVariant::fromValue(double(volume)), QString::fromLatin1(kVolumeConfigKey));
}

void VolumePopController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DarkTheme::kPopoverBackground.color());
}

void VolumePopController::resizeEvent(QResizeEvent*)
{
    layoutSlider();
}

void VolumePopController::layoutSlider()
{
    // At 36 by 128 this gives x 8, y 10 and a height of 108. A widget less than 20 high gets a
    // height of 0, not a negative one.
    slider_->setGeometry((width() - 20) / 2, 10, 20, std::max(0, height() - 20));
}
