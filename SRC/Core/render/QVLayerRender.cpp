/*
 * Draws one track of a project at a given time as part of a graph of picture nodes. Setting the
 * time sorts the track's clips into the slots before, at and after it and finds or makes a source
 * render for each filled slot. The build then turns the current clip, its transition state and the
 * picture below into nodes, answers the top one and notes in linked_ which renders have to push.
 * Sorting therefore comes before building, and building before driving. The raw pointer track_
 * points into the snapshot that renderInput_ keeps alive, so the two are replaced together.
 */
#include "render/QVLayerRender.h"

#include <cmath>

#include "Core/audio/QVAudioRenderInput.h"
#include "filters/QVMetalImageTransitionFilter.h"
#include "filters/QVMetalImageTwoMergeFilter.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSource.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"
#include "render/QVSourceRender.h"

namespace {

// Neighbouring clips share a transition when they meet within this distance (seconds).
constexpr double kPairDistance = 0.1;

// Track types whose clips have pictures: 1 video, 3 overlays.
bool isPictureTrack(qint64 type)
{
    return type == 1 || type == 3;
}

// A transition the build honours: set, of a real type and length, and not hidden.
std::shared_ptr<QVTransition> activeTransition(const std::shared_ptr<QVTransition>& t)
{
    // Null, hidden, type 0 and zero or negative length all come out as null, so callers test one
    // pointer and may divide by duration() without a zero check.
    if (!t || t->isHidden() || t->transitionType() == 0 || t->duration() <= 0) return nullptr;
    return t;
}

// Answers null for a null clip as well as for one without transition parameters.
std::shared_ptr<QVTransition> headOf(const QVClipSnapshot* clip)
{
    return clip && clip->transitionParameter ? activeTransition(clip->transitionParameter->headTransition()) : nullptr;
}

std::shared_ptr<QVTransition> tailOf(const QVClipSnapshot* clip)
{
    return clip && clip->transitionParameter ? activeTransition(clip->transitionParameter->tailTransition()) : nullptr;
}

// A non-blending transition of one clip that runs its progress over the whole range 0 to 1.
bool fullRange(const QVTransition& t)
{
    const qint32 type = t.transitionType();
    // transitionState gives such a transition its plain share of time as progress; the others get
    // half the range, 0.5 to 1 in a head and 0 to 0.5 in a tail.
    return t.sourceLocationType() == 0 && (!QVSource::isSupportReverseOrder(type) || QVSource::isOnlyLastTransition(type));
}

bool needsFile(qint32 sourceType)
{
    return sourceType == QVSource::kSourceTypeVideo || sourceType == QVSource::kSourceTypeImage
        || sourceType == QVSource::kSourceTypeAudio;
}

// Links `from` to input `location` of `to`, keeping a link that is already right.
void linkTo(const QVMetalImageNode& from, const QVMetalImageNode& to, int64_t location)
{
    // Dropping all targets first leaves `from` with this one link, so a link to another node, or
    // to the other input of the same node, does not stay behind from an earlier frame.
    if (from->textureLocationForTarget(to) == location) return;
    from->removeAllTargets();
    from->addTarget(to, location);
}

// Links a to input 0 and b to input 1 of `to`; when either is wrong both are linked anew.
void linkPair(const QVMetalImageNode& a, const QVMetalImageNode& b, const QVMetalImageNode& to)
{
    // Relinking clears the other targets of both nodes too, which is how a clip's picture that fed
    // the transition node moves over to the blend.
    if (a->textureLocationForTarget(to) == 0 && b->textureLocationForTarget(to) == 1) return;
    a->removeAllTargets();
    b->removeAllTargets();
    a->addTarget(to, 0);
    b->addTarget(to, 1);
}

} // namespace

std::vector<std::shared_ptr<QVLayerRender>> QVLayerRender::rendersForProject(std::shared_ptr<const QVAudioRenderInput> input,
                                                                             QSizeF renderSize)
{
    std::vector<std::shared_ptr<QVLayerRender>> layers;
    // A null input or snapshot counts as zero tracks and gives an empty list.
    const qsizetype n = input && input->snapshot ? input->snapshot->tracks.size() : 0;
    for (qsizetype i = 0; i < n; ++i) layers.push_back(renderForProject(input, uint64_t(i), renderSize));
    return layers;
}

std::shared_ptr<QVLayerRender> QVLayerRender::renderForProject(std::shared_ptr<const QVAudioRenderInput> input,
                                                               uint64_t position, QSizeF renderSize)
{
    auto layer = std::make_shared<QVLayerRender>();
    // The size goes in before the track, because setTrackItem makes the clip renders at once and
    // makeRender hands them renderSize_.
    layer->setRenderSize(renderSize);
    const qsizetype n = input && input->snapshot ? input->snapshot->tracks.size() : 0;
    // Beyond the list the layer gets neither a track nor a transition node, and its build hands
    // back the input.
    if (position < uint64_t(n)) layer->setTrackItem(std::move(input), int64_t(position), nullptr);
    return layer;
}

QVLayerRender::QVLayerRender() = default;
QVLayerRender::~QVLayerRender() = default;

uint64_t QVLayerRender::layerIndex() const
{
    // A negative index is raised to 0 before the unsigned cast, which would otherwise turn -1 into
    // a huge number.
    return track_ ? uint64_t(std::max<qint64>(0, track_->trackIndex)) : 0;
}

void QVLayerRender::setTrackItem(std::shared_ptr<const QVAudioRenderInput> input, int64_t position, const void* trackKey)
{
    const QVTrackSnapshot* track = nullptr;
    if (input && input->snapshot && position >= 0 && position < input->snapshot->tracks.size())
        track = &input->snapshot->tracks[qsizetype(position)];
    // Decided before renderInput_ is replaced, because track_ points into the old input's snapshot
    // and may dangle once that is released. With a key, identity decides, so a live track moved
    // from index 2 to 0 keeps its renders; without one, equal track indexes count as the same
    // track.
    const bool same = track_ && track && (trackKey ? trackKey == trackKey_ : track->trackIndex == track_->trackIndex);
    renderInput_ = std::move(input);
    track_ = track;
    if (trackKey) trackKey_ = trackKey;
    if (same) {
        updateSources();
    } else {
        reloadSources();
    }
}

void QVLayerRender::setCurrentTime(double time)
{
    currentTime_ = time;
    updateSources();
}

void QVLayerRender::setRenderSize(QSizeF size)
{
    renderSize_ = size;
    for (Slot* s : {&pre_, &cur_, &next_})
        if (s->render) s->render->setRenderSize(size);
    // A transition node not drawn through yet gets its output when it first is (buildLocked).
    if (transformFilter_ && transformFilter_->outputTexture()) transformFilter_->updateOutputSize(size);
}

void QVLayerRender::setFps(double fps)
{
    fps_ = fps;
    for (Slot* s : {&pre_, &cur_, &next_})
        if (s->render) s->render->setFps(fps);
}

void QVLayerRender::setRate(double rate)
{
    rate_ = rate;
    for (Slot* s : {&pre_, &cur_, &next_})
        if (s->render) s->render->setRate(rate);
}

void QVLayerRender::setIsPreview(bool preview)
{
    isPreview_ = preview;
    for (Slot* s : {&pre_, &cur_, &next_})
        if (s->render) s->render->setIsPreview(preview);
}

// Relies on the clips being in order of start time, since it stops at the first one that starts
// after the current time. With clips 0 to 2, 2 to 5 and 5 to 9 seconds and a time of 3, they
// become previous, current and next.
void QVLayerRender::sortClips(bool skipFileless)
{
    // Cleared before the visibility test, so a hidden or missing track ends with three empty slots
    // and drawsTrack answers false.
    pre_.clip = cur_.clip = next_.clip = nullptr;
    if (!track_ || !track_->visible) return;
    const double t = currentTime_;
    for (const auto& clip : track_->clips) {
        if (!clip || clip->hidden) continue;
        // Clips of a media kind without a file have nothing to show (text and effect clips have no file).
        if (skipFileless && clip->filePath.isEmpty() && needsFile(clip->sourceType)) continue;
        // A clip that ends exactly at t is the one before: it lies in no other slot, and a shared transition
        // reads it on that frame.
        if (t >= clip->endTime()) {
            pre_.clip = clip;
        } else if (clip->startTime <= t && clip->endTime() > t) {
            // Clips that overlap by a rounding error both cover t: the later one is current, the earlier one the
            // clip before (a shared transition on their joint reads it).
            if (cur_.clip) pre_.clip = cur_.clip;
            // With clips 0 to 2.001 and 2 to 5 at time 2.0005, the first is current for one pass
            // of the loop and moves to the previous slot when the second takes over.
            cur_.clip = clip;
        } else if (clip->startTime > t) {
            next_.clip = clip;
            break;
        }
    }
}

std::shared_ptr<QVSourceRender> QVLayerRender::makeRender(const std::shared_ptr<const QVClipSnapshot>& clip,
                                                          bool preview) const
{
    if (!clip) return nullptr;
    auto render = QVSourceRender::renderForSource(clip, renderSize_, preview);
    // renderForSource gets just the clip, size and preview flag; without these two calls a render
    // made during playback would miss what setFps and setRate told the earlier ones.
    render->setFps(fps_);
    render->setRate(rate_);
    return render;
}

void QVLayerRender::timeRender(Slot& slot) const
{
    // Render times count from the clip's own start. In the next slot that gives a negative time: a
    // render starting at 5 seconds, asked at 3, is set to -2.
    if (slot.render) slot.render->setCurrentTime(currentTime_ - slot.render->startTime());
}

// Makes a fresh transition node along with the renders, while the blend node is kept. linked_ is
// emptied too, so that render() cannot push a dropped render before the next build.
void QVLayerRender::reloadSources()
{
    pre_.render = cur_.render = next_.render = nullptr;
    linked_.clear();
    transformFilter_ = QVMetalImageTransitionFilter::create();
    if (transformFilter_) transformFilter_->setAutoSize(false);
    sortClips(true);
    for (Slot* s : {&pre_, &cur_, &next_}) {
        s->render = makeRender(s->clip, isPreview_);
        if (s->render) s->render->setIsPreview(isPreview_);
        timeRender(*s);
    }
    if (cur_.render) cur_.render->resetSource();
}

void QVLayerRender::updateSources()
{
    // Keeps the old renders alive while the slots are emptied and refilled, and serves at the end
    // to find those to free.
    std::vector<std::shared_ptr<QVSourceRender>> noted;
    for (Slot* s : {&pre_, &cur_, &next_})
        if (s->clip && s->render) noted.push_back(s->render);
    pre_.render = cur_.render = next_.render = nullptr;
    sortClips(false);
    for (Slot* s : {&pre_, &cur_, &next_}) {
        if (!s->clip) continue;
        // Matching goes by source id and not by slot, so when playback crosses a joint the next
        // clip's render moves into the current slot instead of being made again.
        for (const auto& r : noted)
            if (r->source()->sourceID == s->clip->sourceID) s->render = r;
        if (s->render) {
            s->render->setSourceSnapshot(s->clip);
            s->render->setRenderSize(renderSize_);
            s->render->setIsPreview(isPreview_);
        } else {
            s->render = makeRender(s->clip, isPreview_);
        }
        timeRender(*s);
    }
    if (cur_.render) cur_.render->updateSource();
    // Compared by pointer after the slots are filled, so a render that merely changed its slot is
    // not freed.
    for (const auto& r : noted)
        if (r != pre_.render && r != cur_.render && r != next_.render) r->freeSource();
}

bool QVLayerRender::updateForSourceID(const QString& sourceID)
{
    // Looked up before the sort, so the answer is about the clips held up to now and not those the
    // update picks.
    bool held = false;
    for (const Slot* s : {&pre_, &cur_, &next_})
        if (s->clip && s->clip->sourceID == sourceID) held = true;
    updateSources();
    return held;
}

// Works in clip time: a clip starting at 10 with length 4 and a 1 second tail has, at project time
// 13.25, rel 3.25, lies in the tail since 3.25 >= 3, and has x = 0.25. Pairing is judged apart
// from inHead and inTail, so headPair can be set while the time is outside the head.
QVLayerRender::TransitionState QVLayerRender::transitionState() const
{
    TransitionState s;
    const QVClipSnapshot* c = cur_.clip.get();
    if (!c) return s;
    const auto head = headOf(c);
    const auto tail = tailOf(c);
    s.rel = float(currentTime_ - c->startTime);
    s.inTail = tail && s.rel >= c->duration - tail->duration();
    // Inclusive at the end: with rel equal to the head's length the head still applies. In a short
    // clip head and tail may overlap; both flags are then set and the head decides type and
    // progress.
    s.inHead = head && head->duration() >= s.rel;
    if (s.inHead) {
        s.blend = QVSource::isBlendTransition(head->transitionType())
            || (s.inTail && QVSource::isBlendTransition(tail->transitionType()));
    } else if (s.inTail) {
        s.blend = QVSource::isBlendTransition(tail->transitionType());
    }
    if (tail) s.x = float(s.rel - (c->duration - tail->duration()));
    // A transition across a joint is stored twice, as the tail of one clip and the head of the
    // next. It counts as shared when the types agree and the gap is under 0.1 seconds: 0.04 pairs,
    // 0.2 does not.
    if (head && pre_.clip) {
        const auto preTail = tailOf(pre_.clip.get());
        s.headPair = preTail && preTail->transitionType() == head->transitionType()
            && std::fabs(pre_.clip->endTime() - c->startTime) < kPairDistance;
    }
    if (tail && next_.clip) {
        const auto nextHead = headOf(next_.clip.get());
        s.tailPair = nextHead && nextHead->transitionType() == tail->transitionType()
            && std::fabs(c->endTime() - next_.clip->startTime) < kPairDistance;
    }
    if (s.inHead) {
        s.type = head->transitionType();
        const double share = s.rel / head->duration();
        const bool ownBlend = QVSource::isBlendTransition(head->transitionType());
        // A quarter into a blending head the progress is 0.5 + 0.5 * 0.25 = 0.625, carrying on
        // from the 0.5 towards which the tail of the clip before runs.
        s.aspect = (!ownBlend && fullRange(*head)) ? share : 0.5 + 0.5 * share;
        s.hasAspect = true;
    } else if (s.inTail) {
        s.type = tail->transitionType();
        const float q = float(s.x / tail->duration());
        // 0.25 seconds into a 1 second tail gives 0.125 for a blending transition and 0.25 for a
        // full range one.
        s.aspect = s.blend ? 0.5 * double(s.x) / tail->duration() : (fullRange(*tail) ? q : 0.5 * q);
        s.hasAspect = true;
    }
    return s;
}

bool QVLayerRender::drawsTrack() const
{
    return track_ && isPictureTrack(track_->trackType) && cur_.clip;
}

QVMetalImageNode QVLayerRender::appendRenderPipelForTime(double time, const QVMetalImageNode& input)
{
    // Has to come first: the build reads the slots that this call fills.
    setCurrentTime(time);
    return appendRenderPipelForInput(input);
}

QVMetalImageNode QVLayerRender::appendRenderPipelForInput(const QVMetalImageNode& input)
{
    std::scoped_lock lock(buildLock_);
    input_ = input;
    output_ = buildLocked(input);
    return output_;
}

QVMetalImageNode QVLayerRender::buildLocked(const QVMetalImageNode& below)
{
    // The early returns that hand back `below` rely on this: with the list empty, render() pushes
    // nothing for the layer.
    linked_.clear();
    if (!drawsTrack()) return below;
    const QVClipSnapshot& c = *cur_.clip;
    if (c.sourceType == QVSource::kSourceTypeFilter) {
        // An effect works on the picture below; nothing of it is pushed by this layer.
        return cur_.render ? cur_.render->appendRenderPipelForTime(currentTime_ - c.startTime, below) : below;
    }
    if (!c.isFileExist || !cur_.render || !transformFilter_) return below;

    const TransitionState s = transitionState();
    const double rel = double(s.rel);
    const QVMetalImageNode T = transformFilter_;
    const QVMetalImageNode current = cur_.render->appendRenderPipelForTime(rel, nullptr);
    // A clip whose reader has no picture leaves the track transparent.
    if (!current) return below;

    auto first = [&] {
        transformFilter_->setFirstImageCenter(QPointF(0.5, 0.5));
        transformFilter_->setFirstImageSize(QSizeF(1, 1));
    };
    auto second = [&] {
        transformFilter_->setSecondImageCenter(QPointF(0.5, 0.5));
        transformFilter_->setSecondImageSize(QSizeF(1, 1));
    };
    // Feeds the transition node with the current clip alone. The frame check is on just for the
    // linked input, and the other input's texture is cleared so that a neighbour's picture from an
    // earlier pair does not linger.
    auto single = [&](int64_t location) {
        if (location == 0) {
            T->enableFirstFrameCheck();
            T->disableSecondFrameCheck();
            linkTo(current, T, 0);
            T->clearTextureAtIndex(1);
            first();
        } else {
            T->disableFirstFrameCheck();
            T->enableSecondFrameCheck();
            if (current->textureLocationForTarget(T) != 1) {
                T->clearTextureAtIndex(1);
                linkTo(current, T, 1);
            }
            T->clearTextureAtIndex(0);
            second();
        }
        linked_ = {cur_.render};
    };
    // `a` is the earlier clip and `b` the later one at both calls, and linked_ keeps that order
    // for the pushes.
    auto pair = [&](const QVMetalImageNode& a, const std::shared_ptr<QVSourceRender>& ra, const QVMetalImageNode& b,
                    const std::shared_ptr<QVSourceRender>& rb) {
        T->enableFirstFrameCheck();
        T->enableSecondFrameCheck();
        linkPair(a, b, T);
        first();
        second();
        linked_ = {ra, rb};
    };

    // The transition node's output is made when the node is first drawn through, and follows the render size.
    auto sizeTransition = [&] {
        if (!transformFilter_->outputTexture() || transformFilter_->outputSize() != renderSize_)
            transformFilter_->updateOutputSize(renderSize_);
    };
    if (!s.inHead && !s.inTail) {
        transformFilter_->setTransitionType(0);
        if (below && std::dynamic_pointer_cast<QVMetalImageInput>(below) && cur_.render->coversOpaquely(renderSize_)) {
            // The project's background (a source node) under an opaque picture of the whole frame: the
            // picture is the layer's, with no blend.
            if (blendFilter_) {
                // Links left from an earlier blended frame would carry both pushes into a node
                // that is not part of this answer.
                if (below->textureLocationForTarget(blendFilter_) >= 0) below->removeTarget(blendFilter_);
                if (current->textureLocationForTarget(blendFilter_) >= 0) current->removeTarget(blendFilter_);
            }
            linked_ = {cur_.render};
            return current;
        }
        if (below) {
            if (!blendFilter_) blendFilter_ = QVMetalImageTwoMergeFilter::create();
            if (blendFilter_) {
                // Outside transitions the transition node would only copy the clip's picture: the blend
                // takes the picture as it is (a picture of another size it resamples to its own, as the
                // transition node would have).
                linked_ = {cur_.render};
                return blendOver(below, current);
            }
        }
        // Reached when there is no picture below or the blend node could not be made; the clip
        // then goes through the transition node with type 0.
        sizeTransition();
        single(0);
    } else {
        sizeTransition();
        transformFilter_->setTransitionType(s.type);
        if (s.hasAspect) transformFilter_->setAspect(s.aspect);
        QVMetalImageNode neighbour;
        // The previous clip has ended, so its picture is taken at its full duration and stays the
        // same for the whole head. Where head and tail overlap, this branch goes before the
        // tail's.
        if (s.inHead && s.blend && s.headPair && pre_.render) {
            neighbour = pre_.render->appendRenderPipelForTime(pre_.render->duration(), nullptr);
            if (neighbour) pair(neighbour, pre_.render, current, cur_.render);
        } else if (!s.inHead && s.blend && s.tailPair && next_.render) {
            neighbour = next_.render->appendRenderPipelForTime(0, nullptr);
            if (neighbour) pair(current, cur_.render, neighbour, next_.render);
        }
        // No partner, or one without a picture. In a blending head the clip is the incoming side
        // and keeps input 1, the place it has in a pair; the other cases use input 0.
        if (!neighbour) single(s.inHead && s.blend ? 1 : 0);
    }

    if (!below) return T;
    if (!blendFilter_) blendFilter_ = QVMetalImageTwoMergeFilter::create();
    if (!blendFilter_) return T;
    return blendOver(below, T);
}

// `below` goes to input 0 and the layer's own picture to input 1. The output size is set in every
// build because setRenderSize does not reach this node.
QVMetalImageNode QVLayerRender::blendOver(const QVMetalImageNode& below, const QVMetalImageNode& top)
{
    blendFilter_->setAutoSize(false);
    blendFilter_->updateOutputSize(renderSize_);
    blendFilter_->enableFirstFrameCheck();
    blendFilter_->enableSecondFrameCheck();
    blendFilter_->disableThirdFrameCheck();
    linkPair(below, top, blendFilter_);
    return blendFilter_;
}

// An effect clip answers 0, because its node was built into the graph below and gets its pictures
// from there. The drawsTrack test stands first since it proves cur_.clip non-null. A shared
// transition can give 2, other clips at most 1.
int QVLayerRender::render(Kind kind, const QVMetalImageHander& hander, QVRenderFrameReport* report)
{
    if (!drawsTrack() || cur_.clip->sourceType == QVSource::kSourceTypeFilter) return 0;
    int pushes = 0;
    for (const auto& r : linked_) {
        bool pushed = false;
        switch (kind) {
        case kKindRender: pushed = r->renderWithComplention(hander, report); break;
        case kKindPreview: pushed = r->previewWithComplention(hander, report); break;
        case kKindEncoder: pushed = r->encoderWithComplention(hander, report); break;
        }
        pushes += pushed ? 1 : 0;
    }
    return pushes;
}
