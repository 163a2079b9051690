/*
 * Holds the shared parameter path of the small tone and edge filters, and the locked accessors of
 * their settings. Each frame the template asks the concrete filter for one float per buffer
 * through bufferValue(), stores it, and later binds the buffers by position. A setter therefore
 * only changes a field, which reaches the kernel with the next updateParams().
 */
#include "filters/QVMetalImageToneFilters.h"

#include "filters/detail/QVFilterBuffers.h"
#include "filters/detail/QVFilterWarmUp.h"
#include "gpu/ComputeCommandEncoder.h"

template <size_t N>
std::shared_ptr<gpu::Buffer> QVMetalImageScalarFilter<N>::parameterBuffer(size_t i) const
{
    auto guard = lockNode();
    // An index past the end gives null, and with N = 0 that is every index.
    return i < N ? buffers_[i] : nullptr;
}

template <size_t N>
void QVMetalImageScalarFilter<N>::updateParams()
{
    assertLocked();
    // The lock is already held here, so the bufferValue() overrides read their fields directly and
    // not through the locking getters.
    for (size_t i = 0; i < N; ++i) qvfilters::put(qvfilters::ensureBuffer(buffers_[i], 4), 0, bufferValue(i));
}

template <size_t N>
void QVMetalImageScalarFilter<N>::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                         const std::shared_ptr<gpu::Texture>& outputTexture)
{
    // The base makes its bindings first; the loop then adds buffer i at index i, and nothing when
    // N is 0.
    QVMetalImageOutput::updateParamsForEncoder(encoder, outputTexture);
    for (size_t i = 0; i < N; ++i) encoder->setBuffer(buffers_[i], 0, uint32_t(i));
}

// The template's method bodies are visible only in this source file, so a filter with another
// parameter count needs its own line here or it will not link.
template class QVMetalImageScalarFilter<0>;
template class QVMetalImageScalarFilter<1>;
template class QVMetalImageScalarFilter<2>;

float QVMetalImageHighLightShadowFilter::shadows() const
{
    auto guard = lockNode();
    return shadows_;
}

void QVMetalImageHighLightShadowFilter::setShadows(float shadows)
{
    auto guard = lockNode();
    shadows_ = shadows;
}

float QVMetalImageHighLightShadowFilter::highlights() const
{
    auto guard = lockNode();
    return highlights_;
}

void QVMetalImageHighLightShadowFilter::setHighlights(float highlights)
{
    auto guard = lockNode();
    highlights_ = highlights;
}

float QVMetalImageWhiteBalanceFilter::temperatureTerm(float temperature)
{
    // Both slopes meet at 0 for 5000, so the curve has no jump there. For example, 4000 gives
    // -1000 x 0.0004 = -0.4, and 7500 gives 2500 x 0.00006 = 0.15.
    const double t = temperature == 0 ? 5000.0 : double(temperature);
    return float(t < 5000.0 ? (t - 5000.0) * 0.0004 : (t - 5000.0) * 0.00006);
}

float QVMetalImageWhiteBalanceFilter::temperature() const
{
    auto guard = lockNode();
    return temperature_;
}

void QVMetalImageWhiteBalanceFilter::setTemperature(float temperature)
{
    auto guard = lockNode();
    // Kept as given: after setting 0 the getter returns 0, and only temperatureTerm() reads it as
    // 5000.
    temperature_ = temperature;
}

float QVMetalImageWhiteBalanceFilter::tint() const
{
    auto guard = lockNode();
    return tint_;
}

void QVMetalImageWhiteBalanceFilter::setTint(float tint)
{
    auto guard = lockNode();
    // Kept unscaled; the division by 100 happens when the buffer is written, so 50 reaches the
    // kernel as 0.5.
    tint_ = tint;
}

double QVMetalImageContrastFilter::contrast() const
{
    auto guard = lockNode();
    return contrast_;
}

void QVMetalImageContrastFilter::setContrast(double contrast)
{
    auto guard = lockNode();
    contrast_ = contrast;
}

void QVMetalImageContrastFilter::initialize1()
{
    // The name has to equal the one the constructor hands to the template, or a different pipeline
    // would be warmed up.
    qvfilters::warmUpKernel("MetalImageContrastFilter");
}

double QVMetalImageBrightnessFilter::brightness() const
{
    auto guard = lockNode();
    return brightness_;
}

void QVMetalImageBrightnessFilter::setBrightness(double brightness)
{
    auto guard = lockNode();
    brightness_ = brightness;
}

float QVMetalImageMaximumSuppressionFilter::upperThreshold() const
{
    auto guard = lockNode();
    return upper_;
}

void QVMetalImageMaximumSuppressionFilter::setUpperThreshold(float v)
{
    auto guard = lockNode();
    // Not compared with the lower threshold, so keeping the two in order is up to the caller.
    upper_ = v;
}

float QVMetalImageMaximumSuppressionFilter::lowerThreshold() const
{
    auto guard = lockNode();
    return lower_;
}

void QVMetalImageMaximumSuppressionFilter::setLowerThreshold(float v)
{
    auto guard = lockNode();
    lower_ = v;
}
