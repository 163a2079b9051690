#pragma once

// The animated GIF writer of both player windows' GIF exports: frames added one by one with their delays go
// straight into a GIF89a file (a global colour table, no transparent index, the looping extension) through
// GifDestination, so memory does not grow with the number of frames.
//
// Calling order: setLoopCount and setCount, then setGifURL (which creates the file), addImageToGif for each
// frame in display order, and one save. A file that could not be written, or that is never saved, is
// removed; the save's completion gives the outcome.
//
// Owned by its user, usually through a shared_ptr that the export's callbacks share. Not thread-safe: one
// thread at a time (the exports configure it on the main thread and then add frames and save on the frame
// reader's thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include "av/GifDestination.h"
#include "foundation/QVError.h"

// Receives the end of a file saved by `saveGif`.
class GifConversionDelegate {
public:
    virtual ~GifConversionDelegate() = default;
    virtual void conversionFinished() {}
};

class GifConversion {
public:
    // Called once a save ends: no error when the file was written, else why it was not (the file is gone).
    using SaveBlock = std::function<void(const std::optional<QVError>& error)>;

    // The delay of a frame added without one: 1/12 s.
    static constexpr double kDefaultDelay = 1.0 / 12.0;

    GifConversion();
    ~GifConversion();
    GifConversion(const GifConversion&) = delete;
    GifConversion& operator=(const GifConversion&) = delete;

    // How often viewers play the animation: 0 (the default) forever. Before setGifURL.
    void setLoopCount(int64_t loopCount);
    // The number of frames the file will hold (0 at creation); frames beyond it are refused. Before setGifURL.
    void setCount(int64_t count);
    // Creates the file at a local file URL for `count` frames. Once per object.
    void setGifURL(const QUrl& url);
    void setGifPath(const QString& path);

    // Appends the next frame, shown for `delaySeconds` (kDefaultDelay when none, or not a number >= 0).
    // The picture is not kept. Does nothing (with a diagnostic line) without a file, after a save, for a
    // null picture or beyond `count`; a frame that cannot be written ends the file with an error.
    void addImageToGif(const QImage& picture, std::optional<double> delaySeconds = std::nullopt);

    // Finishes and closes the file (fewer frames than `count` make a shorter valid file; none removes it),
    // then calls `block`, when given, on the calling thread, with the outcome. After a save the object is
    // done: a later save calls its block with the same outcome and writes nothing.
    void saveWithComplention(const SaveBlock& block);
    // The same save, then `conversionFinished` to the delegate.
    void saveGif();

    GifConversionDelegate* delegate() const { return delegate_; }
    // Not owned; the owner clears it before the delegate goes away.
    void setDelegate(GifConversionDelegate* delegate) { delegate_ = delegate; }

    // The first failure so far (creating the file, writing a frame, finishing), none while all went well.
    const std::optional<QVError>& error() const { return error_; }
    // How frames become palette pictures (GifDestination's measured defaults unless set). Before setGifURL.
    void setDestinationOptions(const GifDestination::Options& options) { options_ = options; }

private:
    void finish();
    void fail(const QVError& error);

    int64_t loopCount_ = 0;
    int64_t count_ = 0;
    GifDestination::Options options_;
    std::unique_ptr<GifDestination> destination_;
    GifConversionDelegate* delegate_ = nullptr;
    std::optional<QVError> error_;
    bool opened_ = false; // setGifURL was called
    bool saved_ = false;
    int64_t refused_ = 0; // frames refused beyond `count`
};

// Reads every frame of the GIF at the local file URL, each as the whole picture shown at that point (ARGB32):
// appends the pictures and, for frames that carry one, their delays in seconds; adds the delays to `total`
// and stores the picture size into `width` and `height` (when both are given). A file that is not a GIF gives
// no frames; one cut short or damaged gives the frames read before the damage.
void readGifFrames(const QUrl& url, QList<QImage>& pictures, QList<double>& delays, double* total = nullptr,
                   double* width = nullptr, double* height = nullptr);
