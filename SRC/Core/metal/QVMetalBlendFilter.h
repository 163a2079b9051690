#pragma once

#include <memory>

#include "metal/QVMetalImageTrackMixFilter.h"

// The track mix in RGB mode with the kernel "QVMetalBlendFilter" (slot 1 screen-blended onto slot 0) and a
// clear background. Threads, ownership and the two-input rule as the track mix.
class QVMetalBlendFilter : public QVMetalImageTrackMixFilter {
public:
    explicit QVMetalBlendFilter(Token t) : QVMetalImageTrackMixFilter(t) {}
    static std::shared_ptr<QVMetalBlendFilter> create() { return make<QVMetalBlendFilter>(); }

    bool loadCPS() override { return loadRGBPipeline("QVMetalBlendFilter"); }
};
