/*
 * Turns a sigma into the 16-byte record that the blur kernel reads. The setters store sigma and
 * spacing under the node's lock, updateParams() writes them with a derived sample radius, and
 * updateParamsForEncoder() binds the result. The record is made in updateParams(), so that must
 * run before encoding.
 */
#include "filters/QVMetalImageGaussianBlurFilter.h"

#include <algorithm>
#include <cmath>

#include "filters/detail/QVFilterBuffers.h"
#include "gpu/ComputeCommandEncoder.h"

// Solves the Gaussian for the distance where it equals 1/256. Sigma 2 gives 5.6, floored to 5 and
// made even as 6; sigma 5 gives 12.3, hence 12.
int32_t QVMetalImageGaussianBlurFilter::sampleRadius(double sigma)
{
    if (!(sigma >= 1.0)) return 0; // also NaN
    // The cap keeps the logarithm's argument below 1, so the square root gets a positive number.
    sigma = std::min(sigma, kMaxSigma);
    const double r = std::floor(std::sqrt(-2.0 * sigma * sigma
                                          * std::log(std::sqrt(6.283185307179586 * sigma * sigma) * 0.00390625)));
    int32_t radius = int32_t(r);
    if (radius % 2 != 0) ++radius;
    return radius;
}

bool QVMetalImageGaussianBlurFilter::loadCPS()
{
    const bool built = loadComputePipeline("MetalImageGaussianBlurFilter");
    // The defaults go through the public setters, which lock for themselves, and are set even when
    // the pipeline failed.
    setTexelSpacingMultiplier(1.0);
    setBlurRadiusInPixels(2.0);
    return built;
}

double QVMetalImageGaussianBlurFilter::blurRadiusInPixels() const
{
    auto guard = lockNode();
    return blurRadiusInPixels_;
}

void QVMetalImageGaussianBlurFilter::setBlurRadiusInPixels(double sigma)
{
    auto guard = lockNode();
    // Only rounding happens here: 2.5 is stored as 3, and limits are applied when the record is
    // written.
    blurRadiusInPixels_ = std::round(sigma);
}

double QVMetalImageGaussianBlurFilter::texelSpacingMultiplier() const
{
    auto guard = lockNode();
    return texelSpacingMultiplier_;
}

void QVMetalImageGaussianBlurFilter::setTexelSpacingMultiplier(double spacing)
{
    auto guard = lockNode();
    texelSpacingMultiplier_ = spacing;
}

std::shared_ptr<gpu::Buffer> QVMetalImageGaussianBlurFilter::buffer() const
{
    auto guard = lockNode();
    return buffer_;
}

void QVMetalImageGaussianBlurFilter::updateParams()
{
    assertLocked();
    gpu::Buffer& b = qvfilters::ensureBuffer(buffer_, kRecordSize);
    const float spacing = float(texelSpacingMultiplier_);
    qvfilters::put(b, 8, spacing);
    qvfilters::put(b, 12, spacing);
    // A sigma from a document may be anything: the record carries at most kMaxSigma, and NaN as 0.
    const double sigma = std::isnan(blurRadiusInPixels_) ? 0.0 : std::min(blurRadiusInPixels_, kMaxSigma);
    // Derived from the same limited sigma as the next field, so the two agree; a negative sigma
    // gives radius 0.
    qvfilters::put(b, 0, sampleRadius(sigma));
    qvfilters::put(b, 4, float(sigma));
}

void QVMetalImageGaussianBlurFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                            const std::shared_ptr<gpu::Texture>& outputTexture)
{
    QVMetalImageOutput::updateParamsForEncoder(encoder, outputTexture);
    encoder->setBuffer(buffer_, 0, 0);
}

bool QVMetalImageCustomFilter09::loadCPS()
{
    // The base load sets sigma 2, so the preset's 5 has to come after it.
    if (!QVMetalImageGaussianBlurFilter::loadCPS()) return false;
    setBlurRadiusInPixels(5.0);
    return true;
}
