#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include <QImage>
#include <QList>
#include <QString>

#include "foundation/QVError.h"

#include "model/QVKeyFramesPoint.h"
#include "render/QVSourceReader.h"

class DispatchQueue;
class DispatchSemaphore;
class QVPixelBufferFrame;
class QVVideoSourceGeneralReader;

// The reader of video clips (type 1). It decodes the clip's file with the engine's decoder (VideoDecode)
// on a serial queue of its own ("videoFrameDecode"), maps the clip's play time to media time through the
// trim start, the speed curve and reverse playback, and loads the decoded Y, U and V planes into its input
// node, with the YUV-to-RGB converter linked below it.
//
// A request decodes only what it needs: a repeated request for the time the last picture covers answers at
// once; a display or export request decodes forward to its time and seeks (accurately) only when it lies more
// than one frame interval (1 / max(fps, 15)) behind, or ahead past the next key frame (without an index of
// them, more than 2 s ahead), where a seek decodes less than walking on; a preview request steps one frame and seeks (coarsely)
// only on jumps of more than 3 s forward or of one frame interval backward. After a display or export
// request its owner may start the look-ahead (preDecodeNextFrame), which decodes the following pictures on
// the decode queue while the present one is composed; a request that one of them covers takes it without
// decoding.
//
// Every request ends: its block is called exactly once, on the caller's thread, before the request returns
// — with the new picture, or with the picture as it was when the decode does not finish within
// requestTimeout(), when another request is in flight, or when the reader is freed meanwhile; a reader that
// has no picture yet (missing file, undecodable file, stalled decode) answers with a transparent input of the
// render size. The first two cases mark the request as timed out (lastRequestTimedOut), so that its owner
// never takes that picture for the one of the time asked. Nothing waits without a bound.
//
// Shared (std::shared_ptr, made by the factory); driven from one thread at a time like every reader, while
// its decode work runs on the decode queue. The decoder and its buffers live in a state object that the
// queued steps share, so freeing the reader mid-request never leaves a step with a dead decoder; steps
// refer to the reader weakly and do nothing once teardown has begun.
class QVVideoSourceReader : public QVSourceReader {
public:
    // How long a request, a positioning seek, the opening and the teardown wait for the decode queue.
    static constexpr double kDefaultRequestTimeout = 10.0;

    QVVideoSourceReader();
    ~QVVideoSourceReader() override;

    // Closes the decoder (on the decode queue), answers a request in flight; later requests answer at once.
    void freeSource() override;
    // Opens the file; without the file, or when it cannot be decoded, the reader stays invisible.
    void setSource(std::shared_ptr<const QVClipSnapshot> clip) override;
    // Takes the clip's new timing (trim, speed points, reverse) and drops the pictures prepared for the old
    // one; the decoder stays open. A snapshot of another file opens that file.
    void setSourceSnapshot(std::shared_ptr<const QVClipSnapshot> clip) override;
    // The time rule; after a restart of playback (back to the clip's start) one seek to the new time.
    void setCurrentTime(double time) override;
    bool isVisiable() const override;
    // Reads the clip's timing from its snapshot again; requests the first picture when there is none.
    void updateSource() override;
    void update() override { updateWithComplention(nullptr); }
    void updateWithComplention(const Complention& complention) override;
    // The same request as a preview (status 1) or an export (status 2); the status is 0 again afterwards.
    void updateReviewWithComplention(const Complention& complention) override;
    void updateEncoderWithComplention(const Complention& complention) override;

    // The speed points (media seconds after the trim start, speed factor). Storing them clears the reverse
    // flag unless they describe constant speed 1 (none, or one point of value 1 within 0.01).
    QVKeyFramesPointList speeds() const;
    void setSpeeds(const QVKeyFramesPointList& speeds);
    // The clip's trim start (media seconds) and constant speed.
    double trimTime() const;
    float speed() const;
    // Reverse playback: play time 0 shows the clip's last picture, its duration the first.
    bool isReverse() const;
    void setIsReverse(bool reverse);

    // Play time (clip seconds) <-> media time (seconds in the file).
    double videoTimeForPlayTime(double playTime) const;
    double playTimeForVideoTime(double videoTime) const;
    float speedForPlayTime(double playTime) const;
    float speedForVideoTime(double videoTime) const;

    // Media time of the decoder's last picture, as far as it answers requests, and the time up to which it
    // stays valid; the media's duration (seconds).
    double videoTime() const { return videoTime_.load(); }
    double decodeVideoEndTime() const { return decodeVideoEndTime_.load(); }
    double videoDuration() const { return videoDuration_.load(); }
    // Media time at which the decoder's current picture starts (-1 before the first), the media time of the
    // last request the decoder answered (NaN before the first), and the end of the file's last picture once
    // the decoder has handed it out (infinity until then; a file cut short ends before videoDuration()).
    double pictureTime() const { return pictureTime_.load(); }
    double answeredVideoTime() const { return answeredVideoTime_.load(); }
    double contentEnd() const { return contentEnd_.load(); }
    bool isUpdating() const { return isUpdating_.load(); }
    bool willFree() const { return willFree_.load(); }

    // Decoding threads of the decoder that the next setSource opens (0: the decoder's own choice); a reader of
    // small pictures, such as thumbnails, needs one or two.
    void setDecodeThreadLimit(int threads) { decodeThreadLimit_.store(threads); }
    int decodeThreadLimit() const { return decodeThreadLimit_.load(); }

    bool lastRequestTimedOut() const override { return lastRequestTimedOut_.load(); }
    double requestTimeout() const { return requestTimeout_.load(); }
    void setRequestTimeout(double seconds) { requestTimeout_.store(seconds); }

    // Run a block on the decode queue: inline when already on it; otherwise handed over, the synchronous
    // form waiting at most requestTimeout() (false when it did not finish in time; it still runs later).
    bool syncRunDecodeVideoQueue(const std::function<void()>& block);
    void asyncRunDecodeVideoQueue(const std::function<void()>& block);

    // Thumbnails: pictures at a list of play times (seconds), one after another in the given order (a
    // repeated time once), each from an export request at the reader's render size (RGB pictures at their
    // own size), turned by the reader's orientation. The handler gets (requested time, picture or null,
    // actual time, whether no time remains, error) on a worker or the device's completion thread; the
    // requested and actual times are the clamped time. A reader without media ends the job at once with an
    // error (each request is bounded by requestTimeout()). Without any picture 10 s after the start the
    // handler also gets the time-out error ("Failed to fetch image,time too long.", code -1). Returns at
    // once; a new job replaces the running one.
    using ThumbnailHander = std::function<void(double requestedTime, const QImage& image, double actualTime,
                                               bool finished, const std::optional<QVError>& error)>;
    static constexpr double kThumbnailTimeout = 10.0;
    void generateCGImagesAsynchronouslyForTimes(const QList<double>& times, ThumbnailHander handler);
    // Ends the running job: no handler call follows.
    void cancelAllCGImageGeneration();

    // Look-ahead. preDecodeNextFrame() starts decoding, on the decode queue, the pictures that follow the
    // decoder's last one, one after another, into cacheFrames (at most kMaxCacheFrames and kMaxCacheBytes,
    // never past the clip's end); a later request whose media time one of them covers is answered from it
    // without touching the decoder, so playback and export find the next picture ready while the present
    // one is composed. A request outside them (a seek) drops them and the look-ahead goes on from the new
    // place. Reversed clips have none (every picture of theirs is a seek of its own). Backward play (display
    // requests stepping back) takes its pictures from a BackwardPictureCache instead, which decodes each group
    // of pictures once, ahead of the requests, at a bounded size. Called on the thread
    // that drives the reader; the three calls below only post to the decode queue.
    static constexpr int kMaxCacheFrames = 10;
    // A reader whose last request was an encoder request (an export's) prepares fewer: its pictures go on at the encoder's pace, with no
    // playback clock to keep up with, and each one held costs a whole decoded picture.
    static constexpr int kMaxEncoderCacheFrames = 3;
    static constexpr qint64 kMaxCacheBytes = 48ll << 20;
    void preDecodeNextFrame() override;
    // Stops the running look-ahead; pictures already prepared stay.
    void cancelPreDecode() override;
    // Drops the prepared pictures (and stops the look-ahead); no request is answered from them afterwards.
    void clearAllCacheFrames() override;
    // A look-ahead started and not yet stopped, cancelled or ended (cache full, end of the clip).
    bool isPreDecoding() const { return preDecodingChain_.load() == lookAheadChain_.load(); }
    // Pictures prepared and not yet used or dropped; requests answered from them so far.
    int cacheFrameCount() const { return cacheFrames_.load(); }
    uint64_t cacheHitCount() const { return cacheHits_.load(); }

    // One picture at a media time (seconds), decoded synchronously through an asset reader of the clip's
    // file (made on first use), independent of the decoder above: BGRA at the video's size, `position` the
    // picture's presentation time. Null when the file cannot be read or has no picture there. Any thread
    // once the source is set (calls are serialised).
    std::shared_ptr<QVPixelBufferFrame> decodeForTime(double mediaTime);
    std::shared_ptr<QVPixelBufferFrame> decodeForPreview(double mediaTime) { return decodeForTime(mediaTime); }

    // Diagnostics: pictures taken out of the decoder and seeks made for this reader so far.
    uint64_t decodedFrameCount() const { return decodedFrames_.load(); }
    uint64_t seekCount() const { return seeks_.load(); }

private:
    struct DecodeState;
    struct PendingRequest;
    struct ThumbnailJob;
    void thumbnailStep(const std::shared_ptr<ThumbnailJob>& job);
    void scheduleThumbnailStep(const std::shared_ptr<ThumbnailJob>& job, double delay);
    struct Timing;

    void request(int status, const Complention& complention);
    // Runs on the decode queue: positions the decoder for `videoTime` (or takes the prepared picture that
    // covers it) and loads the picture.
    void decoderStep(DecodeState& state, double videoTime, int status, double fps);
    bool answerFromCache(DecodeState& state, double videoTime);
    // Takes the end of the decoder's picture as the content's end once the decoder has no picture after it.
    void noteContentEnd(const DecodeState& state);
    // A display request a little before the picture shown (backward play), and the requests back that follow
    // it: answered from the backward cache; true when answered (or timed out) there.
    bool backwardStep(DecodeState& state, double videoTime, double interval);
    // Makes `frame` the reader's picture (times, orientation, input node); does not release it.
    void showFrame(DecodeState& state, const struct DecodeFrame& frame, double videoTime);
    void uploadFrame(DecodeState& state, const struct DecodeFrame& frame);
    // Look-ahead steps, on the decode queue.
    void queueLookAheadStep(DecodeState& state, const std::shared_ptr<DecodeState>& shared, uint64_t chain);
    void lookAheadStep(const std::shared_ptr<DecodeState>& state, uint64_t chain);
    void syncCacheEpoch(DecodeState& state);
    void attachConverter();
    // The block with the nodes, or with a transparent input while there is no picture.
    void answerOrBlank(const Complention& complention);
    bool runOnDecodeQueue(std::function<void()> block, const std::shared_ptr<DispatchSemaphore>& done);
    bool onDecodeQueue() const;
    std::shared_ptr<DecodeState> decodeState() const;
    // Reads the clip's timing again; true when it differs from what was held.
    bool reloadClipTiming();
    std::shared_ptr<const Timing> timing() const;
    void setTiming(std::shared_ptr<const Timing> timing);

    QString path_;
    std::once_flag blankOnce_;
    std::shared_ptr<QVMetalImageInput> blankInput_; // made once, on first need

    std::shared_ptr<DispatchQueue> decodeVideoQueue_;
    std::shared_ptr<DispatchSemaphore> decodeVideoSemaphore_;
    const void* specificVideoKey_ = nullptr;

    std::atomic<double> videoTime_{0};
    std::atomic<double> decodeVideoEndTime_{0};
    std::atomic<double> pictureTime_{-1}; // start of the decoder's current picture; -1 before the first
    std::atomic<double> videoDuration_{0};
    std::atomic<double> answeredVideoTime_{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<double> contentEnd_{std::numeric_limits<double>::infinity()};
    std::atomic<bool> isUpdating_{false};
    std::atomic<bool> willFree_{false};
    std::atomic<bool> decoderOpen_{false};
    std::atomic<double> requestTimeout_{kDefaultRequestTimeout};
    std::atomic<int> decodeThreadLimit_{0};
    std::atomic<bool> lastRequestTimedOut_{false};
    std::atomic<uint64_t> decodedFrames_{0};
    std::atomic<uint64_t> seeks_{0};
    // Look-ahead: a new chain number stops the running chain, a new cache epoch drops the prepared pictures;
    // preDecodingChain_ is the number of the chain that runs (none: the largest value).
    std::atomic<uint64_t> lookAheadChain_{0};
    std::atomic<uint64_t> cacheEpoch_{0};
    std::atomic<uint64_t> preDecodingChain_{std::numeric_limits<uint64_t>::max()};
    std::atomic<int> cacheFrames_{0};
    std::atomic<uint64_t> cacheHits_{0};
    std::atomic<bool> exporting_{false}; // the last picture request was an encoder request
    std::atomic<double> lookAheadLimit_{0}; // play seconds past which nothing is prepared

    // stateLock_ guards the three below. The clip's timing is an immutable snapshot, replaced as a whole
    // (the deferred reload runs on the main queue while requests come from the render queue).
    mutable std::mutex stateLock_;
    std::shared_ptr<const Timing> timing_;
    std::shared_ptr<DecodeState> decode_;
    std::shared_ptr<PendingRequest> inFlight_;

    std::mutex thumbnailLock_; // guards the job below
    std::shared_ptr<ThumbnailJob> thumbnailJob_;

    std::mutex generalReaderLock_; // guards the asset reader below
    std::unique_ptr<QVVideoSourceGeneralReader> generalReader_;
};
