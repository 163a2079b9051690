#pragma once

// The ten parameterless distortion filters: each is the general one-kernel filter with its own kernel
// (flip upside down, mirror of the left half, triangle kaleidoscope, swirl, fish eye, wave, TV wall of
// 3 x 3 screens, video wall of 2 x 2 mirrored copies, whirlpool, relief). The classes differ only in the
// kernel they load, so they live together. Ownership, queue and lock as the node base.

#include "metal/QVMetalImageGeneralFilter.h"

#define QV_DISTORTION_FILTER(Class)                                                                      \
    class Class : public QVMetalImageGeneralFilter {                                                     \
    public:                                                                                              \
        explicit Class(Token t) : QVMetalImageGeneralFilter(t) {}                                        \
        static std::shared_ptr<Class> create() { return make<Class>(); }                                 \
        static const char* kernelName();                                                                 \
                                                                                                         \
    protected:                                                                                           \
        bool loadCPS() override;                                                                         \
    };

QV_DISTORTION_FILTER(QVMetalImageFlipFilter)
QV_DISTORTION_FILTER(QVMetalImageMirrorFilter)
QV_DISTORTION_FILTER(QVMetalImageTriangleFilter)
QV_DISTORTION_FILTER(QVMetalImageSwirlFilter)
QV_DISTORTION_FILTER(QVMetalImageFishEyeFilter)
QV_DISTORTION_FILTER(QVMetalImageWaveFilter)
QV_DISTORTION_FILTER(QVMetalImageTVWallFilter)
QV_DISTORTION_FILTER(QVMetalImageVideoWallFilter)
QV_DISTORTION_FILTER(QVMetalImageWhirlpoolFilter)
QV_DISTORTION_FILTER(QVMetalImageReliefFilter)

#undef QV_DISTORTION_FILTER
