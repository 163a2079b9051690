#pragma once

#include "metal/QVMetalImageOutput.h"

// Grey conversion (BT.601 luma, alpha kept): the first stage of the mask chain and of the beautify edge
// branch. Ownership, queue and lock as the node base.
class QVMetalImageGrayscaleFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageGrayscaleFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageGrayscaleFilter> create() { return make<QVMetalImageGrayscaleFilter>(); }

protected:
    bool loadCPS() override;
};
