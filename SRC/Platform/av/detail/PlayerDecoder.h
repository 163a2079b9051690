#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "av/FFmpegSupport.h"
#include "av/StreamTicks.h"
#include "av/detail/PlayerCore.h"
#include "av/detail/StreamDecoding.h"

class AudioOutput;
class BackwardPictureCache;

namespace av_detail {

class PlayerAudioTap;

// The decode thread of one player: owns the demuxer, the decoders, the converters and the sound output, and
// fills the core's picture queue and sound ring. Forwards it reads packets in file order into one queue per
// stream and decodes whichever stream has room; backwards it queues the pictures of a BackwardPictureCache,
// last first, which decodes each group of pictures once ahead of the play head. Lives on its thread only (run()).
class PlayerDecoder {
public:
    // Decoder threads per stream: players run several at once (windows, render readers).
    static constexpr int kDecodeThreads = 4;
    // Packets held for a stream that has no room yet; past this the demuxer waits (video) or drops (sound).
    static constexpr size_t kMaxQueuedPackets = 512;
    // Sound is decoded once the ring has room for this much.
    static constexpr double kAudioMinRoomSeconds = 0.1;
    // The thread looks at the clock this often while it runs (end of item, stale frames).
    static constexpr double kClockWake = 0.02;
    // A seek backwards waits this long at most for its picture (a long group of pictures decoded to its end).
    static constexpr double kReverseLandingWait = 10.0;

    explicit PlayerDecoder(PlayerCore& core);
    ~PlayerDecoder();
    PlayerDecoder(const PlayerDecoder&) = delete;
    PlayerDecoder& operator=(const PlayerDecoder&) = delete;

    void run();

private:
    struct Snapshot {
        std::optional<SeekRequest> seek;
        int direction = 1;
        bool videoWanted = false;
        bool audioWanted = false;
        VideoFormat format;
        uint64_t outputGeneration = 0;
    };
    bool open();
    bool waitForWork(Snapshot& s);
    bool hasWorkLocked(const Snapshot& s);
    // Converted sound is waiting to go into the ring.
    bool hasLeftoverAudio() const;
    // The ring has room for sound to be decoded or moved in.
    bool audioNeededLocked(bool audioWanted) const;
    void syncAudioOutput(bool wanted);
    void syncConverter(const Snapshot& s);
    bool aborted() const;

    void resetStreams();
    void doSeek(const SeekRequest& request, const Snapshot& s);
    bool seekVideoForward(double target, double before, double after, bool audioWanted, double* landing);

    bool forwardStep(const Snapshot& s);
    void readPacket(bool videoWanted, bool audioWanted);
    // Moves packet_ into the sound packet queue, dropping the oldest past kMaxQueuedPackets.
    void queueAudioPacket();
    void decodeVideo(const AVPacket* packet);
    void decodeAudio(const AVPacket* packet);
    void takeAudio(const AVFrame* frame);
    bool pushLeftoverAudio();
    // Converts and queues a picture. `force`: even when the clock has passed it (a seek's landing frame).
    void pushVideoFrame(const AVFrame* frame, double time, double duration, int direction, bool force);

    // Backwards: queues the next picture while the queue has room (the cache's worker prepares the ones
    // before meanwhile).
    bool reverseWork();
    // Queues the picture that covers reverseNext_, waiting at most `wait` seconds for it; false when none
    // came or the file's first picture was queued before.
    bool reverseStep(double wait);
    // Backward decoding reached the file's first picture: the clock is no longer held at the earliest one.
    void noteReverseExhausted();

    PlayerCore& core_;
    ff::InputContextPtr input_;
    int videoStream_ = -1;
    // The video stream's ticks in item times: which picture covers a time is decided on them.
    StreamTicks videoTicks_;
    int audioStream_ = -1;
    double startTime_ = 0;
    ff::CodecContextPtr videoCodec_;
    ff::CodecContextPtr audioCodec_;
    ff::PacketPtr packet_ = ff::makePacket();
    ff::FramePtr frame_ = ff::makeFrame();
    std::deque<ff::PacketPtr> videoPackets_;
    std::deque<ff::PacketPtr> audioPackets_;
    bool demuxEnded_ = false;
    bool videoEnded_ = false;
    bool audioEnded_ = false;
    bool idle_ = false;
    uint64_t positionGeneration_ = 0;
    double lastVideoTime_ = 0;

    std::unique_ptr<VideoFrameConverter> converter_;
    uint64_t converterGeneration_ = UINT64_MAX;

    std::unique_ptr<AudioOutput> audioOutput_;
    std::shared_ptr<PlayerAudioTap> tap_;
    bool audioFailed_ = false;
    int audioRate_ = 48000;
    int audioChannels_ = 2;
    std::unique_ptr<AudioFrameConverter> audioConverter_;
    double audioNextTime_ = 0;
    bool audioAnchored_ = false;
    double audioTrimBefore_ = 0;
    std::vector<float> leftover_; // converted sound not yet in the ring
    size_t leftoverOffset_ = 0;   // frames of leftover_ already moved
    double leftoverTime_ = 0;

    // Backwards: the pictures before the play head, decoded a group at a time on a worker of their own
    // (made when backward play starts, dropped when forward play does).
    std::unique_ptr<BackwardPictureCache> backward_;
    double reverseNext_ = 0;      // the time whose picture is queued next
    bool reverseAtStart_ = false; // the file's first picture was queued
};

} // namespace av_detail
