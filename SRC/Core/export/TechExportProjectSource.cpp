/*
 * Answers the job's picture requests from a QVProjectRender and translates its QVRenderFrame
 * results into TechExportFrame values or errors. factory() picks the source for a project, make()
 * builds the compositor with its output node, and the request methods forward to render_. Plane
 * encoding passes through two small mappings between the export's and the gpu layer's matrix
 * types.
 */
#include "export/TechExportProjectSource.h"

#include "export/TechExportClipSource.h"
#include "metal/QVMetalImageOutput.h"
#include "render/QVProjectRender.h"
#include "render/QVRenderFrame.h"

namespace {

ColorMatrix exportMatrix(gpu::YCbCrMatrix matrix)
{
    switch (matrix) {
    case gpu::YCbCrMatrix::BT709: return ColorMatrix::BT709;
    case gpu::YCbCrMatrix::BT2020: return ColorMatrix::BT2020;
    // BT601 shares the return below with any value outside the enumerators. Without a default
    // label the compiler can warn when a matrix is added and not mapped here.
    case gpu::YCbCrMatrix::BT601: break;
    }
    return ColorMatrix::BT601;
}

// The inverse of exportMatrix(); a matrix added to one needs its case in the other, or it silently
// turns into BT601.
gpu::YCbCrMatrix gpuMatrix(ColorMatrix matrix)
{
    switch (matrix) {
    case ColorMatrix::BT709: return gpu::YCbCrMatrix::BT709;
    case ColorMatrix::BT2020: return gpu::YCbCrMatrix::BT2020;
    case ColorMatrix::BT601: break;
    }
    return gpu::YCbCrMatrix::BT601;
}

} // namespace

std::shared_ptr<TechExportProjectSource> TechExportProjectSource::make(const std::shared_ptr<QVProject>& project,
                                                                       QSizeF renderSize, float fps)
{
    auto output = QVMetalImageOutput::create();
    if (!output) return nullptr;
    output->updateOutputSize(renderSize);
    auto source = std::make_shared<TechExportProjectSource>();
    source->output_ = output;
    source->render_ = QVProjectRender::renderForProject(project, output, renderSize);
    // A source without a compositor is never handed out by make(), so the methods below use
    // render_ unchecked. The job ends the export when it gets null.
    if (!source->render_) return nullptr;
    // The compositor's clock (its readers step by it); the job asks for its own frame times.
    source->render_->setFps(fps);
    return source;
}

TechExportFrameSourceFactory TechExportProjectSource::factory()
{
    // The inner lambda holds the project by shared pointer and builds a compositor only when it is
    // called, so a clip export that never needs the fallback does not pay for one.
    return [](const std::shared_ptr<QVProject>& project, QSizeF renderSize,
              float fps) -> std::shared_ptr<TechExportFrameSource> {
        // A project that is one untouched clip skips the compositor; it stays the fallback for what that
        // road does not take.
        if (auto clip = TechExportClipSource::make(project, renderSize,
                                                   [project, renderSize, fps] { return make(project, renderSize, fps); }))
            return clip;
        return make(project, renderSize, fps);
    };
}

void TechExportProjectSource::setPlaneEncoding(ColorMatrix matrix, bool fullRange)
{
    render_->setPlaneEncoding(gpu::YCbCrEncoding{gpuMatrix(matrix), fullRange});
}

void TechExportProjectSource::encoderForTime(double seconds, const std::optional<QVWaterMark>& waterMark,
                                             bool isNeedYUV, FrameCompletion completion)
{
    auto mark = waterMark ? std::make_shared<QVWaterMark>(*waterMark) : nullptr;
    // The callback captures nothing of this source, and each of its paths calls completion exactly
    // once.
    render_->encoderForTime(seconds, std::move(mark), isNeedYUV,
                            [completion = std::move(completion), isNeedYUV](const QVRenderFrame& frame) {
                                // Tested before hasPicture(), because a timed-out frame can still
                                // carry a picture, only an outdated one. The job knows this error
                                // by its domain and asks for the same time again, up to
                                // kTimedOutRetries times, where it skips the picture on an
                                // ordinary error.
                                if (frame.outcome == QVRenderOutcome::TimedOut) {
                                    // The composed picture holds an older picture of some clip.
                                    completion(QVError::make(TechExportFrameSource::kTimedOutDomain,
                                                             qint64(frame.outcome),
                                                             QStringLiteral("a picture was not decoded in time")));
                                    return;
                                }
                                if (!frame.hasPicture()) {
                                    completion(frame.error());
                                    return;
                                }
                                TechExportFrame out;
                                // The job interleaves sound up to this time. At 2.0 s, with 48000
                                // Hz and blocks of 1024, the last block to go in starts at sample
                                // 95232 (1.984 s), as the next would start at 2.005 s.
                                out.renderTime = frame.time;
                                if (!isNeedYUV) {
                                    out.texture = frame.texture;
                                    completion(out);
                                    return;
                                }
                                // The planes are dereferenced from here on, so a picture without
                                // them has to leave as an error.
                                if (!frame.planes) {
                                    completion(QVError::make(QStringLiteral("QVProjectRender"), -1,
                                                             QStringLiteral("the picture has no planes")));
                                    return;
                                }
                                // Planes in a buffer of their own go on as they are.
                                out.picture = frame.planes->picture;
                                // Read by the job only when picture is null; it then copies the
                                // three textures into a pooled buffer.
                                out.yPlane = frame.planes->y;
                                out.uPlane = frame.planes->u;
                                out.vPlane = frame.planes->v;
                                // Taken from the planes themselves, not from what
                                // setPlaneEncoding() asked for: for copied planes the job tags its
                                // buffer with this matrix and chooses the pixel format by the
                                // range.
                                out.matrix = exportMatrix(frame.planes->encoding.matrix);
                                out.fullRange = frame.planes->encoding.fullRange;
                                completion(out);
                            });
}

void TechExportProjectSource::previewForTime(double seconds, std::function<void()> completion)
{
    // The result is ignored, so a failed preview still runs completion, with which the job starts
    // its frame loop.
    render_->previewForTime(seconds, [completion = std::move(completion)](const QVRenderFrame&) {
        if (completion) completion();
    });
}
