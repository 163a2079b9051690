/*
 * Feeds a colour matrix to a kernel, and in the preset look an intensity as well. Adjustments
 * change the matrix in memory; updateParams() copies it into the buffer that
 * updateParamsForEncoder() binds, so they reach the kernel only through that copy.
 */
#include "filters/QVMetalImageHSBFilter.h"

#include "filters/detail/QVFilterBuffers.h"
#include "gpu/ComputeCommandEncoder.h"

bool QVMetalImageHSBFilter::loadCPS()
{
    const bool built = loadComputePipeline("MetalImageHSBFilter");
    // Puts the matrix back to its starting state, dropping adjustments made before the load.
    reset();
    return built;
}

std::shared_ptr<gpu::Buffer> QVMetalImageHSBFilter::buffer() const
{
    auto guard = lockNode();
    return buffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageHSBFilter::intensityBuffer() const
{
    auto guard = lockNode();
    return intensityBuffer_;
}

void QVMetalImageHSBFilter::_updateColorMatrix()
{
    assertLocked();
    if (buffer_) matrix_.writeColumns(buffer_->contents());
}

void QVMetalImageHSBFilter::updateParams()
{
    assertLocked();
    qvfilters::ensureBuffer(buffer_, kRecordSize);
    _updateColorMatrix();
}

void QVMetalImageHSBFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                   const std::shared_ptr<gpu::Texture>& outputTexture)
{
    QVMetalImageOutput::updateParamsForEncoder(encoder, outputTexture);
    if (buffer_) encoder->setBuffer(buffer_, 0, 0);
    // The plain filter never makes this buffer, so slot 7 is bound only for a subclass that does.
    if (intensityBuffer_) encoder->setBuffer(intensityBuffer_, 0, 7);
}

bool QVMetalImageCustomFilter10::loadCPS()
{
    // The HSB pipeline first (its failure only logs), then this look's own in its place.
    QVMetalImageHSBFilter::loadCPS();
    // Only this kernel's result is returned.
    const bool built = loadComputePipeline("MetalImageCustomFilter10");
    setIntensity(1.0f);
    // Has to follow the base load, whose reset() would wipe it out.
    adjustSaturation(1.7f);
    return built;
}

float QVMetalImageCustomFilter10::intensity() const
{
    auto guard = lockNode();
    return intensity_;
}

void QVMetalImageCustomFilter10::setIntensity(float intensity)
{
    auto guard = lockNode();
    intensity_ = intensity;
}

void QVMetalImageCustomFilter10::updateParams()
{
    assertLocked();
    QVMetalImageHSBFilter::updateParams();
    // Making the buffer here is what switches on the binding at slot 7.
    qvfilters::put(qvfilters::ensureBuffer(intensityBuffer_, 4), 0, intensity_);
}
