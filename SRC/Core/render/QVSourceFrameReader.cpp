#include "render/QVSourceFrameReader.h"

#include <algorithm>
#include <mutex>

#include "foundation/Dispatch.h"
#include "model/QVVideoSource.h"
#include "render/QVVideoSourceReader.h"

namespace {

// The completion of one picture: whichever of the picture and the time-out comes first calls it.
class PictureOnce {
public:
    explicit PictureOnce(QVFrameReader::PictureCompletion complete) : complete_(std::move(complete)) {}
    void finish(std::optional<QImage> picture)
    {
        QVFrameReader::PictureCompletion complete;
        {
            std::scoped_lock lock(mutex_);
            complete = std::move(complete_);
            complete_ = nullptr;
        }
        if (complete) complete(std::move(picture));
    }

private:
    std::mutex mutex_;
    QVFrameReader::PictureCompletion complete_;
};

} // namespace

std::shared_ptr<QVSourceFrameReader> QVSourceFrameReader::make(const std::shared_ptr<QVSource>& source,
                                                               const QSize& renderSize)
{
    if (!std::dynamic_pointer_cast<QVVideoSource>(source) || renderSize.isEmpty()) return nullptr;
    auto reader = std::dynamic_pointer_cast<QVVideoSourceReader>(
        QVSourceReader::sourceReaderForSource(source, QSizeF(renderSize)));
    if (!reader) return nullptr;
    auto made = std::make_shared<QVSourceFrameReader>();
    made->reader_ = std::move(reader);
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
    // The caller keeps this reader until the completion has run. The completion is handed to a worker, never
    // run inside the video reader's own callback: the caller may drop the reader from it.
    reader_->generateCGImagesAsynchronouslyForTimes(
        {playTime}, [once](double, const QImage& image, double, bool finished, const std::optional<QVError>& error) {
            if (image.isNull() && !finished && !error) return;
            std::optional<QImage> picture;
            if (!image.isNull()) picture = image;
            DispatchQueue::global()->async([once, picture] { once->finish(picture); });
        });
    DispatchQueue::global()->after(std::max(0, timeoutMs) / 1000.0, [once] { once->finish(std::nullopt); });
}
