#include "render/QVSourceFrameReader.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "decode/QVThumbnailDecoder.h"
#include "foundation/Dispatch.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVVideoSource.h"
#include "render/QVVideoSourceReader.h"
#include "render/detail/ReaderSupport.h"

namespace {

// The completion of one picture: whichever of the picture and the time-out comes first calls it. It also
// keeps the video reader that makes the picture alive until then.
class PictureOnce {
public:
    explicit PictureOnce(QVFrameReader::PictureCompletion complete) : complete_(std::move(complete)) {}
    void keep(std::shared_ptr<QVVideoSourceReader> reader)
    {
        std::scoped_lock lock(mutex_);
        if (complete_) reader_ = std::move(reader);
    }
    void finish(std::optional<QImage> picture)
    {
        QVFrameReader::PictureCompletion complete;
        std::shared_ptr<QVVideoSourceReader> reader;
        {
            std::scoped_lock lock(mutex_);
            complete = std::move(complete_);
            complete_ = nullptr;
            reader = std::move(reader_);
        }
        if (complete) complete(std::move(picture));
    }

private:
    std::mutex mutex_;
    // Guarded by mutex_.
    QVFrameReader::PictureCompletion complete_;
    std::shared_ptr<QVVideoSourceReader> reader_;
};

// The media time of a play time for a clip of constant speed, forward; none for a speed curve or a reversed
// clip, whose pictures the video reader maps.
std::optional<double> plainMediaTime(const QVClipSnapshot& clip, double playTime)
{
    if (clip.isReverse) return std::nullopt;
    double speed = clip.speed > 0 ? clip.speed : 1.0;
    // Speed points, when there are any, stand for the constant speed; points all of speed 1 are none.
    if (!clip.speedPoints.isEmpty()) {
        for (const QPointF& point : clip.speedPoints)
            if (std::fabs(point.y() - 1.0) > 0.01) return std::nullopt;
        speed = 1.0;
    }
    return clip.trimLocation + std::max(0.0, playTime) * speed;
}

} // namespace

std::shared_ptr<QVSourceFrameReader> QVSourceFrameReader::make(const std::shared_ptr<QVSource>& source,
                                                               const QSize& renderSize)
{
    if (!std::dynamic_pointer_cast<QVVideoSource>(source) || renderSize.isEmpty()) return nullptr;
    auto made = std::make_shared<QVSourceFrameReader>();
    made->clip_ = QVClipSnapshot::take(*source);
    made->renderSize_ = renderSize;
    return made;
}

std::shared_ptr<const QVFrameReaderProvider> QVSourceFrameReader::provider()
{
    static const auto readers = std::make_shared<const QVFrameReaderProvider>(
        [](const std::shared_ptr<QVSource>& source, const QSize& renderSize) {
            return std::shared_ptr<QVFrameReader>(make(source, renderSize));
        });
    return readers;
}

void QVSourceFrameReader::generatePicture(double playTime, int timeoutMs, PictureCompletion complete)
{
    auto once = std::make_shared<PictureOnce>(std::move(complete));
    if (const auto mediaTime = plainMediaTime(*clip_, playTime)) {
        // One key picture decoded alone and scaled once to the render size, on a worker; the time-out ends the
        // read of a file that stalls.
        auto stop = std::make_shared<std::atomic<bool>>(false);
        DispatchQueue::global()->async([once, stop, path = render_detail::expandedPath(clip_->filePath),
                                        size = renderSize_, at = *mediaTime] {
            auto picture = QVThumbnailDecoder::pictureAt(path, at, size, stop.get());
            once->finish(picture ? std::optional<QImage>(std::move(picture).value().image) : std::nullopt);
        });
        DispatchQueue::global()->after(std::max(0, timeoutMs) / 1000.0, [once, stop] {
            stop->store(true);
            once->finish(std::nullopt);
        });
        return;
    }
    // The video reader opens its file when it is made: on a worker, which a file that is slow to open keeps
    // busy instead of the caller. The completion is handed to a worker, never run inside the video reader's
    // own callback: the caller may drop this reader from it.
    DispatchQueue::global()->async([once, clip = clip_, size = renderSize_, playTime] {
        std::shared_ptr<QVVideoSourceReader> reader;
        if (clip && clip->sourceType == QVSource::kSourceTypeVideo) {
            reader = std::make_shared<QVVideoSourceReader>();
            reader->setReaderStatus(QVSourceReader::kReaderStatusDisplay);
            reader->setRenderSize(QSizeF(size));
            reader->setDecodeThreadLimit(kDecodeThreads);
            reader->setSource(clip);
        }
        if (!reader) {
            once->finish(std::nullopt);
            return;
        }
        once->keep(reader);
        reader->generateCGImagesAsynchronouslyForTimes(
            {playTime},
            [once](double, const QImage& image, double, bool finished, const std::optional<QVError>& error) {
                if (image.isNull() && !finished && !error) return;
                std::optional<QImage> picture;
                if (!image.isNull()) picture = image;
                DispatchQueue::global()->async([once, picture] { once->finish(picture); });
            });
    });
    DispatchQueue::global()->after(std::max(0, timeoutMs) / 1000.0, [once] { once->finish(std::nullopt); });
}
