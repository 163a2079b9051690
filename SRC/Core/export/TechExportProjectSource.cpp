#include "export/TechExportProjectSource.h"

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
              float fps) -> std::shared_ptr<TechExportFrameSource> { return make(project, renderSize, fps); };
}

void TechExportProjectSource::installAsDefault()
{
    TechVideoExport::setDefaultFrameSourceFactory(factory());
}

void TechExportProjectSource::encoderForTime(double seconds, const std::optional<QVWaterMark>& waterMark,
                                             bool isNeedYUV, FrameCompletion completion)
{
    auto mark = waterMark ? std::make_shared<QVWaterMark>(*waterMark) : nullptr;
    render_->encoderForTime(seconds, std::move(mark), isNeedYUV,
                            [completion = std::move(completion), isNeedYUV](const QVRenderFrame& frame) {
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
