#pragma once

#include <limits>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include "av/StreamTicks.h"
#include "values/DecodeFrame.h"

struct AVFrame;
struct AVStream;

// One point of a speed curve: from `start` (media seconds) on, media runs at `speed`. `reserved` is kept
// for stored curves and read by nothing.
struct VideoSpeedPoint {
    float start = 0;
    float speed = 1;
    float reserved = 0;
};

// The engine's decoder of one media file on the FFmpeg libraries: opens the file's video and sound (each
// side on its own demuxer), probes its media facts, decodes pictures at a play time, forward frame by frame
// or after accurate and fast seeks, and hands them out as DecodeFrame records (planar YUV 4:2:0 in the
// stream's own matrix and range; other layouts are scaled to it); reads the sound in blocks of 16-bit
// interleaved samples at the format fixed by open, forwards or backwards.
//
// Owned by one owner (std::unique_ptr from create()), which drives it from one serial queue of its own; no
// operation takes a lock. The busy and stop flags are atomics so that a stray call from elsewhere cannot race
// on them, but the object as a whole is not thread-safe. The plain public fields are its state, read by the
// owner; only the object itself writes them, except useHardware, threadLimit, videoFailed (before a probe),
// openVideo, fpsScale and pixelBufferHook, which the owner sets before opening.
class VideoDecode {
public:
    static std::unique_ptr<VideoDecode> create();
    ~VideoDecode();
    VideoDecode(const VideoDecode&) = delete;
    VideoDecode& operator=(const VideoDecode&) = delete;

    // ---- opening and probing ----

    // Opens video and sound; `channels` and `sampleRate` fix the format of all sound read later. False for
    // an empty path, a file that cannot be opened or whose streams cannot be read, when neither video nor
    // sound opens, and when the object was opened before. Sound without video gives true with videoFailed;
    // video without sound gives true with noAudio.
    bool open(const QString& path, int channels, int sampleRate);
    // The same with the sound side reading the video demuxer instead of opening its own.
    bool openShared(const QString& path, int channels, int sampleRate);
    // Fills the probe results below; an empty text on success, else the first failing step's text.
    // videoFailed, set beforehand, restricts the probe to the sound.
    QString probe(const QString& path);
    // probe()'s text for a file with no video stream (a video probe then stops before the sound).
    static constexpr const char* kNoVideoStreamText = "Find not video stream";
    // The container duration in whole seconds, truncated (10.7 s gives 10); 0 when unknown.
    double duration() const;
    // Reads every remaining video packet and returns their count / frameRate. Consumes the demuxer: for a
    // freshly opened object that is discarded afterwards.
    double countVideoFrames();
    // Time base (seconds per tick) and frame rate (capped at 60) of a stream; each output may be null.
    static void streamTiming(const AVStream* stream, double* frameRate, double* timeBase, double defaultTimeBase);
    // The video decoder's size; (0, 0) before it opened.
    QSizeF videoSize() const;
    // Releases everything the object opened. Idempotent; the destructor calls it.
    void close();

    // ---- video decoding and seeking (play times and media times in seconds) ----

    // Makes the frame that covers the media time of play time t current.
    bool frameAtTime(double t);
    // Advances currentFrameIndex by one and makes the frame for it current.
    bool nextFrame();
    // Decodes forward until a frame for media time m comes out. False at the end of the file (the previous
    // picture stays current).
    bool decodeTo(double m);
    // False at once while stopRequested is set; otherwise seekTo(accurate && !videoFailed, false, t).
    bool seek(double t, bool accurate);
    // Accurate: the frame that covers t; not accurate: a frame within 0.2 s of t, else the key frame at or
    // before t. Moves the sound to the picture when they drifted apart. Where the demuxer cannot seek (FLV1
    // video in "swf" files), a later time is decoded on to and an earlier one read again from the file's
    // start. False when a stop request interrupts it.
    bool seekTo(bool accurate, bool ignoreStopRequest, double t);
    // The video alone, through the demuxer: nothing when the current picture covers t; otherwise a seek to
    // the key frame at or before t and a decode to t (accurate) or to the first picture after it. The sound
    // is left where it is. False when the video side is not open or a stop request interrupts it.
    bool seekVideo(double t, bool accurate);
    // Whether reaching media time m by decoding on from the current picture costs more than a seek: m lies
    // past the next key frame after the picture (as the demuxer's index knows it) or, without one in the
    // index, more than kDecodeAheadLimit ahead. False for times the picture covers or that lie before it.
    static constexpr double kDecodeAheadLimit = 2.0;
    bool seekIsCheaper(double m) const;
    // Whether the demuxer can seek the video (false for FLV1 video in "swf" files: every seek decodes).
    bool demuxerSeeks() const;
    // Every picture of the file has been handed out and the current one is the last (until a seek).
    bool videoEnded() const;
    // The current picture; the caller gives the record back with releaseFrame.
    DecodeFrame currentFrame();
    // Frees what the record owns (or hands its pixel buffer back through pixelBufferHook).
    void releaseFrame(DecodeFrame& frame);
    // A hold of its own on the memory of a picture handed out without a copy (frameRef): its planes stay valid
    // and unchanged while the hold lives, after the record is released. Null for any other record.
    static std::shared_ptr<const void> holdPictureMemory(const DecodeFrame& frame);
    // Converts RGBA pixels (rows of 4 x width bytes) to one planar 4:2:0 allocation at plane0 (rows 64-byte
    // aligned; BT.601 for SD sizes, BT.709 for HD, limited range). The caller frees plane0 with av_free (or
    // releaseFrame).
    static DecodeFrame imageToYUV(const uint8_t* rgba, float width, float height);

    // ---- sound: blocks of 16-bit interleaved samples at targetChannels and targetSampleRate ----

    // The next block after (reversed: before) the current audio frame; empty at the end of the file, without
    // sound, or while the sound side is busy. At most one record; free each with releaseAudio.
    std::vector<DecodeFrame> readAudio(bool reverse);
    // The block for play time t: the current audio frame when it covers t, else the next decoded frame
    // (after a demuxer seek when t lies before it or more than half a frame past its end). Reversed, the
    // samples run backwards and the block's time is one block earlier than the frame's.
    std::vector<DecodeFrame> decodeAudioAt(bool reverse, double t);
    // Decodes the next audio frame and makes it current. dataSize -1 on failure; 0 with a resampler (no
    // samples); without one the frame's own samples, interleaved, in `data`.
    DecodeFrame decodeAudioFrame();
    // Moves the sound so that the next frame decoded lies at or after media time t.
    void seekAudio(double t);
    // Frees the samples of a sound record (system allocator).
    static void releaseAudio(DecodeFrame& frame);

    // ---- speed curve (play time <-> media time) ----

    // Takes the curve; sets baseSpeed and currentSpeed for play time t and seeks to t unless stopRequested.
    void setSpeedPoints(std::vector<VideoSpeedPoint> points, double t);
    const std::vector<VideoSpeedPoint>& speedPoints() const { return speedPoints_; }
    double mediaTimeForPlayTime(double t) const;
    double playTimeForMediaTime(double m) const;
    double speedAtPlayTime(double t) const;
    double speedAtMediaTime(double m) const;

    // The video stream's ticks, in media seconds: which picture covers a time is decided on them (a picture
    // counts from its own tick on). Fixed at open.
    const StreamTicks& ticks() const { return ticks_; }
    // Frame indices: index = play time x fps, truncated, then corrected by a step so that an index counts
    // once its own time's tick is reached: the index of a picture's rounded start (and of any time in its
    // tick) is that picture's.
    int64_t frameIndexForPlayTime(double t) const;
    double playTimeForFrameIndex(int64_t index) const;
    double mediaTimeForFrameIndex(int64_t index) const;
    int64_t frameIndexForMediaTime(double m) const;
    double currentMediaTime() const { return mediaTimeForFrameIndex(currentFrameIndex); }

    // Media time of the current audio frame (the reading position of the sound); NaN without sound.
    double currentAudioTime() const;
    // Diagnostics: frames taken out of the video decoder and demuxer seeks of the video side so far.
    uint64_t decodedFrameCount() const { return decodedFrames_; }
    uint64_t demuxerSeekCount() const { return demuxerSeeks_; }

    // ---- video state ----
    int videoStreamIndex = -1;
    double frameRate = 0;       // of the video stream, at most 60
    double fps = 25;            // frameRate x fpsScale once the video is open
    double fpsScale = 1.0;
    double videoTimeBase = 0;   // seconds per tick
    int64_t videoStartTime = 0; // ticks
    float width = 0;            // size of the video decoder after it opened
    float height = 0;
    float rotation = 0;         // degrees clockwise
    int threadLimit = 0;        // decoding threads at most (0: one per CPU and one more, up to 16)
    bool useHardware = true;    // this build has no hardware decoder: every stream decodes in software
    bool videoFailed = false;
    // Set false before open by owners that read sound only: the video stream is then left closed (open
    // sets videoFailed), so no video decoder or its threads exist.
    bool openVideo = true;
    QString extension;

    // ---- sound state ----
    int targetChannels = 0;
    int targetSampleRate = 0;
    // Set before open: resampled sound comes as interleaved 32-bit float instead of signed 16-bit.
    bool floatSamples = false;
    int audioStreamIndex = -1;
    double audioTimeBase = 0;
    int64_t audioStartTime = 0;
    bool noAudio = false;
    bool shareFormatContext = false;
    // Container tags "artist", "title", "album", "TYER", "Tagging time" and the first attached picture.
    QString artist, title, album, year, taggingTime;
    QByteArray coverPicture;

    // ---- probe results ----
    int videoCodecId = 0;
    float videoWidth = 0;
    float videoHeight = 0;
    int64_t videoBitRate = 0;   // kbit/s, measured from the packets when the stream tells none
    double probeFrameRate = 0;
    // Seconds the file holds: the streams' own length with their start taken off, cut to the end of the last
    // packet where the header claims more; 0 when unknown.
    double probeDuration = 0;
    // The length the header claims (start taken off) where it is more than the packets hold by over a second;
    // 0 otherwise.
    double probeClaimedDuration = 0;
    // A picture, and a block of sound, came out of the decoders.
    bool videoDecodable = false;
    bool audioDecodable = false;
    // Frames from the first key frame to the next, counted on the packets' key flags over at most ten seconds
    // of the stream (up to the end when it holds no second key frame in that span).
    double keyFrameInterval = 0;
    int probePacketsRead = 0;    // video packets the probe took from the demuxer
    int audioCodecId = 0;
    int sampleRate = 0;
    int channels = 0;
    int64_t audioBitRate = 0;   // kbit/s, at least 1 for a stream of any bits
    int videoAngle = 0;
    bool hasAudio = false;

    // ---- playback state ----
    int64_t currentFrameIndex = -1;
    std::atomic<bool> videoBusy{false};
    std::atomic<bool> audioBusy{false};
    std::atomic<bool> stopRequested{false};
    double baseSpeed = 1.0;
    double currentSpeed = 1.0;
    // Called with (buffer, 0) when a pixel-buffer record is handed out and (buffer, 1) when it comes back.
    std::function<void(void* buffer, int release)> pixelBufferHook;

private:
    VideoDecode();
    struct Private;

    bool openVideoStream();
    bool openCodec(bool useHardware);
    bool openAudioStream(const QString& path);
    bool openAudioDecoder(int streamIndex);
    void closeAudio();
    // Moves the sound next to the picture after a seek (reference time ref, media seconds).
    void resyncAudio(bool accurate, double ref);
    // Reads audio packets until a frame comes out and makes it current; false at the end or on a failed send.
    bool decodeNextAudioFrame();
    // Records the frame of the first packet after open; trims a later decode of that packet the same way.
    void noteFirstAudioFrame(AVFrame* f);
    // Seeks the sound so that the next packet starts at or before media time m and the block expected to
    // start at blockStart (a little earlier for decoders that need a preroll); false when the stream has no
    // packet to start from.
    bool seekAudioBefore(double m, double blockStart);
    // Decodes forward until the audio frame covers media time m (or starts after it); false at the end.
    bool decodeAudioCovering(double m, double before = std::numeric_limits<double>::infinity());
    // The current audio frame's samples as one interleaved system allocation in the decoder's own format;
    // nullptr when it has none or they exceed maxBytes. *bytes receives the size.
    void* copyAudioFrameSamples(size_t maxBytes, size_t* bytes) const;

    enum class LoopResult { Found, EndOfFile, Stopped };
    struct LoopOptions {
        bool holdPackets = true;     // hold packets that end before the target instead of decoding them
        bool firstFrameEnds = false; // the first frame out is taken, whatever its time
        bool honourStop = false;
        bool lastFrameAtEnd = false; // a target past the last frame finds that frame
    };
    LoopResult decodeLoop(double target, const LoopOptions& options);
    // `label` is the debug line that names the seek.
    bool seekDemuxer(double t, bool honourStop, const char* label = "decode seek:1");
    // Opens the video's input again at the file's start (the sound follows when it shares the input).
    bool restartVideoInput();
    double pictureTime() const;
    double pictureDuration() const;
    // The picture's tick and the tick where the next picture starts, counted from videoStartTime.
    int64_t pictureTick() const;
    int64_t pictureEndTick() const;
    bool pictureCovers(double m) const;
    // The frame index of play time t (media time m).
    int64_t frameIndexAt(double t, double m) const;

    std::unique_ptr<Private> d_;
    std::vector<VideoSpeedPoint> speedPoints_;
    StreamTicks ticks_;
    uint64_t decodedFrames_ = 0;
    uint64_t demuxerSeeks_ = 0;
    bool opened_ = false;
};
