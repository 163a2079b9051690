/*
 * Feeds a compute kernel with two pictures, the ordinary input and a particle picture that is kept
 * between frames. setInputTexture separates the two by index, and updateTextureToRender copies the
 * kept picture into the frame's own pointer. updateParams then stores the opacity, and
 * updateParamsForEncoder binds what those two steps prepared, so it has to come after them.
 */
#include "filters/QVMetalImageParticleFilter.h"

#include <cstring>

#include "gpu/Buffer.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Device.h"
#include "metal/QVMetalShared.h"
#include "metal/QVMetalTextureCache.h"

QVMetalImageParticleFilter::~QVMetalImageParticleFilter()
{
    auto guard = lockNode();
    QVMetalShared::textureCache()->unlockTexture(particleTexture_);
}

bool QVMetalImageParticleFilter::loadCPS()
{
    const bool built = loadComputePipeline("MetalImageParticleFilter");
    auto guard = lockNode();
    // The opacity goes back to 1 whether or not the pipeline was built, so a value set before
    // loading is lost.
    opacity_ = 1.0f;
    return built;
}

void QVMetalImageParticleFilter::setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                                                 const QVMetalImageOutputProtocal* previousTarget)
{
    if (index != kParticleLocation) {
        QVMetalImageOutput::setInputTexture(texture, index, previousTarget);
        return;
    }
    auto guard = lockNode();
    if (texture == particleTexture_) return; // one lock per picture, however often it arrives
    auto pool = QVMetalShared::textureCache();
    // The new picture is locked before the old one is released, and the pointer changes last, so
    // particleTexture_ names the picture whose lock is held.
    pool->lockTexture(texture);
    pool->unlockTexture(particleTexture_);
    particleTexture_ = texture;
}

void QVMetalImageParticleFilter::updateTextureToRender()
{
    assertLocked();
    QVMetalImageOutput::updateTextureToRender();
    pParticleTexture_ = particleTexture_;
}

void QVMetalImageParticleFilter::updateParams()
{
    assertLocked();
    if (!buffer_) buffer_ = QVMetalShared::sharedDevice()->newBuffer(sizeof(float));
    std::memcpy(buffer_->contents(), &opacity_, sizeof(float));
}

void QVMetalImageParticleFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                        const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    // The kernel's texture index 4 is not the input location 3 under which the picture arrives.
    encoder->setTexture(pParticleTexture_, 4);
    encoder->setBuffer(buffer_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}

float QVMetalImageParticleFilter::opacity() const
{
    auto guard = lockNode();
    return opacity_;
}

void QVMetalImageParticleFilter::setOpacity(float opacity)
{
    auto guard = lockNode();
    opacity_ = opacity;
}

std::shared_ptr<gpu::Texture> QVMetalImageParticleFilter::particleTexture() const
{
    auto guard = lockNode();
    return particleTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageParticleFilter::pParticleTexture() const
{
    // This is the picture taken for the latest frame; it can differ from particleTexture() until
    // the next frame is prepared.
    auto guard = lockNode();
    return pParticleTexture_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageParticleFilter::buffer() const
{
    auto guard = lockNode();
    return buffer_;
}
