/*
 * Works out a project's media type from its asset clips, and sets or clears the transitions at
 * either end of a clip. A transition between two clips is held twice, as the head of the later
 * clip and the tail of the earlier one, so adding or deleting one side also updates the neighbour
 * on the same track. The add overloads end in the one that takes a duration, and adding or
 * deleting finishes with save(true) when there is a clip to work on.
 */
#include "model/QVProject.h"

#include "model/QVSource.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"

namespace {
constexpr qint64 kTailOfPair = 1;
constexpr qint64 kHeadOfPair = 2;

// The clips before and after `source` on its track, or none.
struct Neighbours {
    std::shared_ptr<QVSource> previous, next;
};

// A clip that is not in the list gets no neighbours, so the callers then change only the clip
// itself.
Neighbours neighboursOf(const QVSourceList& clips, const std::shared_ptr<QVSource>& source)
{
    const qsizetype i = clips.indexOf(source);
    if (i < 0) return {};
    return {i > 0 ? clips[i - 1] : nullptr, i + 1 < clips.size() ? clips[i + 1] : nullptr};
}

std::shared_ptr<QVTransition> partner(qint32 type, double duration, qint64 location)
{
    auto t = QVTransition::create();
    t->setTransitionType(type);
    t->setDuration(duration);
    t->setSourceLocationType(location);
    return t;
}
} // namespace

// A video clip gives 3 with or without sound clips beside it, sound alone gives 1, neither gives
// 0. The scan stops once both kinds are met, so for audio A, audio B, video C the kept clips are B
// and C.
qint32 QVProject::mediaTypeWithAssetClips()
{
    bool audio = false, video = false;
    for (const auto& clip : assetClips()) {
        if (!clip) continue;
        // The clips met on the way are kept for the export's sound and picture choice.
        if (clip->sourceType() == QVSource::kSourceTypeAudio) {
            audio = true;
            setTmpAudioSource(clip);
        }
        if (clip->sourceType() == QVSource::kSourceTypeVideo) {
            video = true;
            setTmpVideoSource(clip);
        }
        if (audio && video) break;
    }
    const qint32 type = video ? 3 : audio ? 1 : 0;
    setMediaType(type);
    return type;
}

qint32 QVProject::fetchMediaType()
{
    mediaTypeWithAssetClips();
    return mediaType();
}

void QVProject::addTransitionWithType(qint32 type, float duration, bool isHead, bool isBetweenTwoSources,
                                      const std::shared_ptr<QVSource>& source)
{
    // 0 marks a transition that stands alone; with it addTransition leaves the neighbour
    // untouched.
    const qint64 location = !isBetweenTwoSources ? 0 : isHead ? kHeadOfPair : kTailOfPair;
    addTransition(partner(type, duration, location), isHead, source, duration);
}

void QVProject::addTransition(const std::shared_ptr<QVTransition>& transition, bool isHead,
                              const std::shared_ptr<QVSource>& source)
{
    if (!transition) return;
    addTransition(transition, isHead, source, static_cast<float>(transition->duration()));
}

// `duration` goes only to the neighbour's half; the given transition keeps its own. For a head
// marked 2 the previous clip gets a new tail of the same type marked 1. A null transition clears
// this side and leaves the neighbour as it was.
void QVProject::addTransition(const std::shared_ptr<QVTransition>& transition, bool isHead,
                              const std::shared_ptr<QVSource>& source, float duration)
{
    if (!source) return;
    const Neighbours n = neighboursOf(fetchClipSourcesAtTrackIndex(source->trackIndex()), source);
    if (isHead) {
        source->transitionParameter()->setHeadTransition(transition);
        if (transition && transition->sourceLocationType() == kHeadOfPair && n.previous)
            n.previous->transitionParameter()->setTailTransition(
                partner(transition->transitionType(), duration, kTailOfPair));
    } else {
        source->transitionParameter()->setTailTransition(transition);
        if (transition && transition->sourceLocationType() == kTailOfPair && n.next)
            n.next->transitionParameter()->setHeadTransition(
                partner(transition->transitionType(), duration, kHeadOfPair));
    }
    save(true);
}

void QVProject::deleteTransitionIsHead(bool isHead, const std::shared_ptr<QVSource>& source)
{
    if (!source) return;
    const Neighbours n = neighboursOf(fetchClipSourcesAtTrackIndex(source->trackIndex()), source);
    const auto transitions = source->transitionParameter();
    if (isHead) {
        // The mark is read before the slot is cleared, as it tells whether the neighbour holds the
        // other half.
        const auto head = transitions->headTransition();
        if (head && head->sourceLocationType() == kHeadOfPair && n.previous)
            n.previous->transitionParameter()->setTailTransition(nullptr);
        transitions->setHeadTransition(nullptr);
    } else {
        const auto tail = transitions->tailTransition();
        if (tail && tail->sourceLocationType() == kTailOfPair && n.next)
            n.next->transitionParameter()->setHeadTransition(nullptr);
        transitions->setTailTransition(nullptr);
    }
    save(true);
}
