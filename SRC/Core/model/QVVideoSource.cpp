/*
 * Adds the video-specific part of a clip on top of QVTimedSoundSource: the span of media it
 * covers, rewind, single pictures and its own dictionary entries. Pictures come from a frame
 * reader made for each request, and the thumbnail is one such request with a fixed box. Saving,
 * reading and copying call the base class as well, and where rewind is set relative to that call
 * matters because its setter also changes the speed.
 */
#include "model/QVVideoSource.h"

#include "model/QVDictionaryValues.h"

#include <algorithm>

#include "foundation/Dispatch.h"
#include "model/QVFrameReader.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVSourceInfo.h"

QStringList QVVideoSource::supportedFileTypes()
{
    return {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("3GP"), QStringLiteral("MOV"),
            QStringLiteral("MP4")};
}

void QVVideoSource::setIsRewind(bool v)
{
    isRewind_.set(v);
    if (v) setSpeedDirectly(1.0);
}

float QVVideoSource::fps() const { return info()->fps(); }

float QVVideoSource::durationWithoutPlaybackSpeed() const
{
    // With speed points the end of the clip is mapped to media time and the trim offset taken off.
    // Otherwise the speed is constant: 4 seconds played at speed 2 cover 8 seconds of media.
    if (!keyFramesParameter()->speedArray().isEmpty())
        return static_cast<float>(videoTimeForPlayTime(duration()) - trimLocation());
    return static_cast<float>(duration() * speed());
}

void QVVideoSource::modifyKeyFramesPositionWhenSpeedChange(float factor)
{
    auto kf = keyFramesParameter();
    // The speed points are not in this list and keep their times. A factor of 0.5 moves a key
    // frame from 4 seconds to 2.
    for (const auto& list : {kf->anchorPointArray(), kf->positionArray(), kf->scaleArray(), kf->rotateArray(),
                             kf->opacityArray()})
        for (const auto& point : list) point->setTime(point->time() * factor);
}

void QVVideoSource::fetchVideoImageWithTime(const QVFrameReaderProvider& readers, double playTime, const QSizeF& size,
                                            ImageCompletion complete)
{
    const QSizeF original = originalSize();
    if (original.width() <= 0 || original.height() <= 0 || size.width() <= 0 || size.height() <= 0) {
        if (complete) complete(std::nullopt);
        return;
    }
    // The smaller ratio keeps the whole picture inside the box: 1920 x 1080 in 240 x 240 scales by
    // 0.125 to 240 x 135. The lower bound of 1 stops a very thin picture from rounding to an empty
    // size.
    const double scale = std::min(size.width() / original.width(), size.height() / original.height());
    const QSize renderSize(std::max(1, qRound(original.width() * scale)), std::max(1, qRound(original.height() * scale)));
    const auto reader = readers.makeReader(shared_from_this(), renderSize);
    if (!reader) {
        if (complete) complete(std::nullopt);
        return;
    }
    // The reader is kept alive until it has delivered.
    reader->generatePicture(playTime, QVFrameReader::kPictureTimeoutMs,
                            [reader, complete = std::move(complete)](std::optional<QImage> picture) {
                                if (complete) complete(std::move(picture));
                            });
}

void QVVideoSource::fetchVideoThumbnailComplete(const QVFrameReaderProvider& readers, ImageCompletion complete)
{
    // The callback holds the clip weakly; if the clip is gone when the picture arrives, the
    // thumbnail step is skipped and the completion still runs. A failed read leaves the earlier
    // thumbnail in place.
    std::weak_ptr<QVSource> weak = shared_from_this();
    fetchVideoImageWithTime(readers, 0, QSizeF(240, 240), [weak, complete = std::move(complete)](std::optional<QImage> picture) {
        if (picture)
            if (auto self = std::static_pointer_cast<QVVideoSource>(weak.lock())) self->setThumbnail(picture);
        DispatchQueue::main()->async([complete, picture] {
            if (complete) complete(picture);
        });
    });
}

QVariantMap QVVideoSource::dictionaryOfParameter()
{
    QVariantMap d = QVTimedSoundSource::dictionaryOfParameter();
    d.insert(QStringLiteral("isRewind"), isRewind());
    if (const auto track = subtitleTrack()) d.insert(QStringLiteral("subtitleTrack"), *track);
    d.insert(QStringLiteral("isSeparateAudio"), isSeparateAudio());
    return d;
}

void QVVideoSource::readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData)
{
    QVTimedSoundSource::readParameterDictionary(d, projectPath, fetchData);
    // Set after the base part, so a rewound clip ends at speed 1 whatever speed the base read.
    setIsRewind(qvdict::boolValue(d, QStringLiteral("isRewind")));
    const auto track = d.value(QStringLiteral("subtitleTrack"));
    setSubtitleTrack(track.isValid() ? std::optional<QString>(track.toString()) : std::nullopt);
    setIsSeparateAudio(qvdict::boolValue(d, QStringLiteral("isSeparateAudio")));
}

void QVVideoSource::copyFieldsTo(QVSource& copy) const
{
    auto& c = static_cast<QVVideoSource&>(copy);
    // Set before the base part, because switching rewind on writes speed 1 and would overwrite a
    // speed copied by the base.
    c.setIsRewind(isRewind());
    QVTimedSoundSource::copyFieldsTo(copy);
    c.setThumbnail(thumbnail());
    c.setSubtitleTrack(subtitleTrack());
    c.setIsSeparateAudio(isSeparateAudio());
}
