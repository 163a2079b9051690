#pragma once

#include <memory>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// Lays a particle picture over the picture of slot 0 with an opacity (kernel "MetalImageParticleFilter").
// The particle picture arrives at location 3, marks no slot as arrived and serves every later frame until
// the next one replaces it; the filter holds one pool lock on it, returned when it is replaced or the filter
// goes away. Threads and locks as the node base: replacing the particle picture takes the node's lock, so a
// frame uses one particle picture throughout.
class QVMetalImageParticleFilter : public QVMetalImageOutput {
public:
    static constexpr uint64_t kParticleLocation = 3;

    explicit QVMetalImageParticleFilter(Token t) : QVMetalImageOutput(t) {}
    ~QVMetalImageParticleFilter() override;
    static std::shared_ptr<QVMetalImageParticleFilter> create() { return make<QVMetalImageParticleFilter>(); }

    bool loadCPS() override;
    void setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                         const QVMetalImageOutputProtocal* previousTarget) override;

    float opacity() const;
    void setOpacity(float opacity);
    std::shared_ptr<gpu::Texture> particleTexture() const;
    std::shared_ptr<gpu::Texture> pParticleTexture() const;
    std::shared_ptr<gpu::Buffer> buffer() const;

protected:
    void updateTextureToRender() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    // Guarded by the node's lock.
    std::shared_ptr<gpu::Texture> particleTexture_;
    std::shared_ptr<gpu::Texture> pParticleTexture_;
    float opacity_ = 1.0f;
    std::shared_ptr<gpu::Buffer> buffer_;
};
