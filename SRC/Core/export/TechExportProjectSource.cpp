#include "export/TechExportProjectSource.h"

#include <mutex>

#include "export/TechExportClipSource.h"
#include "foundation/Dispatch.h"
#include "metal/QVMetalImageOutput.h"
#include "metal/QVMetalImageRGB2YUVFilter.h"
#include "render/QVProjectRender.h"
#include "render/QVRenderFrame.h"

namespace {

ColorMatrix exportMatrix(gpu::YCbCrMatrix matrix)
{
    switch (matrix) {
    case gpu::YCbCrMatrix::BT709: return ColorMatrix::BT709;
    case gpu::YCbCrMatrix::BT2020: return ColorMatrix::BT2020;
    case gpu::YCbCrMatrix::BT601: break;
    }
    return ColorMatrix::BT601;
}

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
    if (!source->render_) return nullptr;
    // The compositor's clock; the job asks for its own frame times.
    source->render_->setFps(30);
    (void)fps;
    return source;
}

TechExportFrameSourceFactory TechExportProjectSource::factory()
{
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

void TechExportProjectSource::installAsDefault()
{
    TechVideoExport::setDefaultFrameSourceFactory(factory());
}

void TechExportProjectSource::setPlaneEncoding(ColorMatrix matrix, bool fullRange)
{
    planeEncoding_ = gpu::YCbCrEncoding{gpuMatrix(matrix), fullRange};
}

void TechExportProjectSource::setEncodingOfPlanesNode(double seconds, const std::shared_ptr<QVWaterMark>& waterMark)
{
    struct Found {
        std::mutex mutex;
        std::shared_ptr<QVMetalImageRGB2YUVFilter> node; // guarded by mutex
        DispatchSemaphore done{0};
    };
    auto found = std::make_shared<Found>();
    render_->encoderForTime(seconds, waterMark, true, [found](const QVRenderFrame& frame) {
        {
            std::scoped_lock lock(found->mutex);
            found->node = std::dynamic_pointer_cast<QVMetalImageRGB2YUVFilter>(frame.node);
        }
        found->done.signal();
    });
    if (!found->done.wait(kFindNodeTimeout)) return;
    std::shared_ptr<QVMetalImageRGB2YUVFilter> node;
    {
        std::scoped_lock lock(found->mutex);
        node = found->node;
    }
    if (node && node->outputEncoding() != *planeEncoding_) node->setOutputEncoding(*planeEncoding_);
}

void TechExportProjectSource::encoderForTime(double seconds, const std::optional<QVWaterMark>& waterMark,
                                             bool isNeedYUV, FrameCompletion completion)
{
    auto mark = waterMark ? std::make_shared<QVWaterMark>(*waterMark) : nullptr;
    if (isNeedYUV && planeEncoding_ && !planeEncodingSet_) {
        planeEncodingSet_ = true;
        setEncodingOfPlanesNode(seconds, mark);
    }
    render_->encoderForTime(seconds, std::move(mark), isNeedYUV,
                            [completion = std::move(completion), isNeedYUV](const QVRenderFrame& frame) {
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
                                out.renderTime = frame.time;
                                if (!isNeedYUV) {
                                    out.texture = frame.texture;
                                    completion(out);
                                    return;
                                }
                                const auto yuv = std::dynamic_pointer_cast<QVMetalImageRGB2YUVFilter>(frame.node);
                                if (!yuv) {
                                    completion(QVError::make(QStringLiteral("QVProjectRender"), -1,
                                                             QStringLiteral("the picture has no planes")));
                                    return;
                                }
                                out.yPlane = yuv->yTexture();
                                out.uPlane = yuv->uTexture();
                                out.vPlane = yuv->vTexture();
                                const gpu::YCbCrEncoding encoding = yuv->outputEncoding();
                                out.matrix = exportMatrix(encoding.matrix);
                                out.fullRange = encoding.fullRange;
                                completion(out);
                            });
}

void TechExportProjectSource::previewForTime(double seconds, std::function<void()> completion)
{
    render_->previewForTime(seconds, [completion = std::move(completion)](const QVRenderFrame&) {
        if (completion) completion();
    });
}
