#pragma once

#include <memory>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// The clip animation nodes: one input (location 0), the clip picture drawn at the animation phase
// `progress` by the class's kernel: -1 .. 0 for an entrance, 0 .. 1 for an exit, 0 .. 1 per cycle for a
// cycle animation (0 and 1 draw the same picture), clip time over duration for special text. Progress 0
// draws the picture unchanged. This base class is the fade ("MetalImageAlphaAnimationFilter"); each
// subclass below only names its kernel, and is a class of its own because the animation driver knows
// the node of the last frame by its class.
//
// Made by the animation driver, kept by the per-clip chain builder from frame to frame; lives on the
// render queue like every node; all state under the node's lock.
class QVMetalImageAlphaAnimationFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageAlphaAnimationFilter(Token t) : QVMetalImageOutput(t) {}

    static std::shared_ptr<QVMetalImageAlphaAnimationFilter> create() { return make<QVMetalImageAlphaAnimationFilter>(); }

    float progress() const;
    // Reaches the kernel with the next frame.
    void setProgress(float progress);
    // Made on the first frame: progress as one f32.
    std::shared_ptr<gpu::Buffer> progressBuffer() const;

protected:
    virtual const char* kernelName() const { return "MetalImageAlphaAnimationFilter"; }
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
    // Creates progressBuffer when missing and writes progress into it; the caller holds the node's lock.
    void writeProgressLocked();

    // Guarded by the node's lock.
    float progress_ = 0;
    std::shared_ptr<gpu::Buffer> progressBuffer_;
};

#define QV_ANIMATION_FILTER(Class, Kernel)                                                               \
    class Class : public QVMetalImageAlphaAnimationFilter {                                              \
    public:                                                                                              \
        using QVMetalImageAlphaAnimationFilter::QVMetalImageAlphaAnimationFilter;                        \
        static std::shared_ptr<Class> create() { return make<Class>(); }                                 \
                                                                                                         \
    protected:                                                                                           \
        const char* kernelName() const override { return Kernel; }                                      \
    };

// Entrance and exit: slides towards a side, growing, shrinking, uncovering in a direction.
QV_ANIMATION_FILTER(QVMetalImageToRightAnimationFilter, "MetalImageToRightAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageToLeftAnimationFilter, "MetalImageToLeftAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageToUpAnimationFilter, "MetalImageToUpAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageToDownAnimationFilter, "MetalImageToDownAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageEnlargeAnimationFilter, "MetalImageEnlargeAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageShrinkAnimationFilter, "MetalImageShrinkAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageScrollRightAnimationFilter, "MetalImageScrollRightAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageScrollLeftAnimationFilter, "MetalImageScrollLeftAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageScrollUpAnimationFilter, "MetalImageScrollUpAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageScrollDownAnimationFilter, "MetalImageScrollDownAnimationFilter")
// Cycles.
QV_ANIMATION_FILTER(QVMetalImageJumpUpAnimationFilter, "MetalImageJumpUpAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImagePositiveRotateZAnimationFilter, "MetalImagePositiveRotateZAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageReverseRotateZAnimationFilter, "MetalImageReverseRotateZAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageRotateYAnimationFilter, "MetalImageRotateYAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageRotateXAnimationFilter, "MetalImageRotateXAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageSeesawAnimationFilter, "MetalImageSeesawAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageShakeAnimationFilter, "MetalImageShakeAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageHeartbeatAnimationFilter, "MetalImageHeartbeatAnimationFilter")
QV_ANIMATION_FILTER(QVMetalImageSwingAnimationFilter, "MetalImageSwingAnimationFilter")
// Special text: the typewriter; its driver sets no progress, so it keeps the node's.
QV_ANIMATION_FILTER(QVMetalImagePrinterAnimationFilter, "MetalImagePrinterAnimationFilter")

#undef QV_ANIMATION_FILTER

// The light cycle: the picture brightens by `progress`, which the driver takes from lightProgress().
class QVMetalImageLightAnimationFilter : public QVMetalImageAlphaAnimationFilter {
public:
    using QVMetalImageAlphaAnimationFilter::QVMetalImageAlphaAnimationFilter;
    static std::shared_ptr<QVMetalImageLightAnimationFilter> create() { return make<QVMetalImageLightAnimationFilter>(); }

    // The light curve of cycle phase p: up to 0.7 over the first tenth, to 1 by 0.2, held to 0.8, back to
    // 0.7 by 0.9 and to 0 at the end of the cycle; 0 in the pause (p >= 1).
    static float lightProgress(double p);

protected:
    const char* kernelName() const override { return "MetalImageLightAnimationFilter"; }
};
