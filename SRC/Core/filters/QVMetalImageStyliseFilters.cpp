/*
 * Holds the parameter side of several compute filters: mosaic, glitch, ghost, flip, background
 * removal and water ripple. They share one pattern, in which loadCPS builds the pipeline,
 * updateParams copies the public settings into buffers, and updateParamsForEncoder binds these
 * beside the output and input textures. Buffers therefore have to be written before they are
 * bound. Some filters also reset their settings in loadCPS, and two can report that a frame would
 * leave the picture unchanged.
 */
#include "filters/QVMetalImageStyliseFilters.h"

#include <cmath>

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"

namespace {

// Keeps the texture indices the same for every filter here: output at 0, input at 1.
void bindBase(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder, const std::shared_ptr<gpu::Texture>& out,
              const std::shared_ptr<gpu::Texture>& in)
{
    encoder->setTexture(out, 0);
    encoder->setTexture(in, 1);
}

// Both tables are read with the same index, so they have to keep equal lengths, and that length is
// the 9 used in setRenderIndex.
constexpr double kGlitchOffsets[9] = {1.0, 0.965, 0.9, 0.9, 0.9, 0.6, 0.8, 0.5, 0.5};
constexpr float kGlitchColours[9] = {0.0f, 0.03f, 0.01f, 0.02f, 0.05f, 0.055f, 0.03f, 0.02f, 0.025f};

} // namespace

bool QVMetalImageMosaicFilter::loadCPS()
{
    return loadComputePipeline("MetalImageMosaicFilter");
}

bool QVMetalImageMosaicFilter::passesInputThrough() const
{
    // As the kernel reads them: a value that is not finite takes the kernel's fallback.
    const bool clear = std::isfinite(alpha) && alpha <= 0;
    // Alpha and size treat bad values differently. A NaN width counts as empty and passes the
    // input through, whereas a NaN alpha does not count as clear, so with a finite positive size
    // the kernel still runs.
    const bool empty = (std::isfinite(width) && width <= 0) || (std::isfinite(height) && height <= 0)
                       || !std::isfinite(width) || !std::isfinite(height);
    return clear || empty;
}

void QVMetalImageMosaicFilter::updateParams()
{
    // The order of this list is the kernel's buffer order, 0 to 6, with mosaicType following at 7.
    // Rotation is converted from degrees to radians: 90 becomes about 1.571.
    const float values[7] = {strength, alpha, startX, startY, width, height, float(double(rotation) / 180.0 * M_PI)};
    for (int i = 0; i < 7; ++i) qvfilters::writeBuffer(buffers[i], values[i]);
    qvfilters::writeBuffer(buffers[7], mosaicType);
}

void QVMetalImageMosaicFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                      const std::shared_ptr<gpu::Texture>& outputTexture)
{
    bindBase(encoder, outputTexture, pTexture1_);
    for (uint32_t i = 0; i < 8; ++i) encoder->setBuffer(buffers[i], 0, i);
    encoder->setSamplerState(sampler_, 0);
}

bool QVMetalImageGlitchFilter::loadCPS()
{
    return loadComputePipeline("MetalImageGlitchFilter");
}

void QVMetalImageGlitchFilter::setRenderIndex(int64_t index)
{
    QVMetalImageOutput::setRenderIndex(index);
    // The second modulo keeps negative indices inside the tables: -1 gives (-1 + 9) % 9 = 8, and
    // 10 gives 1, which selects 0.965 and 0.03. Values previously assigned to the two offsets are
    // overwritten.
    const size_t k = size_t(((index % 9) + 9) % 9);
    pointOffset = QPointF(0, kGlitchOffsets[k]);
    colorOffset = kGlitchColours[k];
}

bool QVMetalImageGlitchFilter::passesInputThrough() const
{
    const float y = float(pointOffset.y());
    const float slip = std::isfinite(y) ? 1.0f - y : 0.0f;
    const float split = std::isfinite(colorOffset) ? colorOffset : 0.0f;
    // A slip of a whole picture height counts as no shift. Index 0 has offset 1.0 and colour 0, so
    // slip and split are both 0 and the input passes through; index 1 leaves a slip of about 0.035
    // and has to be rendered.
    return slip == std::floor(slip) && split == 0;
}

void QVMetalImageGlitchFilter::updateParams()
{
    const float offset[2] = {float(pointOffset.x()), float(pointOffset.y())};
    qvfilters::writeBuffer(offsetBuffer, offset);
    qvfilters::writeBuffer(colorOffsetBuffer, colorOffset);
}

void QVMetalImageGlitchFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                      const std::shared_ptr<gpu::Texture>& outputTexture)
{
    bindBase(encoder, outputTexture, pTexture1_);
    encoder->setBuffer(offsetBuffer, 0, 0);
    encoder->setBuffer(colorOffsetBuffer, 0, 1);
    encoder->setSamplerState(sampler_, 0);
}

bool QVMetalImageGhostFilter::loadCPS()
{
    // Loading restarts the sequence, so an index assigned earlier is lost.
    index = 0;
    return loadComputePipeline("MetalImageFilterGhost");
}

void QVMetalImageGhostFilter::updateParams()
{
    // The index is narrowed to 32 bits before the remainder is taken. The result lies between -3
    // and 3: 5 gives 1, and -5 gives -1.
    qvfilters::writeBuffer(buffer2, int32_t(int32_t(index) % 4)); // the sign of the dividend
}

void QVMetalImageGhostFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                     const std::shared_ptr<gpu::Texture>& outputTexture)
{
    bindBase(encoder, outputTexture, pTexture1_);
    encoder->setBuffer(buffer2, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}

bool QVMetalImageHVFlipFilter::loadCPS()
{
    // Both mirrors are switched off on loading, so they have to be set after it.
    isVerticleMirror = isHorizentalMirror = false;
    return loadComputePipeline("QVMetalImageHVFlipFilter");
}

void QVMetalImageHVFlipFilter::updateParams()
{
    qvfilters::writeFlag(verticleBuffer, isVerticleMirror);
    qvfilters::writeFlag(horizentalBuffer, isHorizentalMirror);
}

void QVMetalImageHVFlipFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                      const std::shared_ptr<gpu::Texture>& outputTexture)
{
    bindBase(encoder, outputTexture, pTexture1_);
    encoder->setBuffer(verticleBuffer, 0, 0);
    encoder->setBuffer(horizentalBuffer, 0, 1);
    encoder->setSamplerState(sampler_, 0);
}

bool QVMetalImageRemoveBackgroundFilter::loadCPS()
{
    color = {0, 0, 0, 0};
    return loadComputePipeline("MetalImageRemoveBackgroundColor");
}

std::array<float, 4> QVMetalImageRemoveBackgroundFilter::keyOf(const std::vector<double>& c)
{
    // The number of components decides their meaning: four are taken as they are, three get an
    // alpha of 1, and two are grey and alpha, so {0.5, 1} becomes {0.5, 0.5, 0.5, 1}. Any other
    // count, an empty list included, gives four zeros.
    switch (c.size()) {
    case 4: return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
    case 3: return {float(c[0]), float(c[1]), float(c[2]), 1.0f};
    case 2: return {float(c[0]), float(c[0]), float(c[0]), float(c[1])};
    default: return {0, 0, 0, 0};
    }
}

void QVMetalImageRemoveBackgroundFilter::updateParams()
{
    qvfilters::writeBuffer(buffer, keyOf(color));
}

void QVMetalImageRemoveBackgroundFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                                const std::shared_ptr<gpu::Texture>& outputTexture)
{
    bindBase(encoder, outputTexture, pTexture1_);
    encoder->setBuffer(buffer, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}

bool QVMetalImageWaterRippleFilter::loadCPS()
{
    time = 0;
    return loadComputePipeline("MetalImageWaterRippleFilter");
}

void QVMetalImageWaterRippleFilter::updateParams()
{
    // The kernel gets the value that time holds at this moment; none of these methods advances it,
    // and loadCPS sets it back to 0.
    qvfilters::writeBuffer(buffer, time);
}

void QVMetalImageWaterRippleFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                           const std::shared_ptr<gpu::Texture>& outputTexture)
{
    bindBase(encoder, outputTexture, pTexture1_);
    encoder->setBuffer(buffer, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}
