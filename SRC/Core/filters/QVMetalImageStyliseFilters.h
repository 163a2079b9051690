#pragma once

// The stylise and geometry filters that run one kernel over one picture with a few parameters: mosaic
// over a rectangle, glitch, ghost, horizontal/vertical flip, colour key and water ripple. Each keeps its
// parameters as plain properties read once per frame and writes them to buffers made on its first frame.
// Ownership, queue and lock as the node base; setters take no lock.

#include <array>
#include <vector>

#include <QColor>
#include <QPointF>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// Pixelates a rectangle (normalised, top-left origin, turned by `rotation` degrees about its centre) in
// blocks of `strength` pixels, at `alpha` percent opacity; mosaicType 0 squares, 1 round dots, 2 hexagons,
// 4 grain (any other value: squares).
class QVMetalImageMosaicFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageMosaicFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageMosaicFilter> create() { return make<QVMetalImageMosaicFilter>(); }
    float strength = 18, alpha = 100, startX = 0.1f, startY = 0.1f, width = 0.1f, height = 0.1f, rotation = 0;
    int32_t mosaicType = 0;
    std::shared_ptr<gpu::Buffer> buffers[8]; // strength, alpha, startX, startY, width, height, radians, type

protected:
    bool loadCPS() override;
    // Opacity 0 or an empty rectangle leaves the picture as it is.
    bool passesInputThrough() const override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
};

// Colour separation and a vertical slip, repeating every nine render indices.
class QVMetalImageGlitchFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageGlitchFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageGlitchFilter> create() { return make<QVMetalImageGlitchFilter>(); }
    // Stores the index, then sets pointOffset and colorOffset from the tables for index mod 9.
    void setRenderIndex(int64_t index) override;
    QPointF pointOffset{0, 0};
    float colorOffset = 0;
    std::shared_ptr<gpu::Buffer> offsetBuffer, colorOffsetBuffer;

protected:
    bool loadCPS() override;
    // A whole-picture slip (or none) without colour separation leaves the picture as it is.
    bool passesInputThrough() const override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
};

// The picture with a faint double displaced by a distance that depends on index (written mod 4).
class QVMetalImageGhostFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageGhostFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageGhostFilter> create() { return make<QVMetalImageGhostFilter>(); }
    int64_t index = 0;
    std::shared_ptr<gpu::Buffer> buffer2;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
};

// Flips the picture top to bottom and/or left to right.
class QVMetalImageHVFlipFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageHVFlipFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageHVFlipFilter> create() { return make<QVMetalImageHVFlipFilter>(); }
    bool isVerticleMirror = false, isHorizentalMirror = false;
    std::shared_ptr<gpu::Buffer> verticleBuffer, horizentalBuffer;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
};

// Makes the pixels near a key colour transparent. `color` holds the colour's components in its own
// space: four are red, green, blue, alpha; three red, green, blue; two grey and alpha. A key of alpha 0
// (the default clear colour) removes nothing.
class QVMetalImageRemoveBackgroundFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageRemoveBackgroundFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageRemoveBackgroundFilter> create() { return make<QVMetalImageRemoveBackgroundFilter>(); }
    std::vector<double> color{0, 0, 0, 0};
    // The four floats written for a colour of that many components.
    static std::array<float, 4> keyOf(const std::vector<double>& components);
    std::shared_ptr<gpu::Buffer> buffer;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
};

// Rings spreading from the centre, moving with `time` (seconds).
class QVMetalImageWaterRippleFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageWaterRippleFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageWaterRippleFilter> create() { return make<QVMetalImageWaterRippleFilter>(); }
    float time = 0;
    std::shared_ptr<gpu::Buffer> buffer;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
};
