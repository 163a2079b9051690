#pragma once

#include <cstdint>
#include <memory>

#include <QSize>
#include <QString>

#include "av/PixelBuffer.h"
#include "av/StreamTicks.h"
#include "foundation/QVError.h"

struct AVFrame;

// The pictures of a video file's first video stream for playing it backwards. A worker of its own (a serial
// dispatch queue, with its own demuxer and a decoder whose frame threads run on the usable CPUs) decodes the
// groups of pictures before the needle, each group once and forwards from its key frame, and keeps their
// pictures scaled once with swscale (jobs on the global queue) to planar 4:2:0 that fits the size asked, at
// most kMaxWidth x kMaxHeight: the group that holds the needle and the groups before it, prepared while that
// one is shown, within kMaxBytes. Pictures of a
// group longer than half that bound are made smaller, so that the group still fits, down to kMinPixels a
// picture; below that the group's earliest pictures are left out and decoded again as a group of their own.
//
// Times are seconds from the chosen origin. Any thread; the cache's own lock is never held while decoding.
class BackwardPictureCache {
public:
    // Memory the held pictures take at most: half of it for the group being decoded, half for those
    // decoded before it. Holds a whole 8 s group of 30 fps pictures at about 1000 x 560, a one-second
    // group at 1920 x 1080.
    static constexpr size_t kMaxBytes = 384u << 20;
    static constexpr int kMaxWidth = 1920;
    static constexpr int kMaxHeight = 1080;
    static constexpr int kMinPixels = 640 * 360;

    // One decoded picture, scaled: planar 4:2:0, 8 bits, of the source's matrix and range.
    struct Picture {
        int64_t tick = 0; // the picture's timestamp in the stream's time base
        double time = 0;
        double duration = 0;
        int width = 0;
        int height = 0;
        const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
        int strides[3] = {0, 0, 0};
        ColorMatrix matrix = ColorMatrix::BT709;
        bool fullRange = false;
        // No picture of the file starts before this one.
        bool first = false;
        // The frame the planes belong to (owned by the picture).
        const AVFrame* frame = nullptr;
        std::shared_ptr<AVFrame> owner;
    };

    // Where time 0 lies: the container's start time (the player's item times) or the video stream's own
    // start (the engine decoder's media times).
    enum class TimeOrigin { Container, VideoStream };
    // Opens the file's first video stream; the worker starts with the first pictureAt(). `maxSize`: the
    // largest picture kept (the size it is shown at), within kMaxWidth x kMaxHeight.
    static QVResult<std::unique_ptr<BackwardPictureCache>> open(const QString& path,
                                                                TimeOrigin origin = TimeOrigin::Container,
                                                                QSize maxSize = QSize(kMaxWidth, kMaxHeight));
    // Stops the worker (it ends after the packet it is at) and lets its memory go.
    ~BackwardPictureCache();
    BackwardPictureCache(const BackwardPictureCache&) = delete;
    BackwardPictureCache& operator=(const BackwardPictureCache&) = delete;

    const StreamTicks& ticks() const;
    // The picture that covers time t (the latest one that starts by t; the file's first one before it),
    // waiting at most `wait` seconds for the worker; null when it is not decoded by then. This moves the
    // needle to t: the pictures after this one are dropped (played backwards, they were shown) and the worker
    // goes on with the groups before. A t after what is held, or before the group being decoded, starts
    // again from t.
    std::shared_ptr<const Picture> pictureAt(double t, double wait);

    // Diagnostics: groups decoded so far (one seek each) and the bytes of pictures held now.
    uint64_t groupDecodes() const;
    size_t heldBytes() const;

private:
    struct State;
    explicit BackwardPictureCache(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};
