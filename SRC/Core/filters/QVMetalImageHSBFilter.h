#pragma once

#include <memory>

#include "filters/QVColorMatrix.h"
#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// Hue, saturation and brightness by the colour matrix alone. Kernel "MetalImageHSBFilter": output at
// texture 0, input at texture 1, the matrix by columns (64 bytes) at buffer 0, and (only where a subclass
// makes it) a 4-byte intensity at buffer 7. A new node holds the identity. Made with create() (null without
// its kernel); shared by owner and graph; used on the render queue.
class QVMetalImageHSBFilter : public QVMetalImageOutput, public QVColorMatrixOperations {
public:
    explicit QVMetalImageHSBFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageHSBFilter> create() { return make<QVMetalImageHSBFilter>(); }

    std::shared_ptr<gpu::Buffer> buffer() const;
    std::shared_ptr<gpu::Buffer> intensityBuffer() const;

    static constexpr size_t kRecordSize = 64;

protected:
    // Copies the matrix into the record at 0; under the node's lock, from updateParams().
    void _updateColorMatrix();
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

    std::shared_ptr<gpu::Buffer> buffer_;
    std::shared_ptr<gpu::Buffer> intensityBuffer_;
};

// The preset look of filter type 10 (Grass): the HSB matrix saturated by 1.7 with fresh greens, mixed with
// the picture by `intensity` (1.0 after loading). Kernel "MetalImageCustomFilter10", bindings as the HSB
// filter's with the intensity at buffer 7.
class QVMetalImageCustomFilter10 : public QVMetalImageHSBFilter {
public:
    explicit QVMetalImageCustomFilter10(Token t) : QVMetalImageHSBFilter(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter10> create() { return make<QVMetalImageCustomFilter10>(); }

    float intensity() const;
    void setIntensity(float intensity);

protected:
    bool loadCPS() override;
    void updateParams() override;

private:
    float intensity_ = 1.0f;
};
