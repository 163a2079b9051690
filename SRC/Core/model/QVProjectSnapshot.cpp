/*
 * Copies a live project, or a single clip, into plain structures that other threads can read while
 * editing goes on. Simple values are copied directly, and most records are rebuilt from their
 * stored dictionaries so that nothing stays shared with the live objects. The project's clips are
 * copied first and its tracks are then filled from those same copies, so a clip in a track and in
 * the project's list is one object. Once returned, a snapshot is reachable only through a pointer
 * to const.
 */
#include "model/QVProjectSnapshot.h"

#include <QHash>

#include "model/QVAnimation.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVFilterSource.h"
#include "model/QVGifFrames.h"
#include "model/QVImageSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVRemoveBackgroundFilter.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextParameter.h"
#include "model/QVTextSource.h"
#include "model/QVTimedSoundSource.h"
#include "model/QVTrackItem.h"
#include "model/QVTransformParameter.h"
#include "model/QVTransitionParameter.h"
#include "model/QVVideoSource.h"

namespace {

// A private copy of a record made through its stored form, so no part of it is shared with the live record
// (the records' own copy() shares some parts).
template <class Record>
std::shared_ptr<const Record> detached(const std::shared_ptr<Record>& record)
{
    if (!record) return nullptr;
    return Record::initWithParameterDictionary(record->dictionaryOfParameter());
}

// The picture settings through their stored form, with the clip's filters (and its keying filter, which is not
// stored) as private copies that keep the identities of the live filters.
std::shared_ptr<const QVRenderParameter> detachedSettings(const std::shared_ptr<QVRenderParameter>& live)
{
    if (!live) return nullptr;
    auto settings = QVRenderParameter::initWithParameterDictionary(live->dictionaryOfParameter());
    QList<std::shared_ptr<QVFilterSource>> filters;
    for (const auto& filter : live->filters())
        if (filter) filters.append(filter->snapshotCopy());
    // Replaces whatever filter list the stored form produced, since filters rebuilt from it would
    // not carry the live identities. Null entries are dropped.
    settings->setFilters(filters);
    if (const auto keying = live->removeBGFilter())
        settings->setRemoveBGFilter(std::dynamic_pointer_cast<QVRemoveBackgroundFilter>(keying->snapshotCopy()));
    return settings;
}

// Parts that belong to one class of clip are found by dynamic_cast; for a clip of another class
// those fields keep the defaults of the struct, for example speed 1.0 and no speed points.
std::shared_ptr<const QVClipSnapshot> clipSnapshot(QVSource& source)
{
    auto clip = std::make_shared<QVClipSnapshot>();
    clip->sourceID = source.sourceID();
    clip->sourceType = source.sourceType();
    clip->subType = source.subType();
    clip->filePath = source.filePath();
    clip->isFileExist = source.isFileExist();
    clip->hidden = source.hidden();
    clip->startTime = source.startTime();
    clip->duration = source.duration();
    clip->trimLocation = source.trimLocation();
    clip->trackIndex = source.trackIndex();
    clip->layerIndex = source.annotaionLayerIndex();
    clip->originalSize = source.originalSize();
    clip->baseFrame = source.baseFrame();
    clip->soundFades = source.soundFades();
    if (const auto info = source.info()) clip->mediaDuration = info->originalDuration();
    const auto keyFrames = source.keyFramesParameter();
    // Each record may be missing on the live clip; its copy is then null, so readers must check
    // before use.
    clip->keyFrames = detached(keyFrames);
    if (const auto* timed = dynamic_cast<const QVTimedSoundSource*>(&source)) {
        clip->speed = timed->speed();
        // x is the point's time and y its speed; the curve is flattened to plain points so readers
        // need not walk the key frame objects.
        for (const auto& point : keyFrames->speedArray())
            if (point) clip->speedPoints.append(QPointF(point->time(), point->value()));
    }
    if (const auto* video = dynamic_cast<const QVVideoSource*>(&source)) {
        clip->isReverse = video->isRewind();
        clip->isSeparateAudio = video->isSeparateAudio();
    }
    clip->renderParameter = detachedSettings(source.renderParameter());
    clip->soundSettings = detached(source.soundSettings());
    clip->transformParameter = detached(source.transformParameter());
    clip->transitionParameter = detached(source.transitionParameter());
    clip->animation = detached(source.animation());
    if (const auto* text = dynamic_cast<const QVTextSource*>(&source)) {
        clip->text = text->text();
        clip->textParameter = detached(text->textParameter());
    }
    // Left unset rather than zero for a clip without a project, so a reader can tell the two cases
    // apart.
    if (const auto project = source.project()) clip->projectVideoSize = project->videoSize();
    if (const auto* image = dynamic_cast<const QVImageSource*>(&source)) {
        clip->isFillMode = image->isFillMode();
        // QImage shares its pixels until one side writes, so this costs little and a later edit of
        // the live image does not reach the snapshot.
        clip->image = image->loadedImage();
        clip->isGif = image->isGif();
        clip->gifFrames = image->gifFrames();
    }
    clip->canUseBackBlur = source.canUseBackBlur();
    if (const auto* filter = dynamic_cast<const QVFilterSource*>(&source)) clip->filterSource = filter->snapshotCopy();
    return clip;
}

} // namespace

std::shared_ptr<const QVClipSnapshot> QVClipSnapshot::take(QVSource& source)
{
    return clipSnapshot(source);
}

// `revision` is stored as given; the caller is the one who must keep it growing. All reads have to
// happen in this one call, with no edit in between, or clips and tracks could disagree.
std::shared_ptr<const QVProjectSnapshot> QVProjectSnapshot::take(QVProject& project, quint64 revision)
{
    auto snapshot = std::make_shared<QVProjectSnapshot>();
    snapshot->revision = revision;
    snapshot->projectPath = project.projectPath();
    snapshot->fps = project.fps();
    snapshot->sampleRate = project.sampleRate();
    snapshot->channels = project.channels();
    snapshot->volume = project.volume();
    snapshot->duration = project.duration();
    snapshot->videoSize = project.videoSize();
    snapshot->backgroundColor = project.backgroundColor();
    snapshot->blurRadius = project.blurRadius();
    // Without a background the pointer stays null. The copy's project path is set from the live
    // background in a separate step after the rebuild.
    if (const auto background = project.projectBackground()) {
        auto copy = QVProjectBackground::initWithParameterDictionary(background->dictionaryOfParameter());
        copy->setProjectPath(background->projectPath());
        snapshot->projectBackground = copy;
    }

    // Maps each live clip to its copy, so that the tracks below can pick up the same objects
    // instead of copying again. The raw pointers serve only as keys during this call.
    QHash<const QVSource*, std::shared_ptr<const QVClipSnapshot>> byClip;
    for (const auto& source : project.allSources()) {
        // A clip listed twice is copied once and keeps its first place in the list.
        if (!source || byClip.contains(source.get())) continue;
        auto clip = clipSnapshot(*source);
        byClip.insert(source.get(), clip);
        snapshot->clips.append(clip);
    }
    for (const auto& track : project.tracks()) {
        if (!track) continue;
        QVTrackSnapshot t;
        t.trackIndex = track->trackIndex();
        t.trackType = track->trackType();
        t.visible = track->isVisible();
        t.lock = track->isLock();
        t.mute = track->isMute();
        // Keeps the order in which the project lists the track's clips. The lookup gives null for
        // a clip that was not among allSources, and such a clip is left out of the track.
        for (const auto& source : project.fetchSourcesAtTrackIndex(t.trackIndex))
            if (const auto clip = byClip.value(source.get())) t.clips.append(clip);
        snapshot->tracks.append(std::move(t));
    }
    return snapshot;
}
