#pragma once

#include <QImage>
#include <QPointF>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// The simpler sibling of the mask filter: one kernel ("MetalImageMaskFilter2") takes the mask picture itself,
// without a preparing chain. Each pixel is kept as far as the mask (its grey level times its alpha), centred
// at `center` (normalised picture coordinates) and `scale` of the picture's size on each axis, lets it
// through; `strength` softens the mask's edge by reading it over a 3 x 3 footprint `strength` mask texels
// apart; `invert` swaps the kept and the masked parts. Parameters travel in one 24-byte buffer: center x, y,
// scale x, y, strength (floats), the invert flag (one byte). Nothing in the engine makes one at present.
//
// Ownership, queue and lock as the node base; setMaskImage takes the node's lock, the other setters none.
class QVMetalImageMaskFilter2 : public QVMetalImageOutput {
public:
    explicit QVMetalImageMaskFilter2(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageMaskFilter2> create() { return make<QVMetalImageMaskFilter2>(); }

    QImage maskImage() const;
    // Another picture than the stored one becomes the mask texture (none for a null picture).
    void setMaskImage(const QImage& image);
    std::shared_ptr<gpu::Texture> maskTexture() const;
    // Stored as `strength` when it differs from it.
    void setBlurStrength(float strength);

    QPointF center{0, 0};
    QPointF scale{0, 0};
    float strength = 0;
    bool invert = false;
    bool isInvert() const { return invert; }
    std::shared_ptr<gpu::Buffer> buffer() const;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    // Under the node's lock.
    QImage maskImage_;
    std::shared_ptr<gpu::Texture> maskTexture_;
    std::shared_ptr<gpu::Buffer> buffer_;
};
