#pragma once

// The encoder of the quick single-file convert: decoded 32-bit BGRA pictures and blocks of 16-bit mono sound
// go into one MOV, MP4 or M4V file through our asset writer. At exactly 44100 Hz the asset writer carries
// picture and sound straight into the output; at any other rate it writes the picture alone into a private
// temporary file, AudioWriter encodes the sound with the media-library encoder into a second one, and a mux
// command joins the two into the output at the finish.
//
// One writer per job, owned by the quick convert (shared_ptr). Every operation but cancel runs on the convert's
// work queue, one after the other; cancel may come from any thread. Every failure (a writer or encoder that does
// not start, a refused append, a trailer or a mux that fails) reaches the finish handler as an error.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QSizeF>
#include <QString>

#include "foundation/QVError.h"

class AssetWriter;
class PixelBuffer;
class VideoEncode;

// The media-library sound encoder of the quick path: mono 16-bit blocks into one sound file whose muxer the
// path's extension picks. Owned by its QVAssetWrite; same thread rules.
class AudioWriter {
public:
    AudioWriter();
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Opens the encoder for sound only (bit rate in kbit/s); the failure text of the encoder otherwise.
    QVResult<void> exportAudioWithOutputPath(const QString& path, const QString& audioCodec, int sampleRate,
                                             const QString& channel, int bitRate);
    // `length` mono samples at `rate` Hz (0: the writer's own rate) placed at `time` seconds.
    void addAuioData(const void* data, int length, float time, int rate = 0);
    // Drains the encoder and writes the trailer; the first failure of the whole run otherwise.
    QVResult<void> endWrite();
    // Stops the encoder and removes its file; any thread.
    void cancel();

    // Samples per block the encoder wants (1024 when its codec has no fixed size).
    int frameSize() const { return frameSize_; }
    int sampleRate() const { return sampleRate_; }

private:
    std::unique_ptr<VideoEncode> encoder_;
    int frameSize_ = 1024;
    int sampleRate_ = 0;
};

class QVAssetWrite {
public:
    // (no error): the output is complete; else why it is not (the output is then absent).
    using FinishHandler = std::function<void(const std::optional<QVError>& error)>;

    QVAssetWrite();
    ~QVAssetWrite();
    QVAssetWrite(const QVAssetWrite&) = delete;
    QVAssetWrite& operator=(const QVAssetWrite&) = delete;

    // YES only for extension "mov", "mp4" or "m4v" (any case), video "H264", "H265" or a name longer than
    // "Apple ProRes" that contains it, and audio "AAC" or "Linear PCM".
    static bool isSupportWithFormat(const QString& extension, const QString& videoCodec, const QString& audioCodec);

    // Prepares the files and starts writing (size in pixels, frame rate per second, bit rates in kbit/s, sample
    // rate in Hz, channel "Mono" or anything else for stereo). NO when the size is not one the engine writes:
    // nothing is left behind then. A writer that cannot start (a muxer refusing the streams, no temporary
    // file) answers YES with startError() set; its finish reports that error.
    bool exportWithPath(const QString& path, const QSizeF& outputSize, float fps, const QString& videoCodec,
                        int videoBitRate, const QString& audioCodec, int audioBitRate, int sampleRate,
                        const QString& channel);
    std::optional<QVError> startError() const;

    // One picture at `time` seconds; a missing buffer or one of 10 pixels or fewer either way is dropped.
    // The picture is converted and encoded before the call returns (the buffer stays the caller's).
    void addVideoFrame(const std::shared_ptr<PixelBuffer>& buffer, float time);
    // `length` mono 16-bit samples at inputSampleRate() placed at `time` seconds.
    void addAuioData(const void* data, int length, float time);
    // The rate of the sound handed to addAuioData (Hz); the output's rate unless set. The sound is resampled.
    int inputSampleRate() const { return inputSampleRate_ > 0 ? inputSampleRate_ : sampleRate_; }
    void setInputSampleRate(int rate) { inputSampleRate_ = rate; }

    // Finishes the encoders and the files; `handler` runs once when the output is complete or has failed: on
    // this thread when the asset writer carries the sound, else where the mux command completes (the main
    // queue). Temporary files are removed in every case.
    void finishedWithCompletionHandler(FinishHandler handler);
    // Stops writing (a running mux too) and removes the output and the temporary files. Any thread; a finish
    // handler not yet called then gets a cancelled error.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

    float keyFrameInterval() const { return keyFrameInterval_; }
    // Frames between key frames for H.264; 0 means one a second.
    void setKeyFrameInterval(float frames) { keyFrameInterval_ = frames; }
    int audioFrameSize() const { return audioFrameSize_; }
    QString tempVideoPath() const { return tempVideoPath_; }
    QString tempAudioPath() const { return tempAudioPath_; }
    QString exportPath() const { return exportPath_; }
    QString fileType() const { return fileType_; }
    float fps() const { return fps_; }
    bool isHadAudioTrack() const { return isHadAudioTrack_; }
    int64_t videoFramesWritten() const;

private:
    QVResult<void> startWriter(const QSizeF& size, const QString& videoCodec, int videoBitRate,
                               const QString& audioCodec, int audioBitRate, const QString& channel);
    void fail(const QVError& error);
    void removeTemporaries();

    float keyFrameInterval_ = 0;
    int audioFrameSize_ = 1024;
    QString tempVideoPath_;
    QString tempAudioPath_;
    QString exportPath_;
    QString fileType_;
    float fps_ = 0;
    int fpsNum_ = 25;
    int fpsDen_ = 1;
    int sampleRate_ = 0;
    int inputSampleRate_ = 0;
    bool isHadAudioTrack_ = false;
    bool started_ = false;
    std::atomic<bool> finishing_{false};
    std::atomic<bool> cancelled_{false};

    // Made by exportWithPath before any cancel can arrive, kept until destruction: cancel may use them.
    std::unique_ptr<AssetWriter> writter_;
    std::unique_ptr<AudioWriter> audioWriter_;

    mutable std::mutex mutex_;
    // Guarded by mutex_: the first failure.
    std::optional<QVError> error_;
    // The running mux, shared with its completion, which lets it go.
    struct MuxSlot;
    std::shared_ptr<MuxSlot> mux_;
};
