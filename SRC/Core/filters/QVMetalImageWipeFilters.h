#pragma once

// The four wipes and the shake: one-kernel nodes that an effect clip animates through aspectRatio, its
// progress from 0 at the clip's start to 1 at its end. They bind three inputs; only the first is ever
// linked and the kernels read only it. Outside what a wipe shows the output is transparent.
// Ownership, queue and lock as the node base; setters take no lock.

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

class QVMetalImageWipeBase : public QVMetalImageOutput {
public:
    explicit QVMetalImageWipeBase(Token t) : QVMetalImageOutput(t) {}
    float aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(float v) { aspectRatio_ = v; }
    std::shared_ptr<gpu::Buffer> aspectRatioBuffer() const { return aspectRatioBuffer_; }

protected:
    bool loadKernel(const char* name, float defaultProgress);
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

    float aspectRatio_ = 0;
    std::shared_ptr<gpu::Buffer> aspectRatioBuffer_;
};

#define QV_WIPE_FILTER(Class)                                                                            \
    class Class : public QVMetalImageWipeBase {                                                          \
    public:                                                                                              \
        explicit Class(Token t) : QVMetalImageWipeBase(t) {}                                             \
        static std::shared_ptr<Class> create() { return make<Class>(); }                                 \
                                                                                                         \
    protected:                                                                                           \
        bool loadCPS() override;                                                                         \
    };

// "Wipe Down": the picture shows from the top down to the progress.
QV_WIPE_FILTER(QVMetalImageOpening01)
// "Wipe Right": from the left to the progress.
QV_WIPE_FILTER(QVMetalImageOpening02)
// "Closing": two curtains close from the sides towards the middle as the progress goes to 1.
QV_WIPE_FILTER(QVMetalImageHorizontalClosing)
// "Vertical Open": a band opens from the middle row to the top and bottom.
QV_WIPE_FILTER(QVMetalImageVerticleOpeningFilter)
#undef QV_WIPE_FILTER

// "Shaking": the picture swings sideways (isHorizental) or up and down, four times over the progress.
class QVMetalImageShakeFilter : public QVMetalImageWipeBase {
public:
    explicit QVMetalImageShakeFilter(Token t) : QVMetalImageWipeBase(t) {}
    static std::shared_ptr<QVMetalImageShakeFilter> create() { return make<QVMetalImageShakeFilter>(); }
    bool isHorizental() const { return isHorizental_; }
    void setIsHorizental(bool v) { isHorizental_ = v; }
    std::shared_ptr<gpu::Buffer> horizentalBuffer() const { return horizentalBuffer_; }

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    bool isHorizental_ = true;
    std::shared_ptr<gpu::Buffer> horizentalBuffer_;
};
