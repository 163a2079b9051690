#pragma once

#include <algorithm>
#include <vector>

#include "metal/QVMetalImageOutputProtocal.h"

namespace qvmetal {

// The second half of a push, once the targets hold their inputs: each automatically rendering target renders
// at its location after `fences`, the others keep `fences` for their next render. Answers the fences of the
// targets that rendered. Called under the producer's lock.
inline QVFenceList renderTargets(const std::vector<QVMetalImageNode>& targets, const std::vector<int64_t>& locations,
                                 const QVMediaTime& time, const QVFenceList& fences, const QVMetalImageHander& hander)
{
    QVFenceList collected;
    const size_t n = std::min(targets.size(), locations.size());
    for (size_t i = 0; i < n; ++i) {
        const auto& target = targets[i];
        if (target->autoRender()) {
            const QVFenceList got = target->renderToTextureAtTime(time, fences, uint64_t(locations[i]), hander);
            collected.insert(collected.end(), got.begin(), got.end());
        } else {
            QVFenceList waiting = target->waitFences();
            waiting.insert(waiting.end(), fences.begin(), fences.end());
            target->setWaitFences(waiting);
        }
    }
    return collected;
}

// The fences of an input that arrived before its frame could render, kept for the render that completes
// the frame: each fence once, a fence handed in again moving to the end.
inline void keepInputFences(QVFenceList& kept, const QVFenceList& arriving)
{
    for (const auto& f : arriving) {
        kept.erase(std::remove(kept.begin(), kept.end(), f), kept.end());
        kept.push_back(f);
    }
}

} // namespace qvmetal
