/*
 * Estimates a GIF's size by decoding sample runs of neighbouring frames and writing them to
 * temporary files. Each run is written twice, first its opening frame alone and then whole, and
 * the difference gives the cost of a later frame. The averages over the runs that could be
 * measured are then scaled to the full frame count.
 */
#include "export/GifSizeEstimate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryFile>

#include "av/GifDestination.h"
#include "av/VideoDecoder.h"
#include "foundation/Paths.h"

namespace {

// Bytes of a GIF holding `frames` (each shown for `delay`), written with the save's writer; none on failure.
std::optional<double> writtenBytes(const std::vector<QImage>& frames, double delay)
{
    QTemporaryFile file(QDir(Paths::temporaryFolder()).filePath(QStringLiteral("gif-estimate-XXXXXX.gif")));
    if (!file.open())
        return std::nullopt;
    // Closed but not removed: the writer works by path, and the file is deleted when `file` goes
    // out of scope.
    const QString path = file.fileName();
    file.close();
    auto made = GifDestination::create(path, frames.size(), 0);
    if (!made)
        return std::nullopt;
    const auto writer = std::move(made.value());
    for (const QImage& frame : frames)
        if (!writer->addImage(frame, delay))
            return std::nullopt;
    if (!writer->finalize())
        return std::nullopt;
    return double(QFileInfo(path).size());
}

} // namespace

std::optional<double> GifSizeEstimate::estimateBytes(const QString& path, QSizeF size, double duration, int fps)
{
    // Written as !(duration > 0) so that NaN is refused too.
    if (fps <= 0 || !(duration > 0) || size.width() < 1 || size.height() < 1)
        return std::nullopt;
    const auto grabber = VideoDecoder::decoderWithVideoPath(path);
    if (!grabber)
        return std::nullopt;
    // The save's frames: i / fps for i below duration x fps + 1, the last ones held at the duration.
    const int count = int(duration * fps + 1);
    const double delay = 1.0 / fps;
    // A decoder that reports no positive duration leaves the caller's as the limit.
    const double last = std::min(duration, double(grabber->duration()) > 0 ? double(grabber->duration()) : duration);
    const int runFrames = std::min(kRunFrames, count);
    const int runs = count <= kRunFrames ? 1 : kRuns;
    double wholeSum = 0;
    double laterSum = 0;
    int measured = 0;
    // With 100 frames the runs start at 11, 36, 61 and 86; with 4 the clamp gives 0, 0, 1 and 1,
    // so short videos have overlapping runs.
    for (int r = 0; r < runs; ++r) {
        // Runs centred in equal parts of the video.
        const int first = count <= kRunFrames ? 0 : std::clamp(int((r + 0.5) * count / runs) - runFrames / 2, 0, count - runFrames);
        std::vector<QImage> frames;
        for (int i = 0; i < runFrames; ++i) {
            const QImage image = grabber->copyImageAtTime(std::min((first + i) * delay, last), size);
            // A missing picture ends the run, but the frames before it are still measured.
            if (image.isNull())
                break;
            frames.push_back(image);
        }
        if (frames.empty())
            continue;
        const auto whole = writtenBytes({frames.front()}, delay);
        const auto all = frames.size() > 1 ? writtenBytes(frames, delay) : whole;
        if (!whole || !all)
            continue;
        wholeSum += *whole;
        if (frames.size() > 1)
            laterSum += std::max(0.0, (*all - *whole) / double(frames.size() - 1));
        ++measured;
    }
    if (measured == 0)
        return std::nullopt;
    // For example, 1 s at 11 fps makes 12 frames: means of 50000 and 8000 bytes give 50000 + 11 *
    // 8000 = 138000.
    return wholeSum / measured + laterSum / measured * double(count - 1);
}
