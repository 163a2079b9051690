#pragma once

#include "metal/QVMetalImageGeneralFilter.h"

// The two-input render step of the merge filters (and, made with three inputs, of the beautify node): an
// input that arrives before the others only leaves its fences (kept once each in inputFences()); the arrival
// that completes the set renders, waiting for every producer's work. A slot whose frame check is disabled
// counts as arrived, so slot 0 alone renders when the second check is off. Slot 0 binds at texture 1,
// slot 1 at texture 2 (slot 2 at texture 3 with three inputs); subclasses bind the rest in
// updateParamsForEncoder(). Threads and locks as the node base.
class QVMetalImageTwoInputFilter : public QVMetalImageGeneralFilter {
public:
    explicit QVMetalImageTwoInputFilter(Token t, int inputCount = 2)
        : QVMetalImageGeneralFilter(t), inputCount_(inputCount == 3 ? 3 : 2)
    {
    }

    using QVMetalImageGeneralFilter::renderToTextureAtTime;

    // 1 while slot 0 holds a picture, else 0.
    int64_t nextAvailableTextureIndex() override;
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;
    QVFenceList inputFences() const;
    int inputCount() const { return inputCount_; }

private:
    const int inputCount_;
    QVFenceList inputFences_; // under the node's lock
};
