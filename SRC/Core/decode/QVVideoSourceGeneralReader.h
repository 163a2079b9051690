#pragma once

#include <memory>

#include <QString>

class AssetReader;
class AssetReaderTrackOutput;
class MediaAsset;
class SampleBuffer;

// Reads one media file forward through an asset reader and answers requests for the sample buffer at a time
// from a sliding position: a request at or up to five seconds after the current buffer steps forward, anything
// else restarts the reader just before the time. Sound comes as 16-bit interleaved stereo at 44100 Hz; pictures
// as 32-bit BGRA at the video's own size.
//
// Once a stream has nothing left (its end, or a restart past it), a request for a time it had before that
// point restarts the reader too, rather than finding nothing until a request leaves the window.
// Sound and pictures keep separate positions (the sound cursor is currentTime() and presentEndDuration(), the
// picture cursor videoCurrentTime() and videoPresentEndDuration()); one reset restarts both.
// Owned by its client (a video reader of the render pipeline). The two copy operations may be called from any
// thread and are serialised; the other operations belong to the owner's thread, before or between copies.
class QVVideoSourceGeneralReader {
public:
    // Positions without a buffer after them.
    static constexpr double kNoNextBufferTime = 36000;
    // How far ahead of the current buffer a request is served by stepping forward.
    static constexpr double kForwardWindowSeconds = 5;

    // Null when the file cannot be read or has neither sound nor video.
    static std::unique_ptr<QVVideoSourceGeneralReader> generalReaderWithFilePath(const QString& path);
    // The window rule on truncated milliseconds: true when `requested` lies before `current` or more than five
    // seconds after it.
    static bool needsReset(double requested, double current);

    ~QVVideoSourceGeneralReader();
    QVVideoSourceGeneralReader(const QVVideoSourceGeneralReader&) = delete;
    QVVideoSourceGeneralReader& operator=(const QVVideoSourceGeneralReader&) = delete;

    const QString& filePath() const;
    // Stores the path and restarts the reader at 0.
    void setFilePath(const QString& path);
    // Restarts reading at `seconds`; the new value of didFinishedInit().
    bool resetReaderFromTime(double seconds);
    bool didFinishedInit() const;

    // One step of a stream: pictures move next to current and read a new next; sound reads one buffer that
    // becomes both current and next.
    void decodeNextFrame();
    void decodeNextAudioFrame();

    // The current buffer after positioning at `seconds` (the picture that covers the time, the first sound
    // buffer that starts at or after it), or null. The caller gets its own reference.
    std::shared_ptr<SampleBuffer> copyNextPixelBufferForTime(double seconds);
    std::shared_ptr<SampleBuffer> copyNextAudioBufferForTime(double seconds);

    std::shared_ptr<SampleBuffer> sampleBuffer() const;
    std::shared_ptr<SampleBuffer> nextSampleBuffer() const;
    double currentTime() const;
    double presentEndDuration() const;
    std::shared_ptr<SampleBuffer> videoSampleBuffer() const;
    std::shared_ptr<SampleBuffer> nextVideoSampleBuffer() const;
    double videoCurrentTime() const;
    double videoPresentEndDuration() const;

    double preTime() const;
    void setPreTime(double t);

    std::shared_ptr<const MediaAsset> asset() const;
    // The reader of the last reset (a new one after each reset).
    std::shared_ptr<AssetReader> reader() const;

    struct Impl;

private:
    QVVideoSourceGeneralReader();
    std::unique_ptr<Impl> d_;
};
