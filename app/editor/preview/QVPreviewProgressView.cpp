#include "app/editor/preview/QVPreviewProgressView.h"

#include <algorithm>

#include <QLabel>
#include <QScreen>

#include "Core/editor/QVColorConfig.h"
#include "app/editor/pop/QVBasePopWindow.h"
#include "app/editor/preview/QVPreviewProgressSliderView.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVProgressView.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"

namespace {

constexpr int kLabelWidth = 56;
constexpr int kVolumeButtonSize = 24;
constexpr int kGap = 6;
const QColor kVolumePopColor(QStringLiteral("#2E2E2E"));

QLabel* timeLabel(QWidget* parent, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setFont(TextMeasurer::font(QStringLiteral("SFProText-Regular"), 12));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

QVPreviewProgressView::QVPreviewProgressView(QWidget* parent)
    : QWidget(parent),
      progressView_(new QVPreviewProgressSliderView(this)),
      currentTimeLabel_(timeLabel(this, Qt::AlignRight)),
      durationTimeLabel_(timeLabel(this, Qt::AlignLeft)),
      volumeButton_(new QVBaseButton(this))
{
    progressView_->setTintColor(QVColorConfig::config().mainColor());
    progressView_->setBackgroundColor(QVColorConfig::config().progressViewBackgroundColor());
    progressView_->setPointColor(Qt::white);
    progressView_->setSliderHandle([this](qint64 type, qint64 state, double v) {
        const double t = duration_ * v;
        setCurrentTime(t);
        if (sliderHandle_) sliderHandle_(type, state, t);
    });
    progressView_->setInOutHandle([this](qint64 type, qint64 state, double in, double out) {
        const double inSeconds = duration_ * in;
        const double outSeconds = duration_ * out;
        setInTime(inSeconds);
        setOutTime(outSeconds);
        if (inOutHandle_) inOutHandle_(type, state, inSeconds, outSeconds);
    });
    volumeButton_->setNormalImage(QStringLiteral("ic_player_audio_nor"));
    volumeButton_->setSelectedImage(QStringLiteral("ic_player_audio_sel"));
    volumeButton_->setFocusPolicy(Qt::NoFocus);
    volumeButton_->onClick = [this](QVBaseButton& b) { volumeClicked(&b); };
    resize(480, 32);
}

void QVPreviewProgressView::setCurrentTime(double seconds)
{
    currentTime_ = std::clamp(seconds, 0.0, std::max(0.0, duration_));
    updateSliderValue();
}

void QVPreviewProgressView::setDuration(double seconds)
{
    duration_ = seconds;
    if (seconds == 0) currentTime_ = 0;
    updateSliderValue();
}

void QVPreviewProgressView::setInTime(double seconds)
{
    inTime_ = seconds;
    progressView_->setInValue(duration_ == 0 ? 0.0f : static_cast<float>(seconds / duration_));
}

void QVPreviewProgressView::setOutTime(double seconds)
{
    outTime_ = seconds;
    progressView_->setOutValue(duration_ == 0 ? 1.0f : static_cast<float>(seconds / duration_));
}

void QVPreviewProgressView::setIsShowIn(bool show)
{
    isShowIn_ = show;
    progressView_->setIsShowIn(show);
}

void QVPreviewProgressView::setIsShowOut(bool show)
{
    isShowOut_ = show;
    progressView_->setIsShowOut(show);
}

void QVPreviewProgressView::setEditModelType(qint64 type)
{
    editModelType_ = type;
    progressView_->setIsShowInOut(type == 2);
    progressView_->updateValue();
}

void QVPreviewProgressView::updateVolume(double volume)
{
    volume_ = volume;
    if (volumePopWindow_ && volumePopWindow_->isVisible()) volumePopWindow_->hidden();
}

void QVPreviewProgressView::updateSliderValue()
{
    progressView_->setCurrentValue(duration_ == 0 ? 0.0f : static_cast<float>(currentTime_ / duration_));
}

void QVPreviewProgressView::volumeClicked(QWidget* sender)
{
    if (!sender) return;
    if (!volumePopWindow_) {
        volumePopWindow_ = QVBasePopWindow::popWindow(this);
        // The content: a vertical volume slider; its value is kept as the volume.
        auto* slider = new QVProgressView(QSizeF(kVolumePopWidth - 10, kVolumePopHeight - 16), volumePopWindow_->contentView());
        slider->move(5, 8);
        slider->setCurrentValue(static_cast<float>(std::clamp(volume_, 0.0, 1.0)));
        slider->valueHander = [this](int, float value) { volume_ = value; };
    }
    if (volumePopWindow_->isVisible()) {
        volumePopWindow_->hidden();
    } else {
        // The sender's frame on the y-up desktop, then the pop-up on its top edge, 5 points further left.
        const QRectF r = YUpGeometry::flipScreenRect(QRectF(QPointF(sender->mapToGlobal(QPoint(0, 0))), QSizeF(sender->size())),
                                                     QRectF(sender->screen()->virtualGeometry()));
        volumePopWindow_->showInWindow(sender->window(),
                                       QRectF(r.x() - 5, r.y() + sender->height(), kVolumePopWidth, kVolumePopHeight));
    }
    volumePopWindow_->setContentColor(kVolumePopColor);
}

void QVPreviewProgressView::resizeEvent(QResizeEvent*)
{
    const int h = height();
    currentTimeLabel_->setGeometry(0, 0, kLabelWidth, h);
    const int right = width() - kVolumeButtonSize - kGap;
    volumeButton_->setGeometry(right + kGap / 2, (h - kVolumeButtonSize) / 2, kVolumeButtonSize, kVolumeButtonSize);
    durationTimeLabel_->setGeometry(right - kLabelWidth, 0, kLabelWidth, h);
    progressView_->setGeometry(kLabelWidth + kGap, 0, std::max(0, right - 2 * kLabelWidth - 2 * kGap), h);
}
