/*
 * Joins the preview, the centre strip and the timeline to one project. Input arrives through the
 * delegate methods, becomes a change of the project, mostly through QVProjectEditManager, and the
 * manager's callback hands the changed clips or tracks on to the views. The selection in
 * currentSources_ and the needle in currentTime_ are shared by many of the edits;
 * setCurrentSources and setNeedleTime also pass them on to the other objects that hold them, so a
 * change has to go through those two. The views have to exist before a project is loaded.
 * Separating sound from video runs under a state shared by the whole process, not by one editor.
 */
#include "app/editor/QVEditViewController.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QHash>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/editor/QVProjectEditManager.h"
#include "app/editor/QVEditViewCenterToolView.h"
#include "app/editor/pop/QVEditorNotice.h"
#include "export/QVSourceSeparateAudio.h"
#include "foundation/Paths.h"
#include "model/QVAnimation.h"
#include "model/QVAudioSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceGroup.h"
#include "model/QVSourceInfo.h"
#include "model/QVSourceLink.h"
#include "model/QVSourceMultiSelectManager.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"
#include "model/QVVideoSource.h"

Q_LOGGING_CATEGORY(lcEditController, "quellix.editor.controller")

namespace {

// Track header codes of trackItemInfoChange.
constexpr qint64 kTrackInfoLock = 4;
// A non-zero value means hidden, the opposite sense of setVisible, so trackItemInfoChange negates
// it: code 8 with value 1 calls setVisible(false).
constexpr qint64 kTrackInfoHidden = 8;
constexpr qint64 kTrackInfoMute = 16;

// The one separation of the process. The flag keeps the others waiting; every outcome clears it: the clip
// placed or refused, an empty path, or the bound passing without an answer. Clips whose separation is still
// running stay refused even after the bound, so two writers never share one output file.
struct SeparationState {
    bool busy = false;
    // Number of the latest separation, raised by one at each start. Timers and answers carry the
    // number they began with, which tells a late one from the current one.
    quint64 request = 0;
    // Base bound in milliseconds; a quarter of the clip's length is added (sound re-encoded at 4x real time).
    int timeoutMs = 60000;
    QSet<QString> running; // source ids
};

// A function-local static, so every editor of the process sees the same state. It has no lock, so
// its users have to stay on one thread.
SeparationState& separation()
{
    static SeparationState state;
    return state;
}

// Frees the flag only for the request that still holds it. If request 3 ran past its bound and
// request 4 has started, a late call with 3 changes nothing and 4 stays busy. A second call for
// the same request does no harm.
void endSeparation(quint64 request)
{
    SeparationState& state = separation();
    if (state.busy && state.request == request) state.busy = false;
}

// Takes the first name that is not empty: the info's tempTagName, then its assetName, then the
// file name from the path. A clip without an info object goes straight to the file name.
QString separationName(const QVSource& source)
{
    const auto info = source.info();
    QString name = info ? info->tempTagName() : QString();
    if (name.isEmpty() && info) name = info->assetName();
    if (name.isEmpty()) name = QFileInfo(source.filePath()).fileName();
    return name;
}

} // namespace

QString QVEditViewController::defaultProjectPath()
{
    return QDir(Paths::moviesFolder()).filePath(QStringLiteral("VideoProject/Untitled 4"));
}

QVEditViewController::QVEditViewController(QWidget* parent) : QVEditViewController(defaultProjectPath(), parent) {}

QVEditViewController::QVEditViewController(const QString& projectPath, QWidget* parent,
                                           QVPlayerRenderController::Options previewOptions)
    : QWidget(parent), projectPath_(projectPath)
{
    // The order matters: layoutViews needs all three views, and reloadData uses them without
    // checking the pointers, the strip through setCurrentSources and then the timeline and the
    // preview.
    addTrackView();
    addPreviewView(previewOptions);
    addEditCenterToolView();
    layoutViews();
    reloadData();
    // The keyboard in the editor's window: Space plays or pauses the preview, Delete or Backspace removes the
    // selected clips.
    auto* playKey = new QShortcut(QKeySequence(Qt::Key_Space), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(playKey, &QShortcut::activated, this, [this] {
        if (!previewView_) return;
        // Play state 1 counts as playing; with any other value the key starts the preview.
        if (previewView_->playState() == 1) previewView_->pause();
        else previewView_->play();
    });
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}) {
        auto* removeKey = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(removeKey, &QShortcut::activated, this, [this] {
            // The list is copied because setCurrentSources({}) replaces the member. The selection
            // is emptied before the delete, so the strip and the multi-select manager do not keep
            // pointing at clips that are about to leave the project.
            const QVSourceList chosen = currentSources_;
            if (chosen.isEmpty()) return;
            setCurrentSources({});
            deleteSources(chosen);
        });
    }
}

QVEditViewController::~QVEditViewController()
{
    // Only a project that was read is written back: a folder that held none is never replaced.
    if (project_) project_->save(false);
    // The current project is cleared only while it is still this editor's. If another one has been
    // made current in the meantime, it stays.
    const auto store = QVProjectManager::defaultManager();
    if (project_ && store->currentProject() == project_) store->setCurrentProject(nullptr);
    // The views are children of this widget, so Qt destroys them after this body has run, when the
    // controller part of the object is already gone. Without a delegate they cannot call back into
    // it.
    if (trackView_) trackView_->setDelegate(nullptr);
    if (editCenterToolView_) editCenterToolView_->setDelegate(nullptr);
    if (previewView_) previewView_->setDelegate(nullptr);
    qCDebug(lcEditController) << "QVEditViewController dealloc";
}

void QVEditViewController::addTrackView()
{
    trackView_ = new QVEditTrackView(this);
    trackView_->setObjectName(QStringLiteral("trackView"));
    trackView_->setDelegate(this);
}

void QVEditViewController::addPreviewView(QVPlayerRenderController::Options options)
{
    previewView_ = new QVEditPreviewView(this, options);
    previewView_->setObjectName(QStringLiteral("previewView"));
    previewView_->setDelegate(this);
}

void QVEditViewController::addEditCenterToolView()
{
    editCenterToolView_ = new QVEditViewCenterToolView(this);
    editCenterToolView_->setObjectName(QStringLiteral("editCenterToolView"));
    editCenterToolView_->setDelegate(this);
}

void QVEditViewController::layoutViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch factors 3 and 2 share out the height the strip leaves over. If the strip takes
    // 36 of 536 pixels, the remaining 500 become 300 for the preview and 200 for the timeline,
    // unless the views' own size limits demand otherwise.
    layout->addWidget(previewView_, 3);
    layout->addWidget(editCenterToolView_);
    layout->addWidget(trackView_, 2);
}

// Sets the member and the process-wide current project together, null included. The views are not
// told; reloadData does that itself.
void QVEditViewController::setProject(std::shared_ptr<QVProject> project)
{
    project_ = std::move(project);
    QVProjectManager::defaultManager()->setCurrentProject(project_);
}

// The only place that replaces currentSources_. The multi-select manager gets the new list before
// reloadInfo runs, and the strip gets it before its state is updated. The timeline and the preview
// are not told, so a caller that picks a new selection itself, as cutSource does, has to select it
// there too.
void QVEditViewController::setCurrentSources(const QVSourceList& sources)
{
    currentSources_ = sources;
    const auto selection = QVSourceMultiSelectManager::sourceMultiSelectManager();
    selection->setCurrentSelectSources(sources);
    selection->reloadInfo();
    editCenterToolView_->setCurrentSources(sources);
    centerToolUpdateState();
}

void QVEditViewController::reloadData()
{
    // A null project is passed on like a real one and leaves the editor empty, which is why the
    // editing methods test project_ first. The selection is emptied as well, since its clips
    // belonged to the project before. The slider is set after the timeline has the project, so it
    // shows the zoom the timeline ended up with.
    auto project = QVProject::initWithFilePath(projectPath_);
    if (!project) qCWarning(lcEditController) << "no readable project in" << projectPath_ << ": empty editor";
    setProject(project);
    setCurrentSources({});
    trackView_->setProject(project_);
    editCenterToolView_->setZoom(trackView_->zoom());
    previewSetProject();
}

QStringList QVEditViewController::addSourcesWithFilePaths(const QStringList& paths)
{
    // The result lists the paths that were not placed: all of them without a project, none when
    // everything went in.
    if (!project_) return paths;
    const auto manager = QVProjectEditManager::projectEditManager();
    const QMimeDatabase mimes;
    QStringList refused;
    // Read once before the loop, because each placed clip can lengthen the project. With an end at
    // 10 s, two videos of 4 s and 6 s start at 10 and 14, and a sound added after them still
    // starts at 10, not at 20.
    const double projectEnd = project_->duration();
    // A clip follows the previous one of its kind on that clip's track; the first of a kind goes where the
    // project ends (at 0 in a new one: pictures and sounds both start there) on a track the edit manager finds.
    QHash<qint64, std::shared_ptr<QVTrackItem>> trackOfKind;
    QHash<qint64, double> startOfKind;
    // One snapshot for all the clips, after the last.
    manager->setDefersSnapshots(true);
    for (const QString& path : paths) {
        bool placed = false;
        // MatchExtension goes by the file name alone and does not open the file. A name whose type
        // is neither image nor audio, an unknown extension included, is treated as video.
        const QString mime = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
        // Pictures are placed as picture clips (sub-type 1); every other clip as its plain kind.
        const bool picture = mime.startsWith(QLatin1String("image/"));
        const qint64 kind = mime.startsWith(QLatin1String("audio/")) ? QVTrackItem::kTrackTypeAudio
                                                                      : QVTrackItem::kTrackTypeVideo;
        const auto track = trackOfKind.value(kind);
        // The callback holds this loop's locals by reference, and placed is read right after the
        // call, so this depends on the manager answering before addSourceWithFilePath returns.
        manager->addSourceWithFilePath(
            path, track, picture ? 1 : 0, startOfKind.value(kind, projectEnd), QFileInfo(path).fileName(), false,
            [&](bool ok, const QVSourceList& sources, const std::shared_ptr<QVTrackItem>&, const auto&) {
                if (!ok || sources.isEmpty() || !sources.first()) return;
                placed = true;
                const auto& clip = sources.first();
                // Uses the start and length of the clip as it was placed, not as it was requested.
                // A refused clip never gets here, so the next one of its kind takes its place
                // without a gap.
                startOfKind.insert(kind, clip->startTime() + clip->duration());
                const QVTrackList tracks = project_->tracks();
                // An index outside the project's tracks is ignored, and the next clip of this kind
                // keeps the track remembered so far, or none.
                if (clip->trackIndex() >= 0 && clip->trackIndex() < tracks.size())
                    trackOfKind.insert(kind, tracks.at(clip->trackIndex()));
            });
        if (!placed) refused.append(path);
    }
    // The loop has to reach this line: a return from inside it would leave the manager deferring
    // snapshots for later edits too.
    manager->setDefersSnapshots(false);
    project_->publishSnapshot();
    // With nothing placed the views keep their content and zoom. An empty list of paths also ends
    // here, since 0 equals 0.
    if (refused.size() == paths.size()) return refused;
    trackView_->setProject(project_);
    // The whole project in view.
    trackView_->trackAutoFit();
    editCenterToolView_->setZoom(trackView_->zoom());
    previewSetProject();
    return refused;
}

// Forwarded edits.

void QVEditViewController::moveTrackIndex(qint64 from, qint64 to)
{
    // The watch expires with this controller. The callback tests it before it uses any member, so
    // an answer that arrives after the editor is closed does nothing. The other edits handed to
    // the manager follow the same pattern.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QVProjectEditManager::projectEditManager()->moveTrackIndex(from, to, false, [this, alive, from, to](bool, const QVTrackList&) {
        if (!alive.expired()) previewMoveTrackIndex(from, to);
    });
}

void QVEditViewController::addTrack(const QVTrackList& tracks)
{
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // The preview gets the tracks the manager reports as changed, which need not be the list that
    // was passed in.
    QVProjectEditManager::projectEditManager()->addTracks(tracks, false, [this, alive](bool, const QVTrackList& changed) {
        if (!alive.expired()) previewUpdateTracks(changed);
    });
}

void QVEditViewController::deleteTracks(const QVTrackList& tracks)
{
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QVProjectEditManager::projectEditManager()->deleteTracks(tracks, false, [this, alive](bool, const QVTrackList& changed) {
        if (!alive.expired()) previewUpdateTracks(changed);
    });
}

void QVEditViewController::deleteSources(const QVSourceList& sources)
{
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QVProjectEditManager::projectEditManager()->deleteSources(
        sources, false, [this, alive](bool ok, const QVSourceList& changed, const auto&, const auto&) {
            // A refused delete leaves the preview as it is. Moves and trims below treat a refusal
            // the same way.
            if (!alive.expired() && ok) previewUpdateSources(changed);
        });
}

// The origin track that the caller reports is ignored; the clip's own trackIndex() at the time of
// the call is passed on instead. A move of several clips carries the others in multiSources.
void QVEditViewController::sourceMove(const std::shared_ptr<QVSource>& source, const QVSourceList& multiSources,
                                      double startTime, qint64 /*trackIndex*/, qint64 toTrackIndex, bool isUndoRedo)
{
    if (!source) return;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QVProjectEditManager::projectEditManager()->moveSource(
        source, multiSources, startTime, source->trackIndex(), toTrackIndex, isUndoRedo,
        [this, alive](bool ok, const QVSourceList& changed, const auto&, const auto&) {
            if (!alive.expired() && ok) previewUpdateSources(changed);
        });
}

void QVEditViewController::sourceTrim(const std::shared_ptr<QVSource>& source, double startTime, double trimTime,
                                      double duration, bool isUndoRedo)
{
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QVProjectEditManager::projectEditManager()->trimSource(
        source, startTime, trimTime, duration, isUndoRedo,
        [this, alive](bool ok, const QVSourceList& changed, const auto&, const auto&) {
            if (!alive.expired() && ok) previewUpdateSources(changed);
        });
}

// Split and links.

void QVEditViewController::cutSource(const std::shared_ptr<QVSource>& source, double time)
{
    // The range test below is a negated condition, so a time that is not a number is refused along
    // with times on or outside the clip's ends.
    if (!source || !project_ || QVProjectEditManager::projectEditManager()->isSourceLocked(*source)) return;
    // Only strictly inside the clip: a cut at or beyond an end would leave a clip of no length.
    if (!(time > source->startTime() && time < source->startTime() + source->duration())) return;
    // The project wants the offset into the clip, not the time on the timeline: a clip that starts
    // at 10 s, cut with the needle at 13 s, is passed 3.
    const auto tail = project_->cutSource(source, time - source->startTime(), QVProjectEditManager::kEditHandleType);
    if (!tail) return;
    // The new half joins the group of the clip it was cut from, so a split does not loosen a link.
    // If the clip is in no group, nothing is linked.
    if (const auto link = project_->sourceLink()) {
        const auto groups = link->fetchSourceGroupWithSources({source});
        if (groups.size() == 1) groups.first()->addSources({tail});
    }
    const QVSourceList halves{source, tail};
    // Both views learn of the new half before they are asked to select it. setCurrentSources does
    // not reach them, hence the two separate select calls. Two clips are then selected, so the
    // strip's split does nothing until a single clip is chosen.
    trackView_->updateSources(halves);
    previewUpdateSources(halves);
    setCurrentSources(halves);
    trackView_->selectedSources(currentSources_);
    previewSelectSources(currentSources_);
    centerToolUpdateState();
}

// Works as a switch. A selection that is exactly one existing group is unlinked; any other
// selection of two or more clips becomes one new group. With fewer than two clips no link changes,
// and only the views are refreshed.
void QVEditViewController::addSourceLink(const QVSourceList& sources)
{
    const auto link = project_ ? project_->sourceLink() : nullptr;
    if (link && sources.size() > 1) {
        const auto groups = link->fetchSourceGroupWithSources(sources);
        const auto same = std::find_if(groups.begin(), groups.end(),
                                       [&](const auto& g) { return g->sourceGroupIsSameWithSources(sources); });
        if (same != groups.end()) {
            link->deleteGroupWithGroup(*same);
        } else {
            auto group = QVSourceGroup::create();
            group->addSources(sources);
            // The groups found for the selection are dropped whole, so none of its clips ends up
            // in two groups. If {A,B} and {C,D} are found when B and C are linked, only {B,C}
            // remains, and A and D are no longer linked.
            for (const auto& g : groups) link->deleteGroupWithGroup(g);
            link->addSourceGroup(group);
        }
    }
    trackView_->updateSources(sources);
    centerToolUpdateState();
}

void QVEditViewController::updateTrackSourceLinkWithSources(const QVSourceList& sources)
{
    const auto link = project_ ? project_->sourceLink() : nullptr;
    if (!link) return;
    // Refreshes every member of each group found, not just the clips passed in, because a change
    // of the link shows on all of them.
    for (const auto& group : link->fetchSourceGroupWithSources(sources)) trackView_->updateSources(group->allSources());
}

void QVEditViewController::trackItemInfoChange(const std::shared_ptr<QVTrackItem>& track, qint64 type, double value)
{
    if (!track) return;
    const bool flag = value != 0;
    if (type == kTrackInfoMute) track->setMute(flag);
    else if (type == kTrackInfoHidden) track->setVisible(!flag);
    else if (type == kTrackInfoLock) track->setLock(flag);
    else return;
    // An unknown code has returned by now, so only a real change is published and sent to the
    // preview.
    publishModelChange();
    previewUpdateTracks({track});
}

// Needed after setters are called directly on a track or clip, which bypasses the edit manager.
// The callers publish first and tell the views afterwards.
void QVEditViewController::publishModelChange()
{
    if (project_) project_->publishSnapshot();
}

// Separation of the sound.

bool QVEditViewController::isSeparatingAudio()
{
    // Answers for the whole process, so it is also true while another editor's separation runs.
    return separation().busy;
}

void QVEditViewController::setSeparateAudioTimeoutMs(int ms)
{
    // A negative value counts as 0, which leaves only the part that depends on the clip's length.
    // A bound that is already running keeps its time, since the value is read when a separation
    // starts.
    separation().timeoutMs = std::max(ms, 0);
}

void QVEditViewController::separateVideoSource(const std::shared_ptr<QVSource>& source)
{
    const auto video = std::dynamic_pointer_cast<QVVideoSource>(source);
    SeparationState& state = separation();
    // Refuses anything but a video clip that still has its sound, and waits for no one: while
    // another separation is busy, the request is dropped, not queued.
    if (!video || video->sourceType() != QVSource::kSourceTypeVideo || video->isSeparateAudio() || state.busy ||
        state.running.contains(video->sourceID()))
        return;
    // The flag, the number and the running id are all set before the separator is called, so even
    // an answer given before that call returns finds them in place to clear.
    state.busy = true;
    const quint64 request = ++state.request;
    const QString id = video->sourceID();
    state.running.insert(id);
    const QString name = separationName(*video);
    // Seconds times 250 is a quarter of the length in milliseconds: a clip of 120 s gets 60000 +
    // 30000 = 90000 ms with the default base. The cap at 36000 s adds 9000000 at most, which keeps
    // the conversion within an int for any longer clip.
    const int bound = state.timeoutMs + static_cast<int>(std::min(video->duration(), 36000.0) * 250);
    // The application is the timer's context, not this widget, and the lambda holds only the
    // number, so the flag is freed on time even if the editor has been closed.
    QTimer::singleShot(bound, QCoreApplication::instance(), [request] {
        if (separation().busy && separation().request == request) {
            qCWarning(lcEditController) << "the sound separation gave no answer in time; separation is free again";
            endSeparation(request);
        }
    });
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // The callback does not keep the clip alive by itself. The id is captured separately because
    // it is still needed when the clip is gone.
    const std::weak_ptr<QVSource> weakVideo = video;
    QVSourceSeparateAudio::separateAudio(video, [this, alive, weakVideo, name, request, id](const QString& path) {
        // Comes before any test, so the clip may be separated again once the separator has
        // answered, whatever became of the editor or the clip.
        separation().running.remove(id);
        const auto clip = weakVideo.lock();
        if (!alive.expired() && clip) separationFinished(clip, name, path, request);
        else endSeparation(request);
    });
}

void QVEditViewController::separationFinished(const std::shared_ptr<QVSource>& video, const QString& name,
                                              const QString& path, quint64 request)
{
    // The clip may have been deleted while its sound was being separated; then nothing is added.
    // The request number is not tested here: an answer that comes after the bound is still placed,
    // and the number only decides whether the busy flag is cleared.
    if (path.isEmpty() || !project_ || !project_->allSources().contains(video)) {
        if (path.isEmpty()) qCWarning(lcEditController) << "the sound separation failed; no audio clip added";
        endSeparation(request);
        return;
    }
    auto audio = QVSource::create<QVAudioSource>();
    audio->setFilePath(path);
    audio->fetchSourceBaseInfo();
    // Set after the base info is fetched, so nothing the fetch stores can replace the name taken
    // from the video.
    audio->info()->setAssetName(name);
    // The sound takes over the video's start, trim and length, so both cover the same stretch of
    // the timeline. A video at 10 s, trimmed by 2 s and 5 s long, gets a sound at 10 s with the
    // same 2 s trim, which lines up as long as the separated file begins where the video's media
    // does.
    audio->setStartTime(video->startTime());
    audio->setTrimLocation(video->trimLocation());
    audio->setDuration(video->duration());

    const DispatchLifetime::Watch alive = lifetime_.watch();
    const std::weak_ptr<QVSource> weakVideo = video;
    QVProjectEditManager::projectEditManager()->addAudioWithSource(
        audio, nullptr, false,
        [this, alive, weakVideo, audio](bool ok, const QVSourceList&, const std::shared_ptr<QVTrackItem>& track, const auto&) {
            const auto clip = weakVideo.lock();
            if (!ok) {
                // Nothing placed: the video may be separated again later.
                qCWarning(lcEditController) << "the separated sound could not be placed";
                // Handled before the lifetime test because it touches only the clip, not this
                // widget. The reset matters: separateVideoSource refuses a clip whose
                // isSeparateAudio() is set.
                if (const auto v = std::dynamic_pointer_cast<QVVideoSource>(clip)) v->setIsSeparateAudio(false);
                return;
            }
            if (alive.expired() || !clip) return;
            // The sound joins the group the video is already in. A video without a group gets no
            // new link.
            if (const auto link = project_->sourceLink()) {
                const auto groups = link->fetchSourceGroupWithSources({clip});
                if (!groups.isEmpty()) groups.first()->addSources({audio});
            }
            // The track goes to both views ahead of its clips, so the sound has a row to appear in
            // when updateSources names it.
            if (track) {
                trackView_->addTracks({track});
                previewUpdateTracks({track});
            }
            const QVSourceList both{clip, audio};
            previewUpdateSources(both);
            trackView_->updateSources(both);
            centerToolUpdateState();
        });
    // Does nothing if the bound has already passed for this request, even when another separation
    // holds the flag by now.
    endSeparation(request);
}

// The centre strip.

void QVEditViewController::toolButtonDidSelect(qint64 tag)
{
    switch (tag) {
    case kTagSplit:
        // Split and separation count the selection again here and do nothing unless it is exactly
        // one clip, whatever the buttons show.
        if (currentSources_.size() == 1) cutSource(currentSources_.first(), currentTime_);
        break;
    case kTagSeparateAudio:
        if (currentSources_.size() == 1) separateVideoSource(currentSources_.first());
        break;
    case kTagLink:
        addSourceLink(currentSources_);
        break;
    case kTagAutoFit:
        trackView_->trackAutoFit();
        break;
    case kTagDetailed:
        trackView_->trackDetailed();
        break;
    case kTagZoomIn:
        zoomBy(kZoomStep);
        break;
    case kTagZoomOut:
        zoomBy(-kZoomStep);
        break;
    default:
        break;
    }
}

void QVEditViewController::zoomBy(double step)
{
    // The sum is limited to the 0 to 1 range: at 0.95 a step of 0.1 gives 1. State 3 marks a
    // finished change, as at the end of a drag, since a button press has no moves to follow.
    trackView_->updateTrackWithZoom(std::clamp(trackView_->zoom() + step, 0.0, 1.0), 3);
}

void QVEditViewController::editToolViewButtonDidSelect(QVEditToolView*, const std::shared_ptr<QVEditToolButtonItem>& item)
{
    if (!item) return;
    toolButtonDidSelect(item->tag());
    // The zoom buttons move the slider along; a fit or detail zoom has settled once the call returns.
    editCenterToolView_->setZoom(trackView_->zoom());
    centerToolUpdateState();
}

void QVEditViewController::editToolViewSliderDidChange(QVEditToolView*, const std::shared_ptr<QVEditToolSliderItem>& item,
                                                       double value, qint64 state)
{
    if (item) toolSliderDidChange(item->tag(), value, state);
}

void QVEditViewController::toolSliderDidChange(qint64 tag, double value, qint64 state)
{
    if (tag != kTagZoomSlider) return;
    qCDebug(lcEditController, "value = %f", value);
    const double zoom = std::clamp(value, 0.0, 1.0);
    // One zoom step per frame while the slider is dragged: a move applies at once, the moves that follow
    // within the frame wait for its end and only the last of them applies; the end of the drag at once.
    if (state != 3 && sliderFrame_.isValid() && sliderFrame_.elapsed() < kSliderFrameMs) {
        // Each new move overwrites the waiting one. With a frame of 16 ms, a move at 0 applies at
        // once, moves at 5 and 9 are only stored, the timer started at 5 runs for 11 ms, and at 16
        // the value from 9 is applied.
        pendingSliderZoom_ = zoom;
        if (!sliderTimer_) {
            sliderTimer_ = new QTimer(this);
            sliderTimer_->setSingleShot(true);
            connect(sliderTimer_, &QTimer::timeout, this, [this] {
                if (!pendingSliderZoom_) return;
                // The value is taken out before it is applied, so it is used once. The frame clock
                // then restarts, and the next moves are measured from this update. The state
                // passed on is 2 and not 3, because the end of a drag does not go through the
                // timer.
                const double z = *std::exchange(pendingSliderZoom_, std::nullopt);
                sliderFrame_.start();
                trackView_->updateTrackWithZoom(z, 2);
            });
        }
        // A running timer is left alone. Restarting it on each move would push the update back for
        // as long as the slider keeps moving. The wait is held at 0 or more because the clock is
        // read a second time and the frame may be over by then.
        if (!sliderTimer_->isActive())
            sliderTimer_->start(std::max<int>(0, kSliderFrameMs - int(sliderFrame_.elapsed())));
        return;
    }
    // An older move that is still waiting has to go, or its timer would fire after this update and
    // put the earlier zoom back.
    pendingSliderZoom_.reset();
    if (sliderTimer_) sliderTimer_->stop();
    sliderFrame_.start();
    trackView_->updateTrackWithZoom(zoom, state);
}

// The timeline's reports.

void QVEditViewController::editTrackViewMoveTrackIndex(QVEditTrackView*, qint64 from, qint64 to)
{
    moveTrackIndex(from, to);
}

void QVEditViewController::editTrackViewAddTracks(QVEditTrackView*, const QVTrackList& tracks)
{
    addTrack(tracks);
}

void QVEditViewController::editTrackViewDeleteTracks(QVEditTrackView*, const QVTrackList& tracks)
{
    deleteTracks(tracks);
}

void QVEditViewController::editTrackViewDidChangedTrackVisible(QVEditTrackView*,
                                                               const std::shared_ptr<QVTrackItem>& track, bool isVisible)
{
    if (!track) return;
    track->setVisible(isVisible);
    publishModelChange();
    previewUpdateTracks({track});
}

void QVEditViewController::editTrackViewDidChangedTrackMute(QVEditTrackView*, const std::shared_ptr<QVTrackItem>& track,
                                                            bool isMute)
{
    if (!track) return;
    track->setMute(isMute);
    publishModelChange();
    previewUpdateTracks({track});
}

void QVEditViewController::editTrackViewDidChangedTrackLock(QVEditTrackView*, const std::shared_ptr<QVTrackItem>& track,
                                                            bool isLock)
{
    if (!track) return;
    track->setLock(isLock);
    publishModelChange();
    previewUpdateTracks({track});
}

void QVEditViewController::editTrackViewDidSelectSources(QVEditTrackView*, const QVSourceList& sources)
{
    // Only the other view has to be told, since the timeline already shows the selection it
    // reports. editPreviewViewDidSelectSources does the reverse.
    previewSelectSources(sources);
    setCurrentSources(sources);
}

void QVEditViewController::editTrackViewDidSelectTracks(QVEditTrackView*, const QVTrackList&)
{
    previewSelectSources({});
}

void QVEditViewController::editTrackViewDeleteSources(QVEditTrackView*, const QVSourceList& sources)
{
    deleteSources(sources);
}

void QVEditViewController::editTrackViewSourceMove(QVEditTrackView*, const std::shared_ptr<QVSource>& source,
                                                   const QVSourceList& multiSources, double startTime,
                                                   qint64 trackIndex, qint64 toTrackIndex, qint64 state)
{
    // Reports made during the drag are ignored; the project changes once, when state 3 ends it, so
    // a whole drag is one edit. Trims below follow the same rule.
    if (state == 3) sourceMove(source, multiSources, startTime, trackIndex, toTrackIndex, false);
}

void QVEditViewController::editTrackViewSourceTrim(QVEditTrackView*, const std::shared_ptr<QVSource>& source,
                                                   double startTime, double trimTime, double duration, qint64 state)
{
    if (state == 3) sourceTrim(source, startTime, trimTime, duration, false);
}

void QVEditViewController::editTrackViewTimeChange(QVEditTrackView*, double time, qint64 state)
{
    setNeedleTime(time);
    previewSeekToTime(time, state);
}

void QVEditViewController::setNeedleTime(double time)
{
    // Cuts made here use this value in full precision; the project only holds a copy rounded to
    // float.
    currentTime_ = time;
    // The clip menu reads the needle from the project (its Split needs the needle inside the clip).
    if (project_) project_->setCurrentTime(static_cast<float>(time));
}

void QVEditViewController::editTrackViewSourceMenuDidChoose(QVEditTrackView*, const std::shared_ptr<QVSource>& source,
                                                            qint64 code)
{
    switch (code) {
    case QVProjectEditManager::kSourceMenuSplit:
        cutSource(source, currentTime_);
        break;
    case QVProjectEditManager::kSourceMenuSeparate:
        separateVideoSource(source);
        break;
    case QVProjectEditManager::kSourceMenuLink:
        // The menu offers the link items for the selection the clip belongs to.
        addSourceLink(currentSources_.contains(source) ? currentSources_ : QVSourceList{source});
        break;
    case QVProjectEditManager::kSourceMenuCopy:
    case QVProjectEditManager::kSourceMenuCut:
        // A menu opened on a clip of the selection acts on the whole selection; on any other clip
        // it acts on that clip alone. The link items above choose their clips in the same way.
        copySources(currentSources_.contains(source) ? currentSources_ : QVSourceList{source},
                    code == QVProjectEditManager::kSourceMenuCut);
        break;
    case QVProjectEditManager::kSourceMenuPaste:
        pasteSourcesAfter(source);
        break;
    case QVProjectEditManager::kSourceMenuHide:
    case QVProjectEditManager::kSourceMenuRemoveAnimation:
    case QVProjectEditManager::kSourceMenuRemoveTransition:
    case QVProjectEditManager::kSourceMenuRemoveFilter:
    case QVProjectEditManager::kSourceMenuDeleteKeyFrame:
        changeSource(source, code);
        break;
    case QVProjectEditManager::kSourceMenuInfo:
        showSourceInfo(source);
        break;
    case QVProjectEditManager::kSourceMenuLocate:
        locateSourceFile(source);
        break;
    default:
        break;
    }
}

// The clip menu's own edits.

void QVEditViewController::copySources(const QVSourceList& sources, bool cut)
{
    const auto manager = QVProjectEditManager::projectEditManager();
    QVSourceList copies;
    // The clipboard holds copies, so later edits of the originals, or their removal by a cut, do
    // not alter what a paste produces. Null entries are skipped.
    for (const auto& source : sources)
        if (source) copies.append(source->copy());
    if (copies.isEmpty()) return;
    // Earliest first: a paste keeps their order and gaps.
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a->startTime() < b->startTime(); });
    // Filled before the originals are deleted, so a cut has its copies in place first.
    manager->setClipboardSources(copies);
    if (cut) trackView_->deleteSources(sources, true);
}

void QVEditViewController::pasteSourcesAfter(const std::shared_ptr<QVSource>& source)
{
    const auto manager = QVProjectEditManager::projectEditManager();
    const QVSourceList clipboard = manager->clipboardSources();
    if (!source || !project_ || clipboard.isEmpty() || manager->isSourceLocked(*source)) return;
    // The copied clips follow the clip on its track, with their own gaps between them; each paste makes new
    // copies, so the clipboard can be pasted again.
    const double first = clipboard.first()->startTime();
    QVSourceList pasted;
    for (const auto& c : clipboard) {
        auto copy = c->copy();
        // Keeps each clip's distance from the earliest one, which copySources has sorted to the
        // front. Clips copied from 2 s and 7 s and pasted after a clip that ends at 20 s land at
        // 20 and 25. All of them go to that clip's track, even if they came from different ones.
        copy->setStartTime(source->endTime() + (c->startTime() - first));
        copy->setTrackIndex(source->trackIndex());
        pasted.append(copy);
    }
    const DispatchLifetime::Watch alive = lifetime_.watch();
    manager->addSources(pasted, nullptr, false, [this, alive](bool ok, const QVSourceList& added, const auto&, const auto&) {
        if (alive.expired() || !ok) return;
        // The table reads the new clips (and those the paste overwrote) from the project.
        trackView_->updateSources(added);
        previewUpdateSources(added);
    });
}

void QVEditViewController::changeSource(const std::shared_ptr<QVSource>& source, qint64 code)
{
    if (!source || !project_ || QVProjectEditManager::projectEditManager()->isSourceLocked(*source)) return;
    switch (code) {
    case QVProjectEditManager::kSourceMenuHide:
        // Switches back and forth: the same menu item shows a hidden clip again.
        source->setHidden(!source->hidden());
        break;
    case QVProjectEditManager::kSourceMenuRemoveAnimation:
        source->animation()->setAnimationType(0);
        break;
    case QVProjectEditManager::kSourceMenuRemoveTransition:
        // The two ends are tested separately, as a clip may have a transition at one end only. The
        // transition object stays, with its type set to 0.
        if (const auto head = source->transitionParameter()->headTransition()) head->setTransitionType(0);
        if (const auto tail = source->transitionParameter()->tailTransition()) tail->setTransitionType(0);
        break;
    case QVProjectEditManager::kSourceMenuRemoveFilter:
        source->renderParameter()->setFilters({});
        break;
    case QVProjectEditManager::kSourceMenuDeleteKeyFrame:
        source->keyFramesParameter()->clearKeyFrames();
        break;
    default:
        return;
    }
    // These edits set values straight on the clip, so publishing, saving and refreshing both views
    // is done here. An unknown code has returned already and saves nothing.
    publishModelChange();
    project_->save(true);
    trackView_->updateSources({source});
    previewUpdateSources({source});
}

void QVEditViewController::locateSourceFile(const std::shared_ptr<QVSource>& source)
{
    if (!source || !project_ || QVProjectEditManager::projectEditManager()->isSourceLocked(*source)) return;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    auto* dialog = new QFileDialog(this, QStringLiteral("Locate %1").arg(QFileInfo(source->filePath()).fileName()),
                                   QFileInfo(source->filePath()).absolutePath());
    // The dialog is opened without waiting, so it outlives this call and deletes itself when it
    // closes. The handler below holds the clip by shared pointer, which keeps it valid while the
    // user is choosing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QFileDialog::fileSelected, this, [this, alive, source](const QString& path) {
        if (alive.expired() || path.isEmpty()) return;
        // Only the path is replaced here; this handler does not adjust the clip's start, trim or
        // length to the new file.
        source->setFilePath(path);
        publishModelChange();
        project_->save(true);
        trackView_->updateSources({source});
        previewUpdateSources({source});
    });
    dialog->open();
}

void QVEditViewController::showSourceInfo(const std::shared_ptr<QVSource>& source)
{
    if (!source) return;
    QVEditorNotice::show(this, QStringLiteral("Clip Info"), sourceInfoText(*source));
}

QString QVEditViewController::sourceInfoText(const QVSource& source)
{
    const auto info = source.info();
    QStringList lines;
    lines << QStringLiteral("File: %1").arg(QDir::toNativeSeparators(source.filePath()));
    if (!QFileInfo::exists(source.filePath())) lines << QStringLiteral("The file is missing.");
    lines << QStringLiteral("Duration: %1 s").arg(double(info->originalDuration()), 0, 'f', 2);
    // An info size with either side at zero or below counts as empty, and the clip's own size is
    // used. If that is empty too, the line is left out.
    const QSizeF size = info->originalSize().isEmpty() ? source.originalSize() : info->originalSize();
    if (!size.isEmpty()) lines << QStringLiteral("Size: %1 x %2").arg(qRound(size.width())).arg(qRound(size.height()));
    // Five significant digits without trailing zeros: 29.97003 is shown as 29.97 and 25 as 25.
    if (info->fps() > 0) lines << QStringLiteral("Frame rate: %1 fps").arg(double(info->fps()), 0, 'g', 5);
    if (!info->videoCodec().isEmpty()) lines << QStringLiteral("Video: %1").arg(info->videoCodec());
    // Without a codec name the text can still say whether there is sound, from isContainAudio().
    if (!info->audioCodec().isEmpty())
        lines << QStringLiteral("Audio: %1, %2 channel(s)").arg(info->audioCodec()).arg(info->audioChannel());
    else lines << (info->isContainAudio() ? QStringLiteral("Audio: yes") : QStringLiteral("Audio: none"));
    lines << QStringLiteral("In the timeline: %1 s from %2 s")
                 .arg(source.duration(), 0, 'f', 2)
                 .arg(source.startTime(), 0, 'f', 2);
    return lines.join(QLatin1Char('\n'));
}

// The preview's reports.

void QVEditViewController::editPreviewViewDidSelectSources(QVEditPreviewView*, const QVSourceList* sources, qint64)
{
    // A null pointer stands for an empty selection, so it clears the timeline's selection and the
    // strip's clips.
    const QVSourceList list = sources ? *sources : QVSourceList();
    trackView_->selectedSources(list);
    setCurrentSources(list);
}

void QVEditViewController::editPreviewViewPlayAtTime(QVEditPreviewView*, double time, bool)
{
    // The needle follows the play clock; a split then cuts where the needle stands.
    setNeedleTime(time);
    // Only the timeline is moved. The preview reported this time itself, so it is not asked to
    // seek, unlike in editTrackViewTimeChange.
    trackView_->seekToTime(time);
}

// Preview and centre strip.

void QVEditViewController::previewSetProject()
{
    previewView_->setProject(project_);
}

void QVEditViewController::previewUpdateSources(const QVSourceList& sources)
{
    previewView_->updateSources(sources);
}

void QVEditViewController::previewUpdateTracks(const QVTrackList& tracks)
{
    previewView_->updateTracks(tracks);
}

void QVEditViewController::previewSelectSources(const QVSourceList& sources)
{
    previewView_->selectSources(sources);
}

void QVEditViewController::previewMoveTrackIndex(qint64 from, qint64 to)
{
    previewView_->moveTrackIndex(from, to);
}

void QVEditViewController::previewSeekToTime(double time, qint64 state)
{
    previewView_->seekToTime(time, state);
}

void QVEditViewController::centerToolUpdateState()
{
    // What the strip enables depends on links and separated sound as well as on the selection, so
    // this is also called after edits that leave the selection as it was.
    editCenterToolView_->updateState();
}
