#pragma once

#include <QList>
#include <functional>
#include <memory>

#include "app/editor/timeline/QVTrackTableViewTrackCell.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVSource.h"

class QVBaseButton;

// One row of the track header column: the track's type icon and its mute, lock, show/hide (video tracks) and
// key-frame buttons, left to right. A press only reports the wish (trackItemHandle); the track's flags change on
// the owner's side and come back through setLock, setVisible and setIsMute. Made by the header column, owned by
// its Qt parent; main thread.
class QVTrackIndexViewCell : public QVTrackTableViewTrackCell {
public:
    // Button types: the bit in handleOptions; each button's tag is its type + 10.
    enum ButtonType : qint64 {
        kButtonVideo = 1,
        kButtonAudio = 2,
        kButtonLock = 4,
        kButtonVisible = 8,
        kButtonMute = 16,
        kButtonKeyframe = 32,
    };
    static constexpr qint64 kAudioOptions = 62;
    static constexpr qint64 kVideoOptions = 61;

    explicit QVTrackIndexViewCell(std::shared_ptr<QVTrackItem> trackItem = nullptr, QWidget* parent = nullptr);
    ~QVTrackIndexViewCell() override;

    // Takes the track's flags, clips and key frames, then the buttons of its type.
    void setTrackItem(std::shared_ptr<QVTrackItem> trackItem);
    qint64 handleOptions() const { return handleOptions_; }
    void setHandleOptions(qint64 options);
    bool isMute() const { return isMute_; }
    void setIsMute(bool mute);
    void setLock(bool lock) override;
    void setCellVisible(bool visible) override;
    void setFrame(const QRectF& yUpFrame) override;
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double t) { currentTime_ = t; }

    const QVSourceList& sourcesArray() const { return sourcesArray_; }
    const QVKeyFramesPointList& keyframePointsArray() const { return keyframePointsArray_; }
    const QList<QVBaseButton*>& buttonsArray() const { return buttonsArray_; }
    // The shown button of a tag (type + 10), or none.
    QVBaseButton* buttonWithTag(qint64 tag) const;

    // (cell, track, the button's new selected state, button type)
    std::function<void(QVTrackIndexViewCell&, const std::shared_ptr<QVTrackItem>&, bool, qint64)> trackItemHandle;
    // (cell, track, the key frame's clip, the key frame)
    std::function<void(QVTrackIndexViewCell&, const std::shared_ptr<QVTrackItem>&, const std::shared_ptr<QVSource>&,
                       const std::shared_ptr<QVKeyFramesPoint>&)>
        keyframeChange;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buttonClick(QVBaseButton& button);
    void reloadButtonsFrame();
    void copyFlagsFromTrack();

    qint64 handleOptions_ = 0;
    bool isMute_ = false;
    double currentTime_ = 0;
    QVSourceList sourcesArray_;
    QVKeyFramesPointList keyframePointsArray_;
    QList<QVBaseButton*> buttonsArray_;
};
