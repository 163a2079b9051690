/*
 * Builds a row of buttons for one track and turns presses into callbacks. Setting a track gathers
 * its clips and key frames, then rebuilds the buttons from a bit mask, and at last copies the
 * track's lock, visible and mute flags onto them. Buttons are found again by a tag of type + 10,
 * so a flag whose button is not shown is stored without any button to update. A press flips the
 * button and calls trackItemHandle or keyframeChange; the track itself is left alone here. Button
 * frames are worked out anew whenever the cell's frame or size changes.
 */
#include "app/editor/timeline/QVTrackIndexViewCell.h"

#include <QResizeEvent>

#include "app/editor/timeline/QVBaseButton.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/services/LocalizedText.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVTrackItem.h"

namespace {

struct ButtonLook {
    qint64 type;
    const char* normal;
    const char* selected; // none: empty
    const char* pressed;  // none: empty
    const char* toolTip;  // none: empty
};

// In the order the buttons stand, left to right.
constexpr ButtonLook kLooks[] = {
    {QVTrackIndexViewCell::kButtonVideo, "ic_axis_video", "", "", "Video Track"},
    {QVTrackIndexViewCell::kButtonAudio, "ic_axis_audio", "", "", "Audio Track"},
    {QVTrackIndexViewCell::kButtonMute, "ic_axis_sound_on", "ic_axis_sound_off", "", "Mute"},
    {QVTrackIndexViewCell::kButtonLock, "ic_axis_lock_on", "ic_axis_lock_off", "", "Lock Track"},
    {QVTrackIndexViewCell::kButtonVisible, "ic_axis_show_on", "ic_axis_show_off", "", "Hide Track"},
    {QVTrackIndexViewCell::kButtonKeyframe, "ic_axis_mark_tag_sel", "", "ic_axis_mark_tag_nor", ""},
};

// Button k stands at 15 + 35 * k from the content's left edge, so the third one (k = 2) starts at
// 85 and ends at 105.
constexpr double kButtonLeft = 15;
constexpr double kButtonPitch = 35;
constexpr double kButtonSize = 20;

QString text(const char* english)
{
    return english[0] ? app_detail::localizedString(english) : QString();
}

} // namespace

QVTrackIndexViewCell::QVTrackIndexViewCell(std::shared_ptr<QVTrackItem> trackItem, QWidget* parent)
    : QVTrackTableViewTrackCell(nullptr, parent)
{
    // The base class gets no track at first; setTrackItem below then fills the lists and makes the
    // buttons.
    setOptions(QVDragOptionMove | QVDragOptionPressed);
    if (trackItem) setTrackItem(std::move(trackItem));
}

QVTrackIndexViewCell::~QVTrackIndexViewCell() = default;

void QVTrackIndexViewCell::setTrackItem(std::shared_ptr<QVTrackItem> trackItem)
{
    QVTrackTableViewTrackCell::setTrackItem(trackItem);
    // Emptied before the null check, so a cell without a track keeps no clips or key frames of the
    // previous one.
    sourcesArray_.clear();
    keyframePointsArray_.clear();
    if (!trackItem) return;
    isMute_ = trackItem->isMute();
    sourcesArray_ = trackItem->sources();
    for (const auto& source : sourcesArray_) {
        if (!source) continue;
        for (const auto& point : source->keyFramesParameter()->keyframePoints()) {
            if (!point) continue;
            // buttonClick reads the clip back from the point to turn the point's time into a
            // timeline time.
            point->setSource(source);
            keyframePointsArray_.append(point);
        }
    }
    // 62 is 2 + 4 + 8 + 16 + 32 and 61 is 1 + 4 + 8 + 16 + 32, so the two masks differ in the type
    // icon alone. The key frames must be gathered by now, as setHandleOptions leaves out their
    // button when there are none.
    if (trackItem->trackType() == QVTrackItem::kTrackTypeAudio) setHandleOptions(kAudioOptions);
    else if (trackItem->trackType() == QVTrackItem::kTrackTypeVideo) setHandleOptions(kVideoOptions);
    else setHandleOptions(handleOptions_);
}

void QVTrackIndexViewCell::setHandleOptions(qint64 options)
{
    handleOptions_ = options;
    // Deleted later because a rebuild may start inside the click of one of these buttons; hiding
    // them takes the old row off the screen at once.
    for (QVBaseButton* button : buttonsArray_) button->deleteLater();
    for (QVBaseButton* button : buttonsArray_) button->hide();
    buttonsArray_.clear();
    const bool video = trackItem() && trackItem()->trackType() == QVTrackItem::kTrackTypeVideo;
    for (const ButtonLook& look : kLooks) {
        if (!(options & look.type)) continue;
        // The audio mask holds this bit too; the track type is what keeps the button off audio
        // rows.
        if (look.type == kButtonVisible && !video) continue;
        if (look.type == kButtonKeyframe && keyframePointsArray_.isEmpty()) continue;
        // On the cell itself: the content view lets mouse events through to the cell, and so would its children.
        auto* button = new QVBaseButton(this);
        button->setNormalImage(QString::fromLatin1(look.normal));
        button->setSelectedImage(QString::fromLatin1(look.selected));
        button->setHeightImage(QString::fromLatin1(look.pressed));
        button->setIsSelected(false);
        button->setProperty("tag", look.type + 10);
        button->setToolTip(text(look.toolTip));
        button->setFocusPolicy(Qt::NoFocus);
        button->onClick = [this](QVBaseButton& b) { buttonClick(b); };
        button->show();
        buttonsArray_.append(button);
    }
    reloadButtonsFrame();
    // Comes last: new buttons start unselected with the first tooltip, and the setters find them
    // by tag in the finished list.
    copyFlagsFromTrack();
}

QVBaseButton* QVTrackIndexViewCell::buttonWithTag(qint64 tag) const
{
    for (QVBaseButton* button : buttonsArray_)
        if (button->property("tag").toLongLong() == tag) return button;
    return nullptr;
}

void QVTrackIndexViewCell::copyFlagsFromTrack()
{
    if (!trackItem()) return;
    setLock(trackItem()->isLock());
    setCellVisible(trackItem()->isVisible());
    setIsMute(trackItem()->isMute());
}

void QVTrackIndexViewCell::setLock(bool lock)
{
    QVTrackTableViewTrackCell::setLock(lock);
    if (QVBaseButton* button = buttonWithTag(kButtonLock + 10)) {
        button->setIsSelected(lock);
        button->setToolTip(app_detail::localizedString(lock ? "Unlock Track" : "Lock Track"));
    }
}

void QVTrackIndexViewCell::setCellVisible(bool visible)
{
    QVTrackTableViewTrackCell::setCellVisible(visible);
    if (QVBaseButton* button = buttonWithTag(kButtonVisible + 10)) {
        // Inverted, since the selected image is the "off" one: a hidden track shows its button
        // selected.
        button->setIsSelected(!visible);
        button->setToolTip(app_detail::localizedString(visible ? "Hide Track" : "Show Track"));
    }
}

void QVTrackIndexViewCell::setIsMute(bool mute)
{
    isMute_ = mute;
    if (QVBaseButton* button = buttonWithTag(kButtonMute + 10)) {
        button->setIsSelected(mute);
        button->setToolTip(app_detail::localizedString(mute ? "Unmute" : "Mute"));
    }
}

void QVTrackIndexViewCell::buttonClick(QVBaseButton& button)
{
    const bool selected = !button.isSelected();
    button.setIsSelected(selected);
    const qint64 tag = button.property("tag").toLongLong();
    if (tag == kButtonMute + 10)
        button.setToolTip(app_detail::localizedString(selected ? "Unmute" : "Mute"));
    if (tag == kButtonKeyframe + 10) {
        if (keyframePointsArray_.isEmpty()) return;
        // Picks the first listed point later than currentTime_, or the first of the list when none
        // is. With a clip starting at 10, points at 1 and 4 and the time at 12, 11 is passed over
        // and 14 chosen; at 14 the choice goes back to the first point.
        std::shared_ptr<QVKeyFramesPoint> chosen = keyframePointsArray_.first();
        for (const auto& point : keyframePointsArray_) {
            const auto source = point->source();
            if (source && point->time() + source->startTime() > currentTime_) {
                chosen = point;
                break;
            }
        }
        if (keyframeChange) keyframeChange(*this, trackItem(), chosen->source(), chosen);
        return;
    }
    // Taking 10 off the tag gives the ButtonType bit back, so lock (tag 14) is reported as 4.
    if (trackItemHandle) trackItemHandle(*this, trackItem(), selected, tag - 10);
}

void QVTrackIndexViewCell::reloadButtonsFrame()
{
    const QRectF content = contentViewFrame();
    for (qsizetype k = 0; k < buttonsArray_.size(); ++k) {
        // Centred vertically in the content: with a height of 60 the button's y is 60 / 2 - 10 =
        // 20.
        const QRectF frame(content.x() + kButtonLeft + kButtonPitch * static_cast<double>(k),
                           content.y() + content.height() / 2 - kButtonSize / 2, kButtonSize, kButtonSize);
        YUpGeometry::setFrame(*buttonsArray_[k], frame);
    }
}

void QVTrackIndexViewCell::setFrame(const QRectF& yUpFrame)
{
    QVTrackTableViewTrackCell::setFrame(yUpFrame);
    reloadButtonsFrame();
}

void QVTrackIndexViewCell::resizeEvent(QResizeEvent* event)
{
    QVTrackTableViewTrackCell::resizeEvent(event);
    reloadButtonsFrame();
}
