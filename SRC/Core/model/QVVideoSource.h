#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QSizeF>

#include "model/QVTimedSoundSource.h"

class QVFrameReaderProvider;

// A clip made from a video file (source type 1): speed model and sound side (QVTimedSoundSource), rewind and
// separated-audio flags, a subtitle-track text, and a thumbnail and single pictures made through the render
// pipeline's frame reader. Shared like every clip; changed on the main thread; the thumbnail is set from the
// thread that delivers the picture.
class QVVideoSource : public QVTimedSoundSource {
public:
    using ImageCompletion = std::function<void(std::optional<QImage>)>;

    qint32 sourceType() const override { return kSourceTypeVideo; }
    static QStringList supportedFileTypes();

    bool isRewind() const { return isRewind_.get(); }
    // Switching it on sets the speed to 1 (duration and speed points untouched).
    void setIsRewind(bool v);
    bool isSeparateAudio() const { return isSeparateAudio_.get(); }
    void setIsSeparateAudio(bool v) { isSeparateAudio_.set(v); }
    std::optional<QString> subtitleTrack() const { return subtitleTrack_.get(); }
    void setSubtitleTrack(std::optional<QString> v) { subtitleTrack_.set(std::move(v)); }
    std::optional<QImage> thumbnail() const { return thumbnail_.get(); }
    void setThumbnail(std::optional<QImage> v) { thumbnail_.set(std::move(v)); }
    float fps() const;

    // The media seconds the clip covers.
    float durationWithoutPlaybackSpeed() const;
    float framesDuration() const { return durationWithoutPlaybackSpeed(); }
    // Multiplies the times of the anchor, position, scale, rotation and opacity key frames.
    void modifyKeyFramesPositionWhenSpeedChange(float factor);

    // The picture at a play time fitted into `size`, read through a reader of `readers`; `complete` runs on
    // the delivering thread, with nothing when no reader is made, the clip has no picture size, or the reader
    // makes none.
    void fetchVideoImageWithTime(const QVFrameReaderProvider& readers, double playTime, const QSizeF& size,
                                 ImageCompletion complete);
    // The picture at 0 in 240 x 240 becomes the thumbnail; `complete` then runs on the main queue.
    void fetchVideoThumbnailComplete(const QVFrameReaderProvider& readers, ImageCompletion complete);

    QVariantMap dictionaryOfParameter() override;

protected:
    void readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData) override;
    std::shared_ptr<QVSource> makeInstance() const override { return create<QVVideoSource>(); }
    void copyFieldsTo(QVSource& copy) const override;

private:
    QVGuarded<bool> isRewind_;
    QVGuarded<bool> isSeparateAudio_;
    QVGuarded<std::optional<QString>> subtitleTrack_;
    QVGuarded<std::optional<QImage>> thumbnail_;
};
