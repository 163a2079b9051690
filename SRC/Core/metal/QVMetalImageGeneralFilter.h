#pragma once

#include "metal/QVMetalImageOutput.h"

// The base of the one-kernel filters: the node base with the same bindings (output at texture 0, input at
// texture 1, sampler 0); each subclass names its kernel in loadCPS(). Threads and ownership as the base.
class QVMetalImageGeneralFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageGeneralFilter(Token t) : QVMetalImageOutput(t) {}

protected:
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
};
