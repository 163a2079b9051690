#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QSizeF>
#include <QString>

#include "Core/audio/AudioMerge.h"

class AssetReader;
class AssetReaderTrackOutput;
class QVPixelBufferFrame;
class SampleBuffer;
namespace soundtouch {
class SoundTouch;
}

// Reads one media file for the quick convert: 32-bit BGRA pictures paced by a play clock, and sound as 16-bit
// mono chunks of audioFrameSize samples, play time mapped to media time through speed points (the sound
// time-stretched where the speed is not 1). Created ready but not started. Not thread-safe: one thread at a
// time (the quick convert's work queue).
class QVAssetDecode {
public:
    struct SpeedPoint {
        double time = 0;  // media seconds where the speed begins
        double value = 1; // speed factor
    };

    // None for a missing path, a "3gp" or "ts" file, an unreadable file, a duration below 0.1 s or a video
    // size that is not usable. A zero output size means the video's own size.
    static std::shared_ptr<QVAssetDecode> initWithFilePath(const QString& path, const QSizeF& outputSize,
                                                           long sampleRate, int audioFrameSize);
    static std::shared_ptr<QVAssetDecode> initWithFilePath(const QString& path, long sampleRate, int audioFrameSize)
    {
        return initWithFilePath(path, QSizeF(0, 0), sampleRate, audioFrameSize);
    }
    ~QVAssetDecode();
    QVAssetDecode(const QVAssetDecode&) = delete;
    QVAssetDecode& operator=(const QVAssetDecode&) = delete;

    // Only before start: read [start, start + duration) / from `seconds` to the end.
    void setTimeRange(double start, double duration);
    void setSeekTime(float seconds);
    void start();
    void stop();
    bool isReading() const;

    float duration() const { return duration_; }
    float inputFPS() const { return inputFPS_; }
    float outoutFPS() const { return outoutFPS_; }
    void setOutoutFPS(float fps) { outoutFPS_ = fps; }
    QSizeF videoSize() const { return videoSize_; }
    int orientation() const { return orientation_; }
    long sampleRate() const { return sampleRate_; }
    int audioFrameSize() const { return audioFrameSize_; }
    float currentTime() const { return currentTime_; }
    void setCurrentTime(float seconds) { currentTime_ = seconds; }
    const std::vector<SpeedPoint>& speeds() const { return speeds_; }
    void setSpeeds(std::vector<SpeedPoint> points);
    float audioLastPosition() const { return audioLastPosition_; }
    void setAudioLastPosition(float seconds) { audioLastPosition_ = seconds; }
    bool isStopDecode() const { return isStopDecode_; }

    // The speed map (media times include the range start).
    double videoTimeForPlayTime(double playTime) const;
    double playTimeForVideoTime(double videoTime) const;
    float fetchSpeedWithVideoTime(float videoTime) const;

    // The first frame at or after the current play time's media time, held while it still is; none at the
    // end. `finished` becomes true once the reader has completed.
    std::shared_ptr<QVPixelBufferFrame> readNextVideoDataAndIsFinished(bool* finished);
    // The next picture without pacing; none at the end.
    std::shared_ptr<QVPixelBufferFrame> fetchPixelBuffer();
    std::shared_ptr<QVPixelBufferFrame> pixelBufferFrame(const std::shared_ptr<SampleBuffer>& buffer) const;
    // The next sound buffer's chunks; empty past audioLastPosition; none when not reading or at the end.
    std::optional<AudioChunkList> readNextAudioData();
    // Chunks of exactly audioFrameSize samples covering about `maxTime` seconds of sound.
    AudioChunkList readNextAudioWithMaxTime(float maxTime);

private:
    QVAssetDecode() = default;
    double rangeStart() const;

    QString filePath_;
    std::shared_ptr<AssetReader> reader_;
    std::shared_ptr<AssetReaderTrackOutput> videoOutput_;
    std::shared_ptr<AssetReaderTrackOutput> audioOutput_;
    float duration_ = 0;
    float inputFPS_ = 0;
    float outoutFPS_ = 0;
    QSizeF videoSize_{0, 0};
    int orientation_ = 0;
    long sampleRate_ = 0;
    int clampedRate_ = 44100;
    int audioFrameSize_ = 1024;
    float currentTime_ = 0;
    std::vector<SpeedPoint> speeds_;
    float audioLastPosition_ = 0;
    bool isStopDecode_ = false;
    std::shared_ptr<QVPixelBufferFrame> pixelFrame_;
    AudioMerge audioMerge_;
    std::unique_ptr<AudioMerge> dealMerge_;
    std::unique_ptr<soundtouch::SoundTouch> stretcher_;
    float audioSpeed_ = 1;
};
