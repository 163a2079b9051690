#pragma once

// The export job: one project into one media file. Composed pictures come from a frame source (the project
// compositor in the application) and mixed sound from the project's audio render; both go to one writer
// (TechExportWriter): the asset-writer encoder (MOV, MP4, M4V with the codecs it takes), the media-library
// encoder (every other file), or, in the GIF mode, an animated GIF.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QSizeF>
#include <QString>

#include "values/CMTime.h"
#include "av/PixelBuffer.h"
#include "export/TechExportWriter.h"
#include "foundation/QVError.h"
#include "render/QVWaterMark.h"

namespace gpu {
class Texture;
}
class DispatchQueue;
class QVProject;

// One composed picture for the encoder. Either the BGRA picture (RGB requests) or the three 4:2:0 planes
// (YUV requests: R8 textures, chroma ceil(w / 2) x ceil(h / 2)) are set. The textures are the source's own
// and may be reused for its next picture: the job copies them before the completion returns. A source whose
// pictures are already in memory sets `picture` instead (planar 4:2:0 for YUV requests, BGRA otherwise, of
// any size): the job holds it until it is written and never copies it, so the source must not change it.
struct TechExportFrame {
    double renderTime = 0; // project seconds the picture shows
    std::shared_ptr<gpu::Texture> texture;
    std::shared_ptr<gpu::Texture> yPlane;
    std::shared_ptr<gpu::Texture> uPlane;
    std::shared_ptr<gpu::Texture> vPlane;
    std::shared_ptr<PixelBuffer> picture;
    ColorMatrix matrix = ColorMatrix::BT601; // of the planes
    bool fullRange = false;
};

// Where the job's pictures come from. Made per export by the job's factory (project, render size, the
// export's frame rate) and shared by the job; calls come from the job's frame loop thread.
class TechExportFrameSource {
public:
    using FrameCompletion = std::function<void(const QVResult<TechExportFrame>& frame)>;
    virtual ~TechExportFrameSource() = default;

    // A picture that could not be decoded in time is reported as an error of this domain: the job asks for
    // it again (kTimedOutRetries times) and then fails; it never encodes an older picture in its place.
    static inline const QString kTimedOutDomain = QStringLiteral("TechExportFrameTimedOut");
    static constexpr int kTimedOutRetries = 2;
    // A time past the end of the source's data (a file cut short since it was probed) is reported as an error
    // of this domain: the job ends the pictures and the sound there, and warns.
    static inline const QString kEndOfDataDomain = QStringLiteral("TechExportFrameEndOfData");

    // The picture of the project at `seconds`, with the watermark laid over it, as planes when `isNeedYUV`.
    // The completion runs on any thread, normally once; the job copes with a late, repeated or missing call.
    virtual void encoderForTime(double seconds, const std::optional<QVWaterMark>& waterMark, bool isNeedYUV,
                                FrameCompletion completion) = 0;
    // Warms the source up with one preview picture; the completion may never run (a throttle may drop it).
    virtual void previewForTime(double seconds, std::function<void()> completion) { completion(); }
    // The matrix and range planes should be written with (the encoder's own), set before the first request.
    // A source may ignore it: its planes always carry the matrix and range they were written with.
    virtual void setPlaneEncoding(ColorMatrix matrix, bool fullRange) { (void)matrix, (void)fullRange; }
};

using TechExportFrameSourceFactory = std::function<std::shared_ptr<TechExportFrameSource>(
    const std::shared_ptr<QVProject>& project, QSizeF renderSize, float fps)>;

// One export job. Made with initWithProject (shared; identity matters to the conversion queue, which keeps it
// while the task converts), configured, started once with exportWithPath or exportGifWithPath, and at most
// once cancelled; not reused.
//
// Threads: configuration, the export call and cancel on one caller's thread or serial queue (the conversion
// job's queue, so that the writer, the sound mix and the frame source are opened off the main thread). The
// frame loop runs on the default global queue and waits for each picture with a time-out; pictures, sound
// and the ending are written on the job's own serial queue "TechVideoExport". Progress (fraction, seconds
// left) is delivered on the main queue and rises monotonically to 1; the completion is called exactly once:
// at once on the caller's thread for the size error and for cancel, else on the completion queue (the main
// queue unless set). The loops keep the job alive until they end.
class TechVideoExport : public std::enable_shared_from_this<TechVideoExport> {
public:
    using ProgressHandler = std::function<void(float progress, float remainingSeconds)>;
    using CompletedHandler = std::function<void(bool success, const std::optional<QVError>& error)>;

    // The longest the loop waits for one picture before it goes on without it.
    static constexpr double kFrameTimeout = 30.0;
    // The longest the warm-up preview may take before the loop starts anyway.
    static constexpr double kWarmUpTimeout = 2.0;
    // The audio block length when the encoder names none (asset writer, GIF).
    static constexpr int kDefaultAudioBlockLength = 1024;

    // `sources` makes the job's frame source when the export starts (TechExportProjectSource::factory() for
    // the compositor); `writers` makes its writer, once, for the kind of file the export call settles on.
    // Neither may be empty.
    static std::shared_ptr<TechVideoExport> initWithProject(std::shared_ptr<QVProject> project,
                                                            TechExportFrameSourceFactory sources,
                                                            TechExportWriterFactory writers = &TechExportWriter::make);
    // The rate and channels are not kept: the export call supplies them.
    static std::shared_ptr<TechVideoExport> initWithProject(std::shared_ptr<QVProject> project,
                                                            int decodeSampleRate, int channels,
                                                            TechExportFrameSourceFactory sources,
                                                            TechExportWriterFactory writers = &TechExportWriter::make);
    ~TechVideoExport();
    TechVideoExport(const TechVideoExport&) = delete;
    TechVideoExport& operator=(const TechVideoExport&) = delete;

    std::shared_ptr<QVProject> project() const;
    // [0, project duration] at creation; the GIF mode reads its duration.
    CMTimeRange exportRange() const;
    void setExportRange(const CMTimeRange& range);
    // Seconds; > 0 caps the GIF's length.
    float exportMaxTime() const;
    void setExportMaxTime(float seconds);
    float keyFrameInterval() const;
    void setKeyFrameInterval(float frames);
    // YES keeps the requested output size unchanged.
    bool disableAutoSize() const;
    void setDisableAutoSize(bool v);
    std::optional<QVWaterMark> waterMark() const;
    void setWaterMark(std::optional<QVWaterMark> waterMark);
    // Seconds the loop waits for one picture (kFrameTimeout unless set).
    double frameTimeout() const;
    void setFrameTimeout(double seconds);
    // Where the completion is delivered when it does not come at once (the main queue unless set); before
    // the export call.
    void setCompletionQueue(std::shared_ptr<DispatchQueue> queue);
    // The clock of the time-left estimate, in seconds (monotonic); a steady clock unless replaced.
    void setClock(std::function<double()> secondsNow);

    // Starts the export (see the class comment for where the reports arrive). `videoCodec` empty or an audio
    // extension: sound only at 25 fps. Bit rates in kbit/s; `channel` "Mono" 1, "Stereo" 2, any other 6.
    void exportWithPath(const QString& path, QSizeF outputSize, float fps, const QString& videoCodec,
                        int videoBitRate, const QString& audioCodec, int audioBitRate, int sampleRate,
                        const QString& channel, ProgressHandler progress, CompletedHandler complete);
    // An animated GIF of trunc(duration x fps) frames, each shown 1 / fps, looping forever.
    void exportGifWithPath(const QString& path, QSizeF outputSize, float fps, ProgressHandler progress,
                           CompletedHandler complete);
    // Stops the export: the completion gets NO with "stop export" at once, the output file is removed and
    // nothing further is reported. Nothing once the job has reported.
    void cancel();

    // What the export call settled on.
    QString outputPath() const;
    QSizeF exportSize() const;
    float export_fps() const;
    double exportDuration() const;
    int channels() const;
    int audioFrameLength() const;
    bool isSystemSupport() const;
    bool isOnlyAudio() const;
    bool isWriteMediaSync() const;
    bool isExportGif() const;
    bool isCancel() const;
    int64_t gifFrameCount() const;
    // What the user should know of the finished export: its source's data ended before the project did, so
    // the output ends there. Read after the completion.
    std::optional<QString> warning() const;

    // The output size for a picture of `projectSize` asked as `requested`: `keepRequested` (H.263, or auto
    // size disabled) takes the request, else the project fits into it with both sides even (a project that
    // already has the requested size keeps it). Empty when either size is not normal.
    static std::optional<QSizeF> fitExportSize(QSizeF projectSize, QSizeF requested, bool keepRequested);
    // Float sound to the media-library encoder's 16-bit samples: -1 -> -32768, 0 -> -1, 1 -> 32766.
    static void shortSamplesFromFloat(const float* in, int16_t* out, size_t count);

    struct Impl;

private:
    TechVideoExport(std::shared_ptr<QVProject> project, TechExportFrameSourceFactory sources,
                    TechExportWriterFactory writers);
    std::shared_ptr<Impl> d_;
};
