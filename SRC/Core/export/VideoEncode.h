#pragma once

// The media-library encoder: writes one output file from codec display names ("H264", "AAC", "MPEG Audio",
// ...) through our asset writer, taking planar 4:2:0 (or packed RGB) pictures and interleaved 16-bit sound
// with their times; and reads an input file's stream parameters (probeInput). Owned by its user (the export
// job holds it in `videoEncode`).
//
// Threads: openOutput and finish on the owner's queue; video writes from one thread and audio writes from
// one thread (they may differ and run at the same time); cancel from any thread. Failures reach the owner
// through the callback, once, with the library's reason in the message.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QString>

struct DecodeFrame;
class AssetWriter;
class PixelBuffer;

// (owner, finished, error, message, progress 0..1)
using VideoEncodeCallback = void (*)(void* owner, bool finished, bool error, const QString& message, float progress);

class VideoEncode {
public:
    VideoEncode();
    ~VideoEncode();
    VideoEncode(const VideoEncode&) = delete;
    VideoEncode& operator=(const VideoEncode&) = delete;

    // The FFmpeg codec id (AVCodecID) of a display name, compared exactly; 0 (none) for any other name.
    static int codecIdForName(const QString& name);

    // Opens the output and writes its header. An empty video codec name writes sound only. Sizes and rates as
    // the export asks them (size in pixels, fps frames per second, bit rates in kbit/s). On failure the
    // callback gets (owner, NO, YES, text, 0), the partial file is removed and NO is returned.
    bool openOutput(const QString& path, const QString& videoCodec, int videoKbps, const QString& audioCodec,
                    int sampleRate, float width, float height, float fps, const QString& channelName, int audioKbps,
                    VideoEncodeCallback callback, void* owner);
    // One picture (type YUV420 planes, or PackedRGB of 3 or 4 bytes a pixel) at record.time seconds. The
    // record's memory is read before the call returns and stays the caller's. Pictures whose frame slot at
    // the output rate was already written are dropped, so timestamps always rise.
    void writeVideoFrame(DecodeFrame record);
    // One 4:2:0 picture at `seconds`, dropped as above. The buffer goes to the encoder by reference, not
    // copied: nothing may write it while the encoder holds it (a pooled buffer, handed on).
    void writePixelBuffer(const std::shared_ptr<const PixelBuffer>& picture, double seconds);
    // Mixes `count` records of 16-bit interleaved sound (each dataSize samples per channel) and writes them.
    void writeAudio(const DecodeFrame* records, int count, int sampleRate, int channels, int samples, float time);
    // One block of interleaved 16-bit sound; time places it in blocks of `samples` (a pause leaves silence).
    void writeAudioSamples(const int16_t* data, int samples, int sampleRate, int channels, float time);
    // Drains the encoders, writes the trailer and closes the file. NO (reported through the callback unless a
    // failure was reported already) when anything failed; the file is then removed.
    bool finish();
    // Stops writing and removes the partial output. Any thread; later writes do nothing.
    void cancel();

    // Reads the input's stream parameters into the probe fields. Empty on success, else the failure text.
    QString probeInput(const QString& path, bool skipFrameCount);

    // Request fields.
    float keyFrameInterval() const { return keyFrameInterval_; }
    void setKeyFrameInterval(float frames) { keyFrameInterval_ = frames; }
    bool noVideo() const { return noVideo_; }
    void setNoVideo(bool v) { noVideo_ = v; }
    bool noAudio() const { return noAudio_; }
    void setNoAudio(bool v) { noAudio_ = v; }
    // Samples per channel that one audio call should hold (the encoder's frame size); set by openOutput.
    int audioFrameSize() const { return audioFrameSize_; }
    // The encoded picture size and sound format chosen by openOutput.
    int encodedWidth() const { return encodedWidth_; }
    int encodedHeight() const { return encodedHeight_; }
    int encodedSampleRate() const { return encodedSampleRate_; }
    int encodedChannels() const { return encodedChannels_; }
    // The first failure text, empty while none.
    QString lastError() const;

    // Probe fields.
    int videoCodecId() const { return videoCodecId_; }
    float width() const { return width_; }
    float height() const { return height_; }
    int64_t videoBitRate() const { return videoBitRate_; }  // kbit/s
    float frameRate() const { return frameRate_; }
    float duration() const { return duration_; }            // whole seconds
    float sourceKeyFrameInterval() const { return sourceKeyFrameInterval_; }
    int audioCodecId() const { return audioCodecId_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    int64_t audioBitRate() const { return audioBitRate_; }  // kbit/s
    int rotation() const { return rotation_; }               // degrees 0..359
    int64_t estimatedTotalFrames() const { return estimatedTotalFrames_; }
    float frameDuration() const { return frameDuration_; }   // seconds per tick of the video stream
    double audioTickDuration() const { return audioTickDuration_; }

private:
    QString openStreams(const QString& path, const QString& videoCodec, int videoKbps, const QString& audioCodec,
                        int sampleRate, float width, float height, float fps, const QString& channelName, int audioKbps);
    void reportFailure(const QString& text);
    void release();

    std::unique_ptr<AssetWriter> writer_;
    VideoEncodeCallback callback_ = nullptr;
    void* owner_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> failureReported_{false};
    mutable std::mutex errorMutex_;
    QString lastError_; // guarded by errorMutex_

    // Request, kept from openOutput.
    float keyFrameInterval_ = 0;
    bool noVideo_ = false;
    bool noAudio_ = false;
    int audioFrameSize_ = 0;
    int encodedWidth_ = 0;
    int encodedHeight_ = 0;
    int encodedSampleRate_ = 0;
    int encodedChannels_ = 0;
    int fpsNum_ = 25;
    int fpsDen_ = 1;
    // Where the next audio block goes, in samples per channel; touched by the audio writing thread only.
    int64_t audioNextSample_ = 0;

    // Probe results.
    int videoCodecId_ = 0;
    float width_ = 0;
    float height_ = 0;
    int64_t videoBitRate_ = 0;
    float frameRate_ = 0;
    float duration_ = 0;
    float sourceKeyFrameInterval_ = 0;
    int audioCodecId_ = 0;
    int sampleRate_ = 0;
    int channels_ = 2;
    int64_t audioBitRate_ = 0;
    int rotation_ = 0;
    int64_t estimatedTotalFrames_ = 0;
    float frameDuration_ = 0.04f;
    double audioTickDuration_ = 0;
    QString probedPath_;
};
