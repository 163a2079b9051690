/*
 * Converts YUV planes to a picture with a compute kernel, and can swap in a second kernel that
 * also applies the following colour stage. loadCPS() prepares the plain pipeline and the matrix
 * buffer, setFusedStage() chooses or clears the replacement, and updateParamsForEncoder() binds
 * whatever is current for a pass. The matrix and the three fused fields are shared state, written
 * under the node's lock after the slower device work is done.
 */
#include "metal/QVMetalImageYUV2RGBFilter.h"

#include <cstring>
#include <mutex>

#include "gpu/Buffer.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"

namespace {

constexpr const char* kYUV2RGBKernel = "MetalImageYUV2RGBFilter";

// Columns applied to (Y, U, V), four floats each (the fourth unused): full-range BT.601.
constexpr float kYUV2RGBMatrix[12] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -0.343f, 1.765f, 0.0f, 1.4f, -0.711f, 0.0f, 0.0f};

} // namespace

void QVMetalImageYUV2RGBFilter::initializeClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto device = QVMetalShared::sharedDevice();
        auto library = device->newDefaultLibrary();
        auto function = library ? library->newFunctionWithName(QString::fromLatin1(kYUV2RGBKernel)) : nullptr;
        // The finished pipeline is not kept here; loadCPS() makes its own request. A missing
        // library reaches this call as a null function.
        device->newComputePipelineStateAsync(function, [](const std::shared_ptr<gpu::ComputePipelineState>&,
                                                          const QString& error) {
            qCInfo(lcMetal).noquote() << QStringLiteral("QVMetalImageYUV2RGBFilter:%1").arg(error.isEmpty() ? "(null)" : error);
        });
    });
}

bool QVMetalImageYUV2RGBFilter::loadCPS()
{
    const bool built = loadComputePipeline(kYUV2RGBKernel);
    // 48 bytes, three columns of four floats: R = Y + 1.4V, G = Y - 0.343U - 0.711V, B = Y +
    // 1.765U. The buffer is stored even if the pipeline failed; only the return value tells.
    auto buffer = QVMetalShared::sharedDevice()->newBuffer(kYUV2RGBMatrix, sizeof(kYUV2RGBMatrix));
    auto guard = lockNode();
    colorConversionMatrix_ = buffer;
    return built;
}

std::shared_ptr<gpu::Buffer> QVMetalImageYUV2RGBFilter::colorConversionMatrix() const
{
    auto guard = lockNode();
    return colorConversionMatrix_;
}

bool QVMetalImageYUV2RGBFilter::setFusedStage(const QString& kernel, const QByteArray& record)
{
    std::shared_ptr<gpu::Library> library;
    {
        auto guard = lockNode();
        // Same kernel again: only the record changes, so new stage parameters cost no pipeline
        // build. An empty name with nothing fused also ends here and answers false.
        if (kernel == fusedKernel_ && (fusedCps_ || kernel.isEmpty())) {
            fusedRecord_ = record;
            return fusedCps_ != nullptr;
        }
        library = defaultLibrary_;
    }
    // Built without the lock, so the node is not blocked meanwhile; of two overlapping calls, the
    // last to finish wins.
    std::shared_ptr<gpu::ComputePipelineState> cps;
    if (!kernel.isEmpty() && library) {
        auto function = library->newFunctionWithName(kernel);
        QString error;
        cps = function ? QVMetalShared::sharedDevice()->newComputePipelineState(function, &error) : nullptr;
        if (!cps) qCWarning(lcMetal).noquote() << className() << "has no pipeline for" << kernel << ":" << error;
    }
    auto guard = lockNode();
    // Name, pipeline and record change together. A failure clears the name too, so asking for that
    // kernel again makes a fresh attempt.
    fusedKernel_ = cps ? kernel : QString();
    fusedCps_ = cps;
    fusedRecord_ = cps ? record : QByteArray();
    return cps != nullptr;
}

void QVMetalImageYUV2RGBFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                       const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(pTexture2_, 2);
    encoder->setTexture(pTexture3_, 3);
    encoder->setBuffer(colorConversionMatrix_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
    // The fused kernel uses the same bindings as above, so only the pipeline and buffer 1 differ.
    if (fusedCps_) {
        encoder->setComputePipelineState(fusedCps_);
        encoder->setBytes(fusedRecord_.constData(), size_t(fusedRecord_.size()), 1);
    }
}
