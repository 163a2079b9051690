#pragma once

#include "metal/QVMetalImageGeneralFilter.h"

// The two-input render step of the merge filters: the input that arrives first only leaves its fences (kept
// once each in inputFences()); the second arrival renders, waiting for both producers' work. A slot whose
// frame check is disabled counts as arrived, so slot 0 alone renders when the second check is off. Slot 0
// binds at texture 1, slot 1 at texture 2; subclasses bind the rest in updateParamsForEncoder().
// Threads and locks as the node base.
class QVMetalImageTwoInputFilter : public QVMetalImageGeneralFilter {
public:
    explicit QVMetalImageTwoInputFilter(Token t) : QVMetalImageGeneralFilter(t) {}

    using QVMetalImageGeneralFilter::renderToTextureAtTime;

    // 1 while slot 0 holds a picture, else 0.
    int64_t nextAvailableTextureIndex() override;
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;
    QVFenceList inputFences() const;

private:
    QVFenceList inputFences_; // under the node's lock
};
