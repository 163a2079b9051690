#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "av/PixelBuffer.h"

namespace av_detail {
class PlayerCore;
}

// Hands out a MediaPlayer's decoded pictures by item or host time: the picture that covers the time (its
// start at or before the time, forwards or backwards). Made with the format its pictures are delivered in,
// then attached with MediaPlayer::setVideoOutput. Shared by its users; any thread. The pictures are upright
// only after the player's rotation is applied by the consumer (they are handed out as decoded).
class PlayerVideoOutput {
public:
    struct Settings {
        // A PixelBuffer format code; 0: as decoded (planar 4:2:0 when the decoder gives something else).
        uint32_t pixelFormat = kPixelFormat32BGRA;
        // 0: the video's own size.
        int width = 0;
        int height = 0;
    };

    static std::shared_ptr<PlayerVideoOutput> create(const Settings& settings);
    static std::shared_ptr<PlayerVideoOutput> create() { return create(Settings{}); }

    const Settings& settings() const { return settings_; }

    // NaN while not attached.
    double itemTimeForHostTime(double hostTime) const;
    // A picture other than the last one handed out covers the time.
    bool hasNewPixelBufferForItemTime(double itemTime) const;
    // The picture for the time (the same one again when nothing newer is due), or null when none has been
    // decoded yet. `displayTime` gets the picture's own item time.
    std::shared_ptr<PixelBuffer> copyPixelBufferForItemTime(double itemTime, double* displayTime = nullptr);
    std::shared_ptr<PixelBuffer> copyPixelBufferForHostTime(double hostTime, double* displayTime = nullptr);

private:
    friend class MediaPlayer;
    explicit PlayerVideoOutput(const Settings& settings) : settings_(settings) {}
    std::shared_ptr<av_detail::PlayerCore> core() const;
    void setCore(const std::shared_ptr<av_detail::PlayerCore>& core);

    const Settings settings_;
    mutable std::mutex mutex_;
    std::weak_ptr<av_detail::PlayerCore> core_; // guarded by mutex_
};
