#pragma once

#include "metal/QVMetalImageOutput.h"

// The base of the one-kernel filters: the node base with its bindings (output at texture 0, input at texture 1,
// sampler 0); each subclass names its kernel in loadCPS(). Threads and ownership as the base.
class QVMetalImageGeneralFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageGeneralFilter(Token t) : QVMetalImageOutput(t) {}
};
