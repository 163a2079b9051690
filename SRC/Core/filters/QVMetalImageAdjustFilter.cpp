/*
 * Supplies a colour-adjusting compute pass with brightness, contrast and a colour matrix, packed
 * into one buffer. The accessors take the node lock themselves, while updateParams and its matrix
 * helper expect it to be held. updateParams fills the buffer, and updateParamsForEncoder then
 * binds it.
 */
#include "filters/QVMetalImageAdjustFilter.h"

#include <cstring>

#include "filters/detail/QVFilterBuffers.h"
#include "gpu/ComputeCommandEncoder.h"

// The starting values are set even when the pipeline fails to build; the result reports only the
// pipeline.
bool QVMetalImageAdjustFilter::loadCPS()
{
    const bool built = loadComputePipeline("MetalImageAdjustFilter");
    setBrightness(0);
    setContrast(1.0);
    reset();
    // About 0.078, and 0.157 for the contrast below.
    setBrightness(20.0 / 255.0);
    setContrast(40.0 / 255.0);
    adjustSaturation(1.15f);
    adjustBrightness(1.15f);
    return built;
}

double QVMetalImageAdjustFilter::brightness() const
{
    auto guard = lockNode();
    return brightness_;
}

void QVMetalImageAdjustFilter::setBrightness(double brightness)
{
    auto guard = lockNode();
    brightness_ = brightness;
}

double QVMetalImageAdjustFilter::contrast() const
{
    auto guard = lockNode();
    return contrast_;
}

void QVMetalImageAdjustFilter::setContrast(double contrast)
{
    auto guard = lockNode();
    contrast_ = contrast;
}

std::shared_ptr<gpu::Buffer> QVMetalImageAdjustFilter::buffer() const
{
    auto guard = lockNode();
    return buffer_;
}

// Same layout as the buffer: brightness at byte 0, contrast at 4, zeros from 8 to 15, matrix from
// 16. It gives the set values even while appliedBefore_ makes updateParams write neutral ones.
QByteArray QVMetalImageAdjustFilter::record() const
{
    auto guard = lockNode();
    QByteArray bytes(qsizetype(kRecordSize), '\0');
    const float b = float(brightness_), c = float(contrast_);
    std::memcpy(bytes.data(), &b, 4);
    std::memcpy(bytes.data() + 4, &c, 4);
    matrix_.writeColumns(bytes.data() + 16);
    return bytes;
}

void QVMetalImageAdjustFilter::setAppliedBefore(bool applied)
{
    auto guard = lockNode();
    appliedBefore_ = applied;
}

bool QVMetalImageAdjustFilter::appliedBefore() const
{
    auto guard = lockNode();
    return appliedBefore_;
}

bool QVMetalImageAdjustFilter::passesInputThrough() const
{
    assertLocked();
    return appliedBefore_;
}

void QVMetalImageAdjustFilter::_updateColorMatrix()
{
    assertLocked();
    // Before the first updateParams there is no buffer, and the matrix simply waits in matrix_.
    if (buffer_) matrix_.writeColumns(static_cast<uint8_t*>(buffer_->contents()) + 16);
}

void QVMetalImageAdjustFilter::updateParams()
{
    assertLocked();
    // Has to come first, as the writes below need the buffer to exist.
    gpu::Buffer& b = qvfilters::ensureBuffer(buffer_, kRecordSize);
    if (appliedBefore_) {
        // The input holds the adjusted picture already: the pass is a copy.
        qvfilters::put(b, 0, 0.0f);
        qvfilters::put(b, 4, 0.0f);
        QVColorMatrix identity;
        color_matrix_identity(identity);
        identity.writeColumns(static_cast<uint8_t*>(b.contents()) + 16);
        return;
    }
    qvfilters::put(b, 0, float(brightness_));
    qvfilters::put(b, 4, float(contrast_));
    _updateColorMatrix();
}

void QVMetalImageAdjustFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                      const std::shared_ptr<gpu::Texture>& outputTexture)
{
    QVMetalImageOutput::updateParamsForEncoder(encoder, outputTexture);
    // Binds the record at offset 0 and index 0; updateParams creates the buffer, so it has to run
    // earlier.
    encoder->setBuffer(buffer_, 0, 0);
}
