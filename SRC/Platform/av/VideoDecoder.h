#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QSizeF>
#include <QString>

#include "foundation/QVError.h"

class MediaAsset;
struct MediaInputLimits;

// Takes still pictures out of one media file at a list of times (seconds), upright as the file is meant to
// be shown and scaled down to fit a maximum size (1024 × 768 by default).
//
// The batch fetch decodes forward from one seek: each requested time gets the exact frame on show at that
// time (times truncated to 1/300 s), delivered once, in the order requested, on a worker of the global
// queue; a time it cannot answer gets a null picture and an error. The frame-by-frame fetch walks the times
// on the global queue and delivers each picture synchronously on the main queue (never wait on the main
// thread for it). Both hold the grabber weakly: the caller keeps it until the last delivery.
//
// Shared (std::shared_ptr); fetches may be started from any thread and return at once.
class VideoDecoder : public std::enable_shared_from_this<VideoDecoder> {
public:
    using Completion = std::function<void(size_t index, float time, const QImage& image,
                                          const std::optional<QVError>& error)>;
    static constexpr double kTimeScale = 300;
    static QSizeF defaultMaximumSize() { return QSizeF(1024, 768); }

    // Null when the file cannot be opened or holds no video.
    static std::shared_ptr<VideoDecoder> decoderWithVideoPath(const QString& path);
    // The same for an input opened within `limits` (a network address: its protocols and read time-out).
    static std::shared_ptr<VideoDecoder> decoderWithVideoPath(const QString& path, const MediaInputLimits& limits);

    const QString& videoPath() const { return videoPath_; }
    // Seconds; 0 without an asset.
    float duration() const;

    void asyncFetchImageWithtimes(const std::vector<double>& times, QSizeF maximumSize, Completion block);
    void asyncFetchImageWithtimes(const std::vector<double>& times, Completion block)
    {
        asyncFetchImageWithtimes(times, defaultMaximumSize(), std::move(block));
    }
    void fetchImageWithtimes(const std::vector<double>& times, QSizeF maximumSize, Completion block);
    void fetchImageWithtimes(const std::vector<double>& times, Completion block)
    {
        fetchImageWithtimes(times, defaultMaximumSize(), std::move(block));
    }

    // The picture on show at `time` (past the end: the last one), decoded on the calling thread (blocking);
    // null with `error` set when there is none.
    QImage copyImageAtTime(double time, QSizeF maximumSize, std::optional<QVError>* error = nullptr) const;

    // The picture fitted into `maximumSize` (never enlarged), keeping its aspect; any thread.
    static QImage fitted(const QImage& image, QSizeF maximumSize);
    // A time in seconds as the grabber asks for it: truncated to 1/300 s.
    static double requestTime(double seconds);

private:
    VideoDecoder() = default;
    // Decodes the batch forward; `deliver` gets each answer in order. Runs on the calling thread.
    void decodeBatch(const std::vector<double>& times, QSizeF maximumSize,
                     const std::function<void(size_t, double, const QImage&, const std::optional<QVError>&)>& deliver) const;

    QString videoPath_;
    std::shared_ptr<const MediaAsset> asset_;
};
