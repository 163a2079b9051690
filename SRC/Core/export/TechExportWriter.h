#pragma once

// The export job's output file behind one interface: the animated GIF, the asset writer (MOV, MP4, M4V with
// the codecs it takes) or the media-library encoder (every other file).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QSizeF>
#include <QString>

#include "foundation/QVError.h"

class PixelBuffer;

enum class TechExportWriterKind { Gif, AssetWriter, MediaLibrary };

// What the job settled on for its file.
struct TechExportWriterSettings {
    QString path;
    QSizeF size;  // pixels, both sides even
    float fps = 0;
    QString videoCodec;
    int videoBitRate = 0; // kbit/s
    QString audioCodec;
    int audioBitRate = 0; // kbit/s
    int sampleRate = 0;   // Hz; 0: no sound
    int channels = 2;
    QString channel;      // the channel name the count came from ("Mono", "Stereo", ...)
    float keyFrameInterval = 0;
    int64_t gifFrameCount = 0;
};

// One output file. Made unopened by the job's writer factory, owned by the job; opened, fed and ended on the
// job's writing queue, cancelled under the job's sink lock from any thread. After a failure or cancel it
// takes nothing more. Failures are texts, which the job reports as its encoder error.
class TechExportWriter {
public:
    struct Events {
        // A failure met inside one of the calls below (on the caller's thread).
        std::function<void(const QString& message)> failed;
        // A failure met on a thread of the writer's own: the job stops at once.
        std::function<void(const QVError& error)> failedElsewhere;
    };
    using Done = std::function<void(const std::optional<QString>& failure)>;
    using Progress = std::function<void(float fraction)>;

    virtual ~TechExportWriter() = default;

    // False when the file cannot be written (the failure went to `events.failed`).
    virtual bool open(const TechExportWriterSettings& settings, Events events) = 0;
    // Samples per channel one sound block should hold; 0 when the writer names none.
    virtual int audioFrameSize() const { return 0; }
    // Pictures as planar 4:2:0 (true) or BGRA (false); valid after open.
    virtual bool takesPlanes() const = 0;
    // One picture at `seconds` (project time). True when it went into the file: a writer of a timed stream
    // never writes a picture that is not after the last one.
    virtual bool writePicture(const std::shared_ptr<PixelBuffer>& picture, double seconds) = 0;
    // `frames` interleaved float frames of `channels` channels starting at `seconds`.
    virtual void writeAudio(const float* samples, int64_t frames, int channels, int sampleRate, double seconds) = 0;
    // Ends the file: `done` runs once, on this thread or the writer's own, with the failure when there is one
    // (what it left of the file is cleaned up by then); `progress` reports the ending from 0 to 1.
    virtual void finish(Done done, Progress progress) = 0;
    // Stops writing; the job removes the file.
    virtual void cancel() = 0;

    // The standard writers: TechExportGifWriter, TechExportAssetWriter, TechExportMediaWriter.
    static std::unique_ptr<TechExportWriter> make(TechExportWriterKind kind);
};

using TechExportWriterFactory = std::function<std::unique_ptr<TechExportWriter>(TechExportWriterKind kind)>;
