/*
 * Decides on each update whether the input node must be given a new picture. Still pictures are
 * reloaded when the hash of the path changes, GIFs also when the reader's time moves. Both take
 * their image from a small cache, stillPicture() or fetchGifImageWithTime(), and hand it to the
 * node, while updateSource and resetSource differ only in forcing the load.
 */
#include "render/QVImageSourceReader.h"

#include <algorithm>
#include <cmath>

#include <QByteArray>
#include <QFileInfo>
#include <QHash>

#include "gpu/GPUTypes.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVGifFrames.h"
#include "model/QVImageSource.h"
#include "model/QVProjectSnapshot.h"
#include "render/detail/ReaderSupport.h"

QVImageSourceReader::QVImageSourceReader() = default;
QVImageSourceReader::~QVImageSourceReader() = default;

void QVImageSourceReader::setCurrentTime(double time)
{
    QVSourceReader::setCurrentTime(time);
    // Only the first load happens here; once a node exists, a new time takes effect at the next
    // update().
    if (!localInput()) update();
}

bool QVImageSourceReader::isVisiable() const
{
    const auto input = localInput();
    return input && input->didInit();
}

void QVImageSourceReader::updateSource()
{
    updateSourceWithTime(currentTime(), false);
}

void QVImageSourceReader::resetSource()
{
    updateSourceWithTime(currentTime(), true);
}

QImage QVImageSourceReader::stillPicture()
{
    const auto clip = source();
    if (!clip) return {};
    if (!clip->image.isNull()) return clip->image;
    const QString path = render_detail::expandedPath(clip->filePath);
    if (path != picturePath_) {
        picture_ = QVImageSource::imageWithPath(path);
        picturePath_ = path;
    }
    return picture_;
}

void QVImageSourceReader::updateSourceWithTime(double, bool isReset)
{
    const auto clip = source();
    if (!clip || clip->sourceType != QVSource::kSourceTypeImage) return;
    const QString path = render_detail::expandedPath(clip->filePath);
    const uint64_t hash = qHash(path);
    auto input = localInput();

    // A picture already held by the snapshot makes the file unnecessary, so its absence matters
    // only without one.
    if (clip->image.isNull() && !QFileInfo(path).isFile()) {
        // The file has gone: a transparent picture of the render size, or the picture already shown.
        if (input) return;
        // On a first load hashValue_ stays 0, so a file that appears later is seen as a change and
        // loaded.
        setLocalInput(render_detail::transparentInput(renderSize()));
        return;
    }

    if (!clip->isGif) {
        if (input && !isReset) {
            if (hash == hashValue_) return;
            input->loadTextureWithImage(stillPicture());
            hashValue_ = hash;
            return;
        }
        if (input) {
            // A forced reload keeps the existing node and replaces only its texture.
            input->loadTextureWithImage(stillPicture());
        } else {
            setLocalInput(QVMetalImageInput::inputWithImage(stillPicture()));
        }
        hashValue_ = hash;
        return;
    }

    // A GIF gets a new node on reset or a changed path; plain time steps below reuse the node.
    if (isReset || !input || hash != hashValue_) {
        tempTime_ = currentTime();
        setLocalInput(QVMetalImageInput::inputWithImage(fetchGifImageWithTime(currentTime())));
        hashValue_ = hash;
        return;
    }
    // Repeated updates at the same time need no new frame.
    if (tempTime_ == currentTime()) return;
    tempTime_ = currentTime();
    const QImage frame = fetchGifImageWithTime(currentTime());
    // A null frame leaves the texture as it is.
    if (!frame.isNull()) input->loadTextureWithImage(frame);
}

QImage QVImageSourceReader::fetchGifImageWithTime(double time)
{
    const auto clip = source();
    if (!clip) return {};
    const auto& frames = clip->gifFrames;
    const int64_t count = frames ? frames->count() : 0;
    const double delay = frames ? frames->lastDelay() : 0;
    // A GIF without frames or without a delay shows the clip's picture.
    if (count <= 0 || !(delay > 0) || !std::isfinite(time)) return stillPicture();
    // Negative times are treated as 0 and so use the start of the animation.
    const int64_t index = QVImageSource::gifFrameIndexAtTime(count, delay, std::max(0.0, time));
    if (index != gifIndex_ || gifFrame_.isNull()) {
        QImage frame = frames->frameAtIndex(index);
        // An unreadable frame keeps the last good one on show. gifIndex_ is not advanced, so the
        // next call for this index tries again.
        if (frame.isNull()) return gifFrame_.isNull() ? stillPicture() : gifFrame_;
        gifIndex_ = index;
        gifFrame_ = std::move(frame);
    }
    return gifFrame_;
}
