#pragma once

// The asset-writer encoder: writes MOV, MP4 and M4V exports with H.264, H.265 or ProRes and AAC or linear
// PCM. Pictures and sound blocks are queued by the caller into two bounded queues (the producer waits while
// one is full), written by two pulls on the serial queues "videoWriteQueue" and "audioWriteQueue" into two
// private temporary files, and joined into the output at the end. Shared (std::shared_ptr, made by create);
// the export job owns it. Queueing from any one thread per kind; the other calls from the owner's queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QSizeF>
#include <QString>

#include "export/AudioStreamBaseDescriptionTool.h"
#include "foundation/QVError.h"
#include "metal/QVMediaTime.h"

class AudioBufferObject;
class SampleBuffer;
class VideoBufferObject;

class TechAssetEncoder : public std::enable_shared_from_this<TechAssetEncoder> {
public:
    // Items waiting for the writers. The export job's sources keep pictures of their own ahead of it (the
    // decoded clip's queue, the compositor's staged pictures), so two pictures here only bridge the hand-over
    // to the encoder, and cap what waits at two pictures (6 MB at 1080p in 4:2:0, 16 MB in BGRA). Sound
    // blocks are small; 64 hold about 1.5 s at 44.1 kHz.
    static constexpr size_t kVideoQueueCapacity = 2;
    static constexpr size_t kAudioQueueCapacity = 64;
    // The longest a producer waits for room before its item is dropped, which fails the encoder: the
    // export's own frame time-out.
    static constexpr int kQueueWaitMs = 30000;

    using FinishHandler = std::function<void(const QString& path, const std::optional<QVError>& error)>;
    using ProgressHandler = std::function<void(float progress)>;
    // Gets the encoder's first failure (a writer's error, or an item dropped after kQueueWaitMs) once, on the
    // thread that met it (a writer's queue or the producer's).
    using ErrorHandler = std::function<void(const QVError& error)>;

    static std::shared_ptr<TechAssetEncoder> create();
    ~TechAssetEncoder();
    TechAssetEncoder(const TechAssetEncoder&) = delete;
    TechAssetEncoder& operator=(const TechAssetEncoder&) = delete;

    // YES when this encoder writes the file: extension mov, mp4 or m4v (any case), video "H264", "H265" or a
    // name longer than "Apple ProRes" that contains it, audio "AAC" or "Linear PCM".
    static bool isSupportWithFormat(const QString& extension, const QString& videoCodec, const QString& audioCodec);

    // Stores the settings (fps 0 means 25; video kbit/s; audio bits per second; channels 1, 2 or 6). NO for a
    // size that is not normal while there is a video codec.
    bool exportWithPath(const QString& path, QSizeF outputSize, float fps, const QString& videoCodec, int videoBitRate,
                        const QString& audioCodec, int audioBitRate, int sampleRate, int channel,
                        int audioDataType = 2, bool useCabac = false);

    // Set before the sessions start; a failure of a track already started is not reported through it.
    void setErrorHandler(ErrorHandler handler);
    // The first failure of either track so far.
    std::optional<QVError> firstError() const;

    void startVideoSession();
    void startAudioSession();

    // Queue one picture or one sound block (held by the queue until written); ignored after finish or cancel.
    // Waits while the queue is full. NO when the item was not queued (finished, cancelled, dropped after
    // kQueueWaitMs) or the track has failed: the export cannot succeed any more.
    bool encodeFrameWithBuffer(const std::shared_ptr<VideoBufferObject>& buffer, QVMediaTime time);
    bool encodeAudioFrameWithBuffer(const std::shared_ptr<AudioBufferObject>& buffer, QVMediaTime time);

    // A sound block copied from `data`: frames x channels floats (type 4) or 16-bit samples (any other), at
    // this encoder's rate, placed at `position` seconds. Null when it cannot be made.
    std::shared_ptr<SampleBuffer> createAudioSample(const void* data, uint64_t frames, uint64_t channels, double position,
                                                    int audioDataType);
    std::shared_ptr<SampleBuffer> createAudioSample(const void* data, uint64_t frames, double position, int audioDataType)
    {
        return createAudioSample(data, frames, 2, position, audioDataType);
    }
    AudioStreamBasicDescription getFloatABSDFormat() const;
    AudioStreamBasicDescription getAudioFormat() const;

    // Writes what is queued, finishes both files and joins them into the output. `progress` gets the join's
    // 0..1 and `finish` the output path with no error, or the error (the output is then removed); both on the
    // main queue. Temporary files are removed in every case.
    void finishSessionWithHander(FinishHandler finish, ProgressHandler progress);
    // Stops both writers, drops what is queued and removes the temporary files and any partial output. No
    // handler is called afterwards.
    void cancel();

    QString filePath() const { return exportPath_; }
    QString exportPath() const { return exportPath_; }
    QString videoCodec() const { return videoCodec_; }
    QString audioCodec() const { return audioCodec_; }
    QSizeF exportSize() const { return exportSize_; }
    float fps() const { return fps_; }
    int videoBitRate() const { return videoBitRate_; }
    int audioBitRate() const { return audioBitRate_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    bool isHadAudioTrack() const { return isHadAudioTrack_; }
    float keyFrameInterval() const { return keyFrameInterval_; }
    void setKeyFrameInterval(float frames) { keyFrameInterval_ = frames; }
    int audioFrameSize() const { return 0; }
    QString fileType() const { return fileType_; }
    QString tempVideoPath() const;
    QString tempAudioPath() const;

    // Removes the temporary files that encoders of an earlier run left (a crash): the plain files named as
    // this class names them in the private folder "ExportTempFile". Called once at start-up, before any
    // export, and only by the holder of the InstanceLock (otherwise nothing is removed); answers how many.
    static int removeStaleTemporaryFiles();

    // The muxer of the video file: "mov", "mp4" or "ipod" (M4V); exact extension match, MP4 otherwise.
    static QString fetchFileTypeWithVideoCodec(const QString& videoCodec, const QString& filePath);
    // The codec id (AVCodecID) for a video codec name: H.264 unless "H265" or a ProRes name.
    static int fetchVideoCodecWithVideoCodec(const QString& videoCodec);
    // The largest distance between key frames of an H.264 or H.265 file at `fps`, in frames: a key frame at
    // least every quarter of a second (30 fps: 8; 25 and 24 fps: 6). The key-frame interval request is kept
    // but does not change it.
    static int maxKeyFrameIntervalForFps(float fps);

private:
    TechAssetEncoder();
    struct Track;
    void startTrack(const std::shared_ptr<Track>& track);

    QString exportPath_;
    QString videoCodec_;
    QString audioCodec_;
    QSizeF exportSize_;
    float fps_ = 25;
    int videoBitRate_ = 0;
    int audioBitRate_ = 0;
    int sampleRate_ = 0;
    int channels_ = 2;
    bool isHadAudioTrack_ = false;
    float keyFrameInterval_ = 0;
    QString fileType_;

    std::shared_ptr<Track> video_;
    std::shared_ptr<Track> audio_;
    std::atomic<bool> isStopVideo_{false};
    std::atomic<bool> isStopAudio_{false};
    std::shared_ptr<std::atomic<bool>> cancelled_;
};
