/*
 * Computes one blur direction's weights on the CPU and hands them to the kernel in a single
 * record. The setters only store values; updateParams() turns them into weights, tap radius and
 * direction flag, so a change takes effect at its next run.
 */
#include "filters/QVMetalImageGaussianLinearBlurFilter.h"

#include <cmath>
#include <cstring>

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"

QVMetalImageGaussianLinearBlurFilter::QVMetalImageGaussianLinearBlurFilter(Token t) : QVMetalImageOutput(t)
{
    autoSize_ = false;
    outputSize_ = QSizeF(300, 300);
}

bool QVMetalImageGaussianLinearBlurFilter::loadCPS()
{
    const bool loaded = loadComputePipeline("MetalImageGaussianLinearBlurFilter");
    updateParams(); // the buffer exists before the first frame
    return loaded;
}

// In texels the standard deviation is 20: x = 0 gives 0.1995 and x = 20 gives 0.1210.
float QVMetalImageGaussianLinearBlurFilter::calcuWeight(float x)
{
    const double v = 0.1 * double(x);
    return float(std::exp(-(v * v) * 0.125) * 0.19947114020071635);
}

// Radius 5 gives r = 12 and 25 weights for offsets -12 to 12. Radius 0 gives one weight of 1, so
// the sum is never zero.
std::array<float, QVMetalImageGaussianLinearBlurFilter::kMaxWeights>
QVMetalImageGaussianLinearBlurFilter::weights(float blurRadius, int32_t* tapRadius)
{
    std::array<float, kMaxWeights> w{};
    // A radius past the table (or negative, or NaN) would write past the 50 weights or leave none.
    float r = float(2.4 * double(blurRadius));
    if (!(r > 0)) r = 0;
    // At 24.5 the loop's bound 2r + 1 is exactly 50, the table's length.
    r = std::min(r, kMaxTapRadius);
    float sum = 0;
    int32_t n = 0;
    for (int32_t i = 0; i < kMaxWeights && float(i) < 2 * r + 1; ++i, ++n) sum += w[size_t(i)] = calcuWeight(float(std::trunc(float(i) - r)));
    for (int32_t i = 0; i < n; ++i) w[size_t(i)] /= sum;
    if (tapRadius) *tapRadius = int32_t(std::trunc(r));
    return w;
}

void QVMetalImageGaussianLinearBlurFilter::updateParams()
{
    int32_t radius = 0;
    const auto w = weights(blurRadius_, &radius);
    auto* p = static_cast<uint8_t*>(qvfilters::ensureBuffer(linearBuffer_, kBufferLength).contents());
    std::memcpy(p, w.data(), sizeof(float) * w.size());
    // The 50 floats end at byte 200; the radius takes four bytes and the flag one, leaving the
    // last three unwritten.
    std::memcpy(p + 200, &radius, 4);
    p[204] = isHorizental_ ? 1 : 0;
}

void QVMetalImageGaussianLinearBlurFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                                  const std::shared_ptr<gpu::Texture>& outputTexture)
{
    // Binds everything the kernel reads without calling the base; the pipeline state is not set
    // here.
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setBuffer(linearBuffer_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}
