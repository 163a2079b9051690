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

namespace av_detail {

class PlayerAudioTap;

// The decode thread of one player: owns the demuxer, the decoders, the converters and the sound output, and
// fills the core's picture queue and sound ring. Forwards it reads packets in file order into one queue per
// stream and decodes whichever stream has room; backwards it decodes the group of pictures before the play
// head into a bounded chunk of frames and queues them last first. Lives on its thread only (run()).
class PlayerDecoder {
public:
    // Decoder threads per stream: players run several at once (windows, render readers).
    static constexpr int kDecodeThreads = 4;
    // Packets held for a stream that has no room yet; past this the demuxer waits (video) or drops (sound).
    static constexpr size_t kMaxQueuedPackets = 512;
    // Decoded frames kept of a group of pictures while playing backwards, as a chunk being shown and the
    // next one decoded ahead: a GOP that fits a chunk is decoded once, a longer one once per chunk. A chunk
    // holds at most this many bytes of pictures (about 32 decoded 1080p frames, so that a one-second GOP at
    // 30 fps is decoded once; 8 at 2160p) and at most kReverseChunkMaxFrames frames, at least
    // kReverseChunkMinFrames.
    static constexpr size_t kReverseChunkBytes = 100u << 20;
    static constexpr size_t kReverseChunkMaxFrames = 64;
    static constexpr size_t kReverseChunkMinFrames = 4;
    // Sound is decoded once the ring has room for this much.
    static constexpr double kAudioMinRoomSeconds = 0.1;
    // The thread looks at the clock this often while it runs (end of item, stale frames).
    static constexpr double kClockWake = 0.02;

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
    struct ChunkFrame {
        int64_t tick = 0; // the picture's timestamp
        double time = 0;
        double duration = 0;
        ff::FramePtr frame;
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

    // Backwards: queues the next picture, or decodes the chunk after this one while the queue is full.
    bool reverseWork();
    bool reverseStep();
    // Backward decoding reached the file's first picture: the clock is no longer held at the earliest one.
    void noteReverseExhausted();
    bool decodeReverseChunk(std::deque<ChunkFrame>& into);
    size_t reverseChunkFrames() const;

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

    std::deque<ChunkFrame> chunk_;     // increasing times; shown last first
    std::deque<ChunkFrame> nextChunk_; // the frames before chunk_, decoded ahead
    bool nextChunkReady_ = false;
    // The next chunk to decode holds the frames that start before this tick of the video stream.
    int64_t reverseUpperTick_ = 0;
    bool reverseAtStart_ = false; // no frame before reverseUpperTick_
};

} // namespace av_detail
