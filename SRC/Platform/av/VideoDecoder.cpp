/*
 * Turns a video file into upright still pictures at requested times. Every fetch goes through
 * decodeBatch, which opens a reader, decodes forwards to the frame on show, copies it into a
 * QImage, turns it and fits it. The public fetches differ in where the result arrives: with the
 * caller, on the global queue, or on the main queue. Each batch makes its own reader, so batches
 * have only the loaded asset in common.
 */
#include "av/VideoDecoder.h"

#include <cmath>
#include <cstring>

#include <QTransform>

#include "av/AssetReader.h"
#include "av/MediaAsset.h"
#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"
#include "foundation/Dispatch.h"

namespace {

// Expects four bytes per pixel in plane 0, in the B, G, R, A order that Format_ARGB32 has in
// little-endian memory. Rows are copied singly because the two strides may differ.
QImage imageOf(const PixelBuffer& buffer)
{
    QImage image(buffer.width(), buffer.height(), QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    const uint8_t* source = buffer.baseAddressOfPlane(0);
    const int sourceRow = buffer.bytesPerRowOfPlane(0);
    const size_t rowBytes = size_t(buffer.width()) * 4;
    for (int y = 0; y < buffer.height(); ++y)
        std::memcpy(image.scanLine(y), source + size_t(y) * sourceRow, rowBytes);
    return image;
}

QImage upright(const QImage& image, int rotation)
{
    // Brings any angle into 0 to 359: -90 becomes 270 and 450 becomes 90.
    const int turn = ((rotation % 360) + 360) % 360;
    if (turn == 0 || image.isNull())
        return image;
    return image.transformed(QTransform().rotate(turn));
}

QVError grabError(const QString& text)
{
    return QVError::make(QStringLiteral("VideoDecoder"), -1, text);
}

} // namespace

std::shared_ptr<VideoDecoder> VideoDecoder::decoderWithVideoPath(const QString& path)
{
    return decoderWithVideoPath(path, MediaInputLimits{});
}

std::shared_ptr<VideoDecoder> VideoDecoder::decoderWithVideoPath(const QString& path, const MediaInputLimits& limits)
{
    auto loaded = MediaAsset::load(path, limits);
    // An asset with an empty presentation size has no picture to show, so it counts as a failed
    // load.
    if (!loaded.ok() || !loaded.value() || loaded.value()->presentationSize().isEmpty())
        return nullptr;
    std::shared_ptr<VideoDecoder> decoder(new VideoDecoder);
    decoder->videoPath_ = path;
    decoder->asset_ = loaded.value();
    return decoder;
}

float VideoDecoder::duration() const
{
    if (!asset_)
        return 0;
    const double d = asset_->duration();
    return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
}

// Cuts a time down to a whole step of 1 / kTimeScale, towards zero.
double VideoDecoder::requestTime(double seconds)
{
    return std::trunc(seconds * kTimeScale) / kTimeScale;
}

QImage VideoDecoder::fitted(const QImage& image, QSizeF maximumSize)
{
    if (image.isNull() || maximumSize.width() <= 0 || maximumSize.height() <= 0)
        return image;
    if (image.width() <= maximumSize.width() && image.height() <= maximumSize.height())
        return image;
    // Only shrinks, keeping the proportions: 1920x1080 into 640x640 gives 640x360. A very flat
    // picture, such as 4000x10 into 100x100, would round to height 0, hence the minimum of 1.
    const QSize target = QSizeF(image.size()).scaled(maximumSize, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Calls deliver once per time, in the order given and before returning, with the caller's own time
// rather than the truncated one. Ascending times share one reader; a step back reopens it.
void VideoDecoder::decodeBatch(
    const std::vector<double>& times, QSizeF maximumSize,
    const std::function<void(size_t, double, const QImage&, const std::optional<QVError>&)>& deliver) const
{
    std::shared_ptr<AssetReader> reader;
    std::shared_ptr<AssetReaderTrackOutput> output;
    std::shared_ptr<SampleBuffer> current; // the frame on show at the last answered time
    std::shared_ptr<SampleBuffer> next;    // decoded, not yet on show
    bool ended = false;
    double position = -1;

    const auto open = [&](double start) {
        reader = AssetReader::create(asset_);
        // Decoded straight at the fitted size (before the turn): no full-size pictures are made.
        AssetReaderVideoSettings settings;
        const QSizeF shown = asset_->presentationSize();
        if (maximumSize.width() > 0 && maximumSize.height() > 0 &&
            (shown.width() > maximumSize.width() || shown.height() > maximumSize.height())) {
            // The minimum of 2 keeps the rounding down to even sides below from reaching 0.
            const QSize fit = shown.scaled(maximumSize, Qt::KeepAspectRatio).toSize().expandedTo(QSize(2, 2));
            // The reader scales before the turn, so a quarter turn swaps the sides: a 1080x1920
            // presentation fitted to 320x320 is 180x320, decoded as 320x180.
            const bool quarter = (((asset_->rotation() % 180) + 180) % 180) == 90;
            settings.width = (quarter ? fit.height() : fit.width()) & ~1;
            settings.height = (quarter ? fit.width() : fit.height()) & ~1;
        }
        output = reader ? reader->addVideoOutput(settings) : nullptr;
        current.reset();
        next.reset();
        ended = false;
        if (!output) {
            reader.reset();
            return;
        }
        reader->setTimeRange(start);
        if (!reader->startReading()) {
            reader.reset();
            output.reset();
        }
    };

    for (size_t i = 0; i < times.size(); ++i) {
        const double t = requestTime(times[i]);
        // A failed open leaves reader null, so the next time tries again.
        if (!reader || t < position)
            open(t);
        position = t;
        if (!output) {
            deliver(i, times[i], QImage(), grabError(QStringLiteral("The video cannot be read.")));
            continue;
        }
        // Decode on until the next frame starts after t: `current` is then the one on show at t.
        const double epsilon = 0.5 / kTimeScale;
        while (!ended) {
            if (!next) {
                next = output->copyNextSampleBuffer();
                if (!next) {
                    ended = true;
                    break;
                }
            }
            // With frames at 0, 0.04 and 0.08, t = 0.05 stops with 0.04 in `current` and 0.08 kept
            // in `next` for later times. The first frame is taken even if it starts after t, and
            // past the end the last one stays on show. Epsilon lets a frame starting up to half a
            // step after t count as started.
            if (current && next->presentationTime() > t + epsilon)
                break;
            current = std::move(next);
        }
        if (!current || !current->imageBuffer()) {
            deliver(i, times[i], QImage(), grabError(QStringLiteral("No frame at this time.")));
            continue;
        }
        const QImage image = fitted(upright(imageOf(*current->imageBuffer()), asset_->rotation()), maximumSize);
        deliver(i, times[i], image, std::nullopt);
    }
}

QImage VideoDecoder::copyImageAtTime(double time, QSizeF maximumSize, std::optional<QVError>* error) const
{
    QImage picture;
    // One time means one delivery, made before decodeBatch returns, so the captured locals are
    // still alive. Success resets *error to empty.
    decodeBatch({time}, maximumSize, [&](size_t, double, const QImage& image, const std::optional<QVError>& failure) {
        picture = image;
        if (error)
            *error = failure;
    });
    return picture;
}

// The block runs on the global queue. If the decoder is gone before the job starts, nothing is
// reported; once started, the job keeps it alive to the end.
void VideoDecoder::asyncFetchImageWithtimes(const std::vector<double>& times, QSizeF maximumSize, Completion block)
{
    std::weak_ptr<VideoDecoder> weak = weak_from_this();
    DispatchQueue::global()->async([weak, times, maximumSize, block = std::move(block)] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->decodeBatch(times, maximumSize,
                          [&](size_t index, double time, const QImage& image, const std::optional<QVError>& error) {
                              if (block)
                                  block(index, static_cast<float>(time), image, error);
                          });
    });
}

void VideoDecoder::fetchImageWithtimes(const std::vector<double>& times, QSizeF maximumSize, Completion block)
{
    std::weak_ptr<VideoDecoder> weak = weak_from_this();
    DispatchQueue::global()->async([weak, times, maximumSize, block = std::move(block)] {
        const auto self = weak.lock();
        if (!self)
            return;
        for (size_t i = 0; i < times.size(); ++i) {
            // A batch per time opens a new reader each time, and its index would be 0, so i is
            // passed on instead.
            self->decodeBatch({times[i]}, maximumSize,
                              [&](size_t, double time, const QImage& image, const std::optional<QVError>& error) {
                                  if (block)
                                      DispatchQueue::main()->sync([&] { block(i, static_cast<float>(time), image, error); });
                              });
        }
    });
}
