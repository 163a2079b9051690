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

qint32 QVProject::mediaTypeWithAssetClips()
{
    bool audio = false, video = false;
    for (const auto& clip : assetClips()) {
        if (!clip) continue;
        if (clip->sourceType() == QVSource::kSourceTypeAudio) audio = true;
        if (clip->sourceType() == QVSource::kSourceTypeVideo) video = true;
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
    const qint64 location = !isBetweenTwoSources ? 0 : isHead ? kHeadOfPair : kTailOfPair;
    addTransition(partner(type, duration, location), isHead, source, duration);
}

void QVProject::addTransition(const std::shared_ptr<QVTransition>& transition, bool isHead,
                              const std::shared_ptr<QVSource>& source)
{
    if (!transition) return;
    addTransition(transition, isHead, source, static_cast<float>(transition->duration()));
}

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

void QVProject::updateSourceWithStartTime(double, const std::shared_ptr<QVSource>& source, float offset)
{
    if (!source) return;
    const QVSourceList sources = fetchSourcesAtTrackIndex(source->trackIndex());
    const qsizetype at = sources.indexOf(source);
    if (at < 0) return;
    for (qsizetype i = at + 1; i < sources.size(); ++i) {
        if (offset == -1.0f)
            sources[i]->setStartTime(sources[i - 1]->startTime() + sources[i - 1]->duration());
        else
            sources[i]->setStartTime(sources[i]->startTime() + offset);
    }
}

void QVProject::deleteRippleSource(const std::shared_ptr<QVSource>& source, const EditCallback& callBack)
{
    if (!source) return;
    const double shift = source->duration();
    QVSourceEditChangeList changed;
    if (shift > 0) {
        const double from = source->startTime();
        for (const auto& s : fetchSourcesAtTrackIndex(source->trackIndex())) {
            if (s->startTime() < from) continue;
            QVSourceEditChange change{s, s->startTime(), s->duration(), s->trimLocation()};
            s->setStartTime(s->startTime() - shift);
            change.newStartTime = s->startTime();
            change.newDuration = s->duration();
            change.newTrimLocation = s->trimLocation();
            changed.append(change);
        }
    }
    if (callBack) callBack({}, {}, changed);
}
