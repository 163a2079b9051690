/*
 * Picks the reader for a clip's type and holds what the readers share: the clip snapshot, the
 * current time and the two graph nodes. A request sets the time, which is clamped against the
 * snapshot, then calls updateWithComplention(), which runs the subclass's update() and hands the
 * nodes to the block. Snapshot and nodes sit behind separate locks, and getters return shared
 * copies, so a caller's object survives a swap on another thread.
 */
#include "render/QVSourceReader.h"

#include <algorithm>

#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSource.h"
#include "render/QVImageSourceReader.h"
#include "render/QVTextSourceReader.h"
#include "render/QVVideoSourceReader.h"
#include "render/detail/RenderLog.h"

Q_LOGGING_CATEGORY(lcRender, "quellix.render", QtInfoMsg)

std::shared_ptr<QVSourceReader> QVSourceReader::sourceReaderForSource(std::shared_ptr<const QVClipSnapshot> clip,
                                                                      QSizeF renderSize, int renderStatus)
{
    // A null clip counts as plain, which has no reader, so it ends in the default case with null.
    const qint32 type = clip ? clip->sourceType : QVSource::kSourceTypePlain;
    std::shared_ptr<QVSourceReader> reader;
    switch (type) {
    case QVSource::kSourceTypeVideo: reader = std::make_shared<QVVideoSourceReader>(); break;
    case QVSource::kSourceTypeImage: reader = std::make_shared<QVImageSourceReader>(); break;
    case QVSource::kSourceTypeText: reader = std::make_shared<QVTextSourceReader>(); break;
    default: return nullptr;
    }
    reader->setReaderStatus(renderStatus);
    reader->setRenderSize(renderSize);
    reader->setSource(std::move(clip));
    return reader;
}

std::shared_ptr<QVSourceReader> QVSourceReader::sourceReaderForSource(const std::shared_ptr<QVSource>& source,
                                                                      QSizeF renderSize, int renderStatus)
{
    return sourceReaderForSource(source ? QVClipSnapshot::take(*source) : nullptr, renderSize, renderStatus);
}

QVSourceReader::QVSourceReader() = default;
QVSourceReader::~QVSourceReader() = default;

std::shared_ptr<const QVClipSnapshot> QVSourceReader::source() const
{
    std::scoped_lock lock(clipLock_);
    return clip_;
}

void QVSourceReader::storeSource(std::shared_ptr<const QVClipSnapshot> clip)
{
    std::scoped_lock lock(clipLock_);
    clip_ = std::move(clip);
}

void QVSourceReader::setSource(std::shared_ptr<const QVClipSnapshot> clip)
{
    storeSource(std::move(clip));
    currentTime_ = 0;
}

void QVSourceReader::setSourceSnapshot(std::shared_ptr<const QVClipSnapshot> clip)
{
    // A null snapshot is ignored and the old clip stays. The current time is neither reset nor
    // clamped again, so after an edit that shortens the clip it may lie past the end until the
    // next setCurrentTime().
    if (clip) storeSource(std::move(clip));
}

double QVSourceReader::clampedTime(const QVClipSnapshot* clip, double time)
{
    double t = std::max(0.0, time);
    if (!clip) return 0;
    // The limit is rounded to float precision, so it can differ slightly from the stored duration.
    double limit = double(float(clip->mediaDuration));
    if (limit == 0) limit = clip->duration;
    const qint32 type = clip->sourceType;
    // Play time runs faster than media time at higher speed: 10 s of media at speed 2 gives a
    // limit of 5, so a time of 7 becomes 5. Other types keep the limit undivided.
    if (type == QVSource::kSourceTypeVideo || type == QVSource::kSourceTypeAudio) {
        const double speed = clip->speed == 0 ? 1.0 : clip->speed;
        limit /= speed;
    }
    return t < limit ? t : limit;
}

void QVSourceReader::setCurrentTime(double time)
{
    // The temporary from source() lives to the end of this statement, which keeps the raw pointer
    // valid during the call.
    currentTime_ = clampedTime(source().get(), time);
}

double QVSourceReader::startTime() const
{
    // One copy serves both the null test and the read, so a clip swapped in between cannot upset
    // them.
    const auto clip = source();
    return clip ? clip->startTime : 0;
}

double QVSourceReader::duration() const
{
    const auto clip = source();
    return clip ? clip->duration : 0;
}

std::shared_ptr<QVMetalImageInput> QVSourceReader::localInput() const
{
    std::scoped_lock lock(nodesLock_);
    return localInput_;
}

std::shared_ptr<QVMetalImageOutput> QVSourceReader::localOutput() const
{
    std::scoped_lock lock(nodesLock_);
    return localOutput_;
}

void QVSourceReader::setLocalInput(std::shared_ptr<QVMetalImageInput> input)
{
    std::scoped_lock lock(nodesLock_);
    localInput_ = std::move(input);
}

void QVSourceReader::setLocalOutput(std::shared_ptr<QVMetalImageOutput> output)
{
    std::scoped_lock lock(nodesLock_);
    localOutput_ = std::move(output);
}

void QVSourceReader::answer(const Complention& complention) const
{
    if (!complention) return;
    std::shared_ptr<QVMetalImageInput> input;
    std::shared_ptr<QVMetalImageOutput> output;
    {
        std::scoped_lock lock(nodesLock_);
        input = localInput_;
        output = localOutput_;
    }
    // Called after the lock is released: a block that asks for localInput() would otherwise lock
    // the same mutex again and hang.
    complention(std::move(input), std::move(output));
}

void QVSourceReader::updateWithComplention(const Complention& complention)
{
    // The update must come first, since answer() hands out the nodes as they stand at that moment.
    update();
    answer(complention);
}
