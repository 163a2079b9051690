#include "render/QVImageSourceReader.h"

#include <algorithm>
#include <cmath>

#include <QByteArray>
#include <QFileInfo>
#include <QHash>

#include "gpu/GPUTypes.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVImageSource.h"
#include "render/detail/ReaderSupport.h"

QVImageSourceReader::QVImageSourceReader() = default;
QVImageSourceReader::~QVImageSourceReader() = default;

void QVImageSourceReader::setCurrentTime(double time)
{
    QVSourceReader::setCurrentTime(time);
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

void QVImageSourceReader::updateSourceWithTime(double, bool isReset)
{
    auto image = std::dynamic_pointer_cast<QVImageSource>(source());
    if (!image) return;
    const QString path = render_detail::expandedPath(image->filePath());
    const uint64_t hash = qHash(path);
    auto input = localInput();

    if (image->image().isNull() && !QFileInfo(path).isFile()) {
        // The file has gone: a transparent picture of the render size, or the picture already shown.
        if (input) return;
        setLocalInput(render_detail::transparentInput(renderSize()));
        return;
    }

    if (!image->isGif()) {
        if (input && !isReset) {
            if (hash == hashValue_) return;
            input->loadTextureWithImage(image->image());
            hashValue_ = hash;
            return;
        }
        if (input) {
            input->loadTextureWithImage(image->image());
        } else {
            setLocalInput(QVMetalImageInput::inputWithImage(image->image()));
        }
        hashValue_ = hash;
        return;
    }

    if (isReset || !input) {
        tempTime_ = currentTime();
        setLocalInput(QVMetalImageInput::inputWithImage(fetchGifImageWithTime(currentTime())));
        hashValue_ = hash;
        return;
    }
    if (tempTime_ == currentTime()) return;
    tempTime_ = currentTime();
    const QImage frame = fetchGifImageWithTime(currentTime());
    if (!frame.isNull()) input->loadTextureWithImage(frame);
    hashValue_ = hash;
}

QImage QVImageSourceReader::fetchGifImageWithTime(double time)
{
    auto image = std::dynamic_pointer_cast<QVImageSource>(source());
    if (!image) return {};
    const int64_t count = image->gifcount();
    const double delay = image->gifImageDeleyTime();
    // A GIF without frames or without a delay keeps the picture it has.
    if (count <= 0 || !(delay > 0) || !std::isfinite(time)) return image->image();
    const int64_t index = image->gifFrameIndexAtTime(std::max(0.0, time));
    if (index != gifIndex_ || image->image().isNull()) {
        const QImage frame = image->gifImageAtIndex(index);
        if (!frame.isNull()) {
            gifIndex_ = index;
            image->setImage(frame);
        }
    }
    return image->image();
}
