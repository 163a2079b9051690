/*
 * Collects the pictures of two or three producers and runs one compute pass once the set is
 * complete. Early arrivals store their fences in inputFences_, and the completing arrival takes
 * them over, encodes the pass behind them, commits it and hands the output with a new fence to the
 * targets. The node's lock is held throughout, so arrivals on different threads cannot interleave.
 */
#include "filters/detail/QVMetalImageTwoInputFilter.h"

#include <utility>

#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "metal/QVMetalShared.h"
#include "metal/QVTargetRender.h"

int64_t QVMetalImageTwoInputFilter::nextAvailableTextureIndex()
{
    auto guard = lockNode();
    // The answer is never 2, even with three inputs, so a producer for slot 2 has to be linked
    // with an explicit location.
    return inputTexture1_ ? 1 : 0;
}

QVFenceList QVMetalImageTwoInputFilter::inputFences() const
{
    auto guard = lockNode();
    return inputFences_;
}

QVFenceList QVMetalImageTwoInputFilter::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                              uint64_t textureIndex, const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    const bool ready = inputCount_ == 3 ? canRenderThreeInputForTextureIndexLocked(textureIndex)
                                        : canRenderTwoInputForTextureIndexLocked(textureIndex);
    if (!ready) {
        // An empty result tells the caller that no work was encoded for this arrival.
        qvmetal::keepInputFences(inputFences_, fences);
        return {};
    }
    updateParams();
    updateTextureToRender();
    // Emptied before the checks below, so a frame that fails does not pass its fences on to the
    // next one.
    const QVFenceList kept = std::exchange(inputFences_, {});
    QVFenceList result;
    auto buffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    auto encoder = buffer ? buffer->computeCommandEncoder() : nullptr;
    auto usable = [](const std::shared_ptr<gpu::Texture>& t) { return t && t->width() > 0 && t->height() > 0; };
    if (!buffer || !encoder || !cps_ || (!pFirstFrameCheckDisabled_ && !usable(pTexture1_))
        || (!pSecondFrameCheckDisabled_ && !usable(pTexture2_))
        || (inputCount_ == 3 && !pThirdFrameCheckDisabled_ && !usable(pTexture3_)) || !isVisiable(outputSize_)
        || !outputTexture_) {
        renderFailed(encoder);
        return result;
    }
    outputTexture_ = takeFrameOutputTexture();
    encoder->setComputePipelineState(cps_);
    encoder->setTexture(outputTexture_, 0);
    buffer->enqueue();
    updateParamsForEncoder(encoder, outputTexture_);
    // Besides the producers' fences, this waits for those the targets returned for the previous
    // frame.
    for (const QVFenceList* list : {&fences, &kept, static_cast<const QVFenceList*>(&waitFences_)})
        for (const auto& f : *list) encoder->waitForFence(f);
    auto fence = QVMetalShared::sharedDevice()->newFence();
    encoder->updateFence(fence);
    result.push_back(fence);
    // A group is w by h threads, and the group counts round up to cover the edges. With w = 32 and
    // a maximum of 1024, h is 32, and a 1920 x 1080 output takes 60 x 34 groups, whose last row
    // reaches to 1088, past the picture.
    const uint64_t w = cps_->threadExecutionWidth(), h = cps_->maxTotalThreadsPerThreadgroup() / w;
    const uint64_t ow = outputTexture_->width(), oh = outputTexture_->height();
    encoder->dispatchThreadgroups({(ow + w - 1) / w, (oh + h - 1) / h, 1}, {w, h, 1});
    encoder->endEncoding();
    commitWithBuffer(buffer, encoder, outputTexture_, hander);
    waitFences_ = informTargetsAboutNewFrameLocked(time, result, outputTexture_, hander);
    return result;
}
