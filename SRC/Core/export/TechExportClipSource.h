#pragma once

// The export job's frame source for a project that is one untouched video clip: the clip's file is decoded
// straight into the encoder's pictures, with no compositor between: its own planes when they are 8-bit 4:2:0
// at the output's size, else one scaler pass from the decoded planes (any bit depth and chroma layout) to
// 8-bit 4:2:0 at the output's size, on the decoding side of the queue, into pooled buffers. Matrix and range
// stay the file's, and the pictures are tagged with them. A change of frame rate shows, at each output time,
// the latest picture that starts at or before it (pictures are repeated or left out whole).

#include <functional>
#include <memory>
#include <optional>

#include <QSizeF>

#include "export/TechVideoExport.h"

struct QVProjectSnapshot;

// Made per export by make(); the job calls it from its frame loop thread. Decoding runs ahead of the job on
// the serial queue "TechExportClipDecode" into a bounded queue of pictures. Requests this source does not take
// (BGRA pictures, a watermark) go to the fallback source, made with the first of them.
class TechExportClipSource : public TechExportFrameSource {
public:
    // Decoded pictures waiting for the job, at the output's size. Four ride over a key frame that decodes
    // slowly while the encoder's own short queue stays full, and bound what waits to four pictures (about
    // 12 MB at 1080p; a picture passed through holds one of the decoder's own buffers).
    static constexpr size_t kPicturesAhead = 4;
    // Frame threads of the decoder for each 1080p picture's worth of source pixels (up to the usable CPUs).
    // H.264 at 1080p decodes several times faster than it encodes, so two keep ahead of the encoder; every
    // other CPU is left to the encoder's own threads.
    static constexpr int kDecoderThreads = 2;
    // The longest a request waits for the decoder's next picture before it is reported as not decoded in time.
    static constexpr double kPictureWait = 20.0;

    using FallbackFactory = std::function<std::shared_ptr<TechExportFrameSource>()>;

    // Whether the snapshot shows one video clip as it is at `renderSize`: a single picture clip (sound clips
    // may sit beside it) covering the whole canvas and the whole project from time 0, at its own size, with
    // no filter, adjustment, effect, crop, mirror, placement, key frame, animation, transition or speed
    // change, and a render size of the canvas's own shape.
    static bool isPlainClip(const QVProjectSnapshot& project, QSizeF renderSize);

    // Null unless the project's published snapshot is a plain clip whose file's video decodes at the canvas
    // size, upright, with square pixels, as Y'CbCr or grey samples without alpha that the scaler reads. Opens
    // the file (the caller's thread).
    static std::shared_ptr<TechExportClipSource> make(const std::shared_ptr<QVProject>& project, QSizeF renderSize,
                                                      FallbackFactory fallback);
    ~TechExportClipSource() override;

    void encoderForTime(double seconds, const std::optional<QVWaterMark>& waterMark, bool isNeedYUV,
                        FrameCompletion completion) override;
    void previewForTime(double seconds, std::function<void()> completion) override;
    void setPlaneEncoding(ColorMatrix matrix, bool fullRange) override;

    struct Impl;

private:
    TechExportClipSource();
    std::shared_ptr<TechExportFrameSource> fallback();

    std::shared_ptr<Impl> d_;
    // Frame loop thread only.
    FallbackFactory fallbackFactory_;
    std::shared_ptr<TechExportFrameSource> fallback_;
    std::optional<std::pair<ColorMatrix, bool>> planeEncoding_;
};
