/*
 * Runs one axis of a blur as a compute pass. updateOutputSize turns the layer index and the output
 * size into a step in texture coordinates, updateParams writes that step to a buffer, and
 * updateParamsForEncoder binds it.
 */
#include "filters/QVMetalImageSingleGaussianBlurFilter.h"

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"

bool QVMetalImageSingleGaussianBlurFilter::loadCPS()
{
    return loadComputePipeline("kSingleComponentGaussianBlurFilter");
}

void QVMetalImageSingleGaussianBlurFilter::updateOutputSize(QSizeF size)
{
    // The base call comes first because the step is computed from the outputSize_ it leaves
    // behind.
    QVMetalImageOutput::updateOutputSize(size);
    auto guard = lockNode();
    // The size made, not the one asked: 0 x 0 gives 1920 x 1080, and a side of 0 steps nowhere.
    const double w = outputSize_.width(), h = outputSize_.height();
    if (layerIndex_ == 0)
        stepOffset_ = QPointF(w > 0 ? stepTexels() / w : 0.0, 0);
    else
        stepOffset_ = QPointF(0, h > 0 ? stepTexels() / h : 0.0);
}

void QVMetalImageSingleGaussianBlurFilter::updateParams()
{
    const float step[2] = {float(stepOffset_.x()), float(stepOffset_.y())};
    qvfilters::writeBuffer(offsetBuffer_, step);
}

void QVMetalImageSingleGaussianBlurFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                                  const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setBuffer(offsetBuffer_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}
