#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include "foundation/QVError.h"

// One save of a played file as MP4, MP3 or an animated GIF: a file that already is an MP4 that players take
// (or MP3) is copied byte for byte; any other is made into such an MP4 (the streams MP4 holds widely copied,
// the others converted), or has its sound converted to MP3, by the command runner; a GIF takes one frame per requested time from the first frame source that opens the
// file and writes each as it comes. The new file is written under a hidden name beside the destination and
// moved over it only on success, so a replaced file stays whole until then and a failure leaves no partial
// file; the file read is never written (a save over itself succeeds only when nothing needs converting).
//
// Shared (std::shared_ptr) by its starter and the workers that run it; nothing it calls back holds it. Started,
// observed and cancelled on the main thread; progress and the end are delivered on the main queue.
class MediaSaveJob : public std::enable_shared_from_this<MediaSaveJob> {
public:
    enum class Kind { MP4, MP3, GIF };
    // The progress, 0 to 1; the end: no error when the file was written.
    using Progress = std::function<void(float progress)>;
    using Completion = std::function<void(const std::optional<QVError>& error)>;

    // Where a GIF's frames come from: every time in one batch, each answer (its position, the picture or
    // null, whether it is the last, the source's error) on a worker, in order. An error ends the save.
    // Answers the object to keep alive until the end; null when it cannot open the file.
    using FrameDelivery =
        std::function<void(int index, const QImage& image, bool last, const std::optional<QVError>& error)>;
    using FrameSource = std::function<std::shared_ptr<void>(const QString& path, const QList<double>& times,
                                                            QSizeF size, FrameDelivery deliver)>;

    static constexpr int kStallMs = 10000;
    static constexpr const char* kErrorDomain = "PlayWindowExport";

    struct Request {
        Kind kind = Kind::MP4;
        QString source;
        QString destination;
        // GIF: the frames' times (seconds) and each frame's delay; progress runs against `duration` (at least
        // 1 s). The sources are tried in order (the frame grabber, then the engine's clip reader, when empty);
        // with no frame for `stallMs` the save ends with an error.
        QList<double> frameTimes;
        double frameDelay = 1.0 / 11;
        double duration = 0;
        QSizeF size;
        QList<FrameSource> sources;
        int stallMs = kStallMs;
    };

    static std::shared_ptr<MediaSaveJob> create(Request request);
    ~MediaSaveJob();
    MediaSaveJob(const MediaSaveJob&) = delete;
    MediaSaveJob& operator=(const MediaSaveJob&) = delete;

    // Starts the save once; `completion` is called once on the main queue, unless the save is cancelled.
    // False when there is nothing to run: a save over its own file (which ends at once) or a second start.
    bool start(Progress progress, Completion completion);
    // The destination is the file read.
    bool writesOverSource() const;
    // Stops the save: its partial file is gone when this returns, no completion follows and the destination is
    // left as it was. Any thread.
    void cancel();
    bool isCancelled() const;
    const Request& request() const { return request_; }
    // The hidden file the save writes: ".NAME.RANDOM.part" beside the destination.
    const QString& partialPath() const;

    // The file already is an MP4 (`mp3` false) or MP3 (`mp3` true): judged by the container the media layer
    // reads, for MP4 also by the extension (the MP4 and QuickTime families share one demuxer) and by its
    // streams, which must all be copied as they are into an MP4 that players take.
    static bool isContainer(const QString& path, bool mp3);
    // The frame grabber, and the engine's per-clip video reader, as GIF frame sources.
    static std::shared_ptr<void> grabberFrames(const QString& path, const QList<double>& times, QSizeF size,
                                               FrameDelivery deliver);
    static std::shared_ptr<void> readerFrames(const QString& path, const QList<double>& times, QSizeF size,
                                              FrameDelivery deliver);

private:
    explicit MediaSaveJob(Request request);
    void startCopy();
    void startCommand();
    void startGif();
    void deliverFrame(int index, const QImage& image, bool last, const std::optional<QVError>& error);
    void armStall();
    void endGif(std::optional<QVError> error);
    // Main queue: the outcome to the starter, once.
    void finish(const std::optional<QVError>& error);
    void report(float progress);

    struct Gif;
    const Request request_;
    struct Partial;
    std::unique_ptr<Partial> partial_;
    std::unique_ptr<Gif> gif_;
    Progress progress_;
    Completion completion_;
    std::atomic<bool> started_{false};
};
