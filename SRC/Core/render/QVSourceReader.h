#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <QSizeF>

class QVMetalImageInput;
class QVMetalImageOutput;
class QVSource;
struct QVClipSnapshot;

// The base of the per-clip frame readers: turns one clip into pixels for the picture graph at a clip-local
// time. It owns the clip's source node (`localInput`), whose texture holds the clip's picture for the
// current time, and, for pictures that arrive as YUV planes, a converter node (`localOutput`) linked to it
// at texture location 0. The factory picks the subclass by the clip's type: 1 video, 2 image, 4 text.
//
// A reader reads its clip's snapshot (QVClipSnapshot), never the live clip: what it shows changes only when
// its owner hands it a newer snapshot (setSourceSnapshot), which the compositor does once the project has
// published one. A reader made for a live clip alone takes that clip's snapshot when it is made.
//
// Shared (std::shared_ptr, made by the factory) by its owner, the clip's source render or a thumbnail job.
// Driven from one thread at a time (the compositor's render queue, or the caller's thread elsewhere); the
// subclasses add their own queues. The clip and the two node fields are guarded by small locks of their own
// because the video reader reads and fills them from its decode queue.
class QVSourceReader : public std::enable_shared_from_this<QVSourceReader> {
public:
    // The block of a frame request: the reader's input node and converter node, either may be null.
    using Complention = std::function<void(std::shared_ptr<QVMetalImageInput>, std::shared_ptr<QVMetalImageOutput>)>;

    enum ReaderStatus : int { kReaderStatusDisplay = 0, kReaderStatusPreview = 1, kReaderStatusEncoder = 2 };

    // A new reader for the clip's type (1 video, 2 image, 4 text), or null for any other type and a null
    // clip. Sets, in this order, readerStatus, renderSize and source (the video reader opens its file when
    // the source is set and uses the other two there).
    static std::shared_ptr<QVSourceReader> sourceReaderForSource(std::shared_ptr<const QVClipSnapshot> clip,
                                                                 QSizeF renderSize, int renderStatus);
    // The same for a live clip alone: its snapshot is taken now, on the thread that owns the clip.
    static std::shared_ptr<QVSourceReader> sourceReaderForSource(const std::shared_ptr<QVSource>& source,
                                                                 QSizeF renderSize,
                                                                 int renderStatus = kReaderStatusDisplay);

    QVSourceReader();
    virtual ~QVSourceReader();
    QVSourceReader(const QVSourceReader&) = delete;
    QVSourceReader& operator=(const QVSourceReader&) = delete;

    std::shared_ptr<const QVClipSnapshot> source() const;
    // Stores the clip; currentTime becomes 0.
    virtual void setSource(std::shared_ptr<const QVClipSnapshot> clip);
    // A newer snapshot of the same clip (after an edit): the reader reads it from its next request on and
    // keeps what it opened for the clip while the file stays the same.
    virtual void setSourceSnapshot(std::shared_ptr<const QVClipSnapshot> clip);

    // Clip-local play time in seconds, kept inside the time rule (clampedTime).
    double currentTime() const { return currentTime_.load(); }
    virtual void setCurrentTime(double time);
    // The clip's place on the timeline and its length (seconds); 0 without a source.
    double startTime() const;
    double duration() const;

    // 1 upright, 2 turned 180 degrees, 3 turned 90, 4 turned 270; 0 for a turn that is no right angle.
    int orientation() const { return orientation_.load(); }
    void setOrientation(int orientation) { orientation_.store(orientation); }
    QSizeF renderSize() const { return renderSize_; }
    void setRenderSize(QSizeF size) { renderSize_ = size; }
    double rate() const { return rate_; }
    void setRate(double rate) { rate_ = rate; }
    double fps() const { return fps_; }
    void setFps(double fps) { fps_ = fps; }
    int readerStatus() const { return readerStatus_.load(); }
    void setReaderStatus(int status) { readerStatus_.store(status); }

    // Whether the reader has a picture to contribute; the source render skips a reader that answers false.
    virtual bool isVisiable() const { return false; }

    std::shared_ptr<QVMetalImageInput> localInput() const;
    std::shared_ptr<QVMetalImageOutput> localOutput() const;

    // Releases decoding resources before the reader is dropped.
    virtual void freeSource() {}
    // Re-read the clip's parameters after an edit and refresh the input (resetSource forces a reload).
    virtual void resetSource() {}
    virtual void updateSource() {}
    virtual void update() {}
    // Brings localInput to currentTime, then calls `complention` (when given) with the two nodes. The base
    // calls update() and then the block on the calling thread.
    virtual void updateWithComplention(const Complention& complention);
    // The same request made for a preview and for an export.
    virtual void updateReviewWithComplention(const Complention& complention) { updateWithComplention(complention); }
    virtual void updateEncoderWithComplention(const Complention& complention) { updateWithComplention(complention); }

    // Whether the last request answered with a picture that is not the one of its time because the decode
    // did not finish within its bound (only readers that decode on a queue of their own can say yes). Read
    // by the thread that made the request, after it.
    virtual bool lastRequestTimedOut() const { return false; }

    // Look-ahead: readers that decode start preparing the pictures after the current one (called after a
    // display or export request), stop doing so, and drop what they prepared. Nothing for the other readers.
    virtual void preDecodeNextFrame() {}
    virtual void cancelPreDecode() {}
    virtual void clearAllCacheFrames() {}

    // The time rule: max(0, t), then at most L, where L is the media facts' duration (the clip's duration
    // when that is 0), divided by the clip's speed for video and audio clips (a speed of 0 counts as 1).
    static double clampedTime(const QVClipSnapshot* clip, double time);

protected:
    void setLocalInput(std::shared_ptr<QVMetalImageInput> input);
    void setLocalOutput(std::shared_ptr<QVMetalImageOutput> output);
    // Stores a time that has already been clamped.
    void storeCurrentTime(double time) { currentTime_.store(time); }
    // Calls the block with the nodes as they are now.
    void answer(const Complention& complention) const;

    // Stores the clip without any other effect.
    void storeSource(std::shared_ptr<const QVClipSnapshot> clip);

private:
    mutable std::mutex clipLock_; // guards clip_
    std::shared_ptr<const QVClipSnapshot> clip_;
    std::atomic<double> currentTime_{0}; // also read by deferred work on other queues
    std::atomic<int> orientation_{1};
    QSizeF renderSize_{0, 0};
    double rate_ = 1;
    double fps_ = 0;
    std::atomic<int> readerStatus_{kReaderStatusDisplay};

    // nodesLock_ guards the two nodes.
    mutable std::mutex nodesLock_;
    std::shared_ptr<QVMetalImageInput> localInput_;
    std::shared_ptr<QVMetalImageOutput> localOutput_;
};
