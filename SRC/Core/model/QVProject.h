#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include "model/QVSource.h"
#include "model/QVSourceChangeModel.h"
#include "model/QVTrackItem.h"
#include "model/detail/QVGuarded.h"
#include "subtitle/QVProjectSubtitle.h"

class EditorExport;
class QVAspectRatio;
class QVBrush;
class QVFilterSource;
class QVFrameReaderProvider;
class QVKeyFramesPoint;
class QVPreviewLayerConfig;
class QVProjectBackground;
struct QVProjectSnapshot;
class QVSourceLink;
class QVTransition;

using QVFilterSourceList = QList<std::shared_ptr<QVFilterSource>>;

// The engine's editable project: canvas and timing settings, tracks, clips (asset clips, overlays, effect
// clips and a library of reusable clips), the project-level records, and the folder that holds its document
// "data.plist". Shared (std::shared_ptr) by its owner (a conversion task, a player view, the editor) and the
// pipelines that read it; tracks and clips refer back to it weakly. Model operations run on the main thread
// and end with a deferred save on the main queue. The render, audio and export pipelines read only the
// project's snapshots (QVProjectSnapshot): immutable copies taken on the main queue after changes, each with
// a revision; a single field read from another thread is race-free (QVGuarded) but not consistent with the
// others.
class QVProject : public std::enable_shared_from_this<QVProject> {
public:
    using SaveCompletion = std::function<void(bool written)>;
    static inline const QString kDocumentName = QStringLiteral("data.plist");
    // The handle type with which track removal removes its clips (overwrite).
    static constexpr qint32 kSourceMoveHandleType = 3;

    // The bare object (no lists, records or defaults); use create() or initWithFilePath().
    QVProject();
    ~QVProject();
    QVProject(const QVProject&) = delete;
    QVProject& operator=(const QVProject&) = delete;

    // init: the defaults, one video track (queueing one deferred save), no folder.
    static std::shared_ptr<QVProject> create();
    // Opens a project folder; none when its "data.plist" is missing or does not read as a dictionary (the
    // file is then left as it is). `isFetchData` is handed to every clip read (whether it loads its media data).
    static std::shared_ptr<QVProject> initWithFilePath(const QString& folder, bool isFetchData = true);
    // The document reader behind initWithFilePath; changes nothing and returns NO when it cannot read.
    bool resetProjectFormFilePath(const QString& folder, bool isFetchData);

    // save(NO) writes at once on the caller's thread; save(YES) queues one full write on the main queue that
    // takes the project's state at that time and hands the file to LatestFileWriter (written off the main
    // thread; the completions are called on the main queue after the write); deferred saves asked for while one is queued join it (one
    // write with the state of them all, every completion called with its result). The completion gets YES when
    // the file was written; a project without a folder writes nothing and reports NO.
    void save(bool deferred = false, SaveCompletion complete = {});
    bool saveProjectInfo(const SaveCompletion& complete = {});
    // The dictionary that saving writes (stamps nothing).
    QVariantMap documentDictionary();

    // Snapshots for the render, audio and export threads. `snapshot` answers the latest published one (none
    // before the first); any thread. `setNeedsSnapshot` asks for a new one: any number of calls before the
    // main queue runs give one snapshot, taken when it runs (every save calls it, so every model operation
    // publishes; code that changes clips or settings directly calls it itself). `publishSnapshot` takes and
    // publishes one at once; main thread. Each publication posts kSnapshotDidPublishNotification (sender:
    // the project; user info "revision") on the main thread.
    static inline const QString kSnapshotDidPublishNotification =
        QStringLiteral("QVProjectSnapshotDidPublishNotification");
    std::shared_ptr<const QVProjectSnapshot> snapshot() const { return snapshot_.get(); }
    void setNeedsSnapshot();
    std::shared_ptr<const QVProjectSnapshot> publishSnapshot();

    // "yyMMddHHmmss" followed by a random number below 1000000.
    static QString randomProjectID();
    void resetProjectId() { setProjectID(randomProjectID()); }

    QString projectID() const { return projectID_.get(); }
    void setProjectID(const QString& v) { projectID_.set(v); }
    QString projectName() const { return projectName_.get(); }
    // With a name already set, moves the folder to the new name beside it (the name made a single folder name:
    // "/" becomes "_"; "", "." and ".." are refused), repoints the clips whose files lay directly in the old
    // folder and saves at once. When the folder cannot be moved the name is taken only if the folder already
    // bears it, so the folder and the name never disagree.
    void setProjectName(const QString& name);
    QString projectPath() const { return projectPath_.get(); }
    // Also hands the folder to the background record.
    void setProjectPath(const QString& folder);

    double fps() const { return fps_.get(); }
    void setFps(double v) { fps_.set(v); }
    float scale() const { return scale_.get(); }
    void setScale(float v) { scale_.set(v); }
    qint32 sampleRate() const { return sampleRate_.get(); }
    void setSampleRate(qint32 v) { sampleRate_.set(v); }
    qint32 channels() const { return channels_.get(); }
    void setChannels(qint32 v) { channels_.set(v); }
    float volume() const { return volume_.get(); }
    void setVolume(float v) { volume_.set(v); }
    double duration() const { return duration_.get(); }
    void setDuration(double v) { duration_.set(v); }
    float currentTime() const { return currentTime_.get(); }
    void setCurrentTime(float v) { currentTime_.set(v); }
    // Whole seconds since 1970.
    qint64 createTime() const { return createTime_.get(); }
    void setCreateTime(qint64 v) { createTime_.set(v); }
    // Stamps the current time first when it is 0.
    qint64 modifyTime();
    void setModifyTime(qint64 v) { modifyTime_.set(v); }
    qint64 modifyVersion() const { return modifyVersion_.get(); }
    void setModifyVersion(qint64 v) { modifyVersion_.set(v); }
    QColor backgroundColor() const { return backgroundColor_.get(); }
    // Stores the colour and makes the background record a colour background (type 1) of it (the record is
    // made when missing); the clips of the video tracks whose background blur is not in use get blur 0.
    void setBackgroundColor(const QColor& color);
    double blurRadius() const { return blurRadius_.get(); }
    // Stores the radius; a radius other than 0 goes to the background fill of every clip on the first video
    // track. 0 changes no clip.
    void setBlurRadius(double radius);

    std::shared_ptr<QVProjectBackground> projectBackground() const { return projectBackground_.get(); }
    void setProjectBackground(std::shared_ptr<QVProjectBackground> v) { projectBackground_.set(std::move(v)); }
    std::shared_ptr<QVAspectRatio> aspectRatio() const { return aspectRatio_.get(); }
    void setAspectRatio(std::shared_ptr<QVAspectRatio> v) { aspectRatio_.set(std::move(v)); }
    // The canvas size, from the aspect-ratio record; setting it makes the record use that custom size.
    QSizeF videoSize() const;
    void setVideoSize(const QSizeF& size);
    std::shared_ptr<QVBrush> brush() const { return brush_.get(); }
    void setBrush(std::shared_ptr<QVBrush> v) { brush_.set(std::move(v)); }
    std::shared_ptr<QVSourceLink> sourceLink() const { return sourceLink_.get(); }
    void setSourceLink(std::shared_ptr<QVSourceLink> v) { sourceLink_.set(std::move(v)); }
    // The subtitle setting, stored under "subtitle" when set; the opener always sets one.
    std::shared_ptr<QVProjectSubtitle> subtitle() const { return subtitle_.get(); }
    void setSubtitle(std::shared_ptr<QVProjectSubtitle> v) { subtitle_.set(std::move(v)); }
    std::shared_ptr<EditorExport> editorExport() const { return editorExport_.get(); }
    void setEditorExport(std::shared_ptr<EditorExport> v) { editorExport_.set(std::move(v)); }
    // Made on first read when missing.
    std::shared_ptr<QVPreviewLayerConfig> previewLayerConfig();
    void setPreviewLayerConfig(std::shared_ptr<QVPreviewLayerConfig> v) { previewLayerConfig_.set(std::move(v)); }
    // A file name directly inside the project folder; made (a fresh id + ".png") on first read when missing.
    QString coverImageName();
    void setCoverImageName(const QString& v) { coverImageName_.set(v); }

    // Lists are handed out as copies; the setters replace them.
    QVSourceList assetClips() const { return assetClips_.get(); }
    void setAssetClips(const QVSourceList& v) { assetClips_.set(v); }
    QVSourceList annotations() const { return annotations_.get(); }
    void setAnnotations(const QVSourceList& v) { annotations_.set(v); }
    QVFilterSourceList filterSources() const { return filterSources_.get(); }
    void setFilterSources(const QVFilterSourceList& v) { filterSources_.set(v); }
    QVSourceList sourceLibrary() const { return sourceLibrary_.get(); }
    void setSourceLibrary(const QVSourceList& v) { sourceLibrary_.set(v); }
    QVTrackList tracks() const { return tracks_.get(); }
    void setTracks(const QVTrackList& v) { tracks_.set(v); }
    // Asset clips, then overlays, then effect clips, in one new list.
    QVSourceList allSources() const;

    std::shared_ptr<QVSource> currentSource() const { return currentSource_.get(); }
    // Moves the `selected` flag from the previous current clip to the new one.
    void setCurrentSource(const std::shared_ptr<QVSource>& source);
    bool isPlaying() const { return isPlaying_.get(); }
    void setIsPlaying(bool v) { isPlaying_.set(v); }
    bool isCropState() const { return isCropState_.get(); }
    void setIsCropState(bool v) { isCropState_.set(v); }
    qint64 projectEditAnnotationType() const { return projectEditAnnotationType_.get(); }
    void setProjectEditAnnotationType(qint64 v) { projectEditAnnotationType_.set(v); }
    std::shared_ptr<QVSource> tmpAudioSource() const { return tmpAudioSource_.get(); }
    void setTmpAudioSource(std::shared_ptr<QVSource> v) { tmpAudioSource_.set(std::move(v)); }
    std::shared_ptr<QVSource> tmpVideoSource() const { return tmpVideoSource_.get(); }
    void setTmpVideoSource(std::shared_ptr<QVSource> v) { tmpVideoSource_.set(std::move(v)); }
    qint32 mediaType() const { return mediaType_.get(); }
    void setMediaType(qint32 v) { mediaType_.set(v); }

    // The greatest end time over all clips; 0 without clips.
    void resetDuration();

    // Tracks (each ends with a deferred save). Positions out of range are clamped for insertions and ignored
    // for removals and moves.
    std::shared_ptr<QVTrackItem> addTrack();
    std::shared_ptr<QVTrackItem> addTrackWithType(qint64 trackType);
    std::shared_ptr<QVTrackItem> addTrackAtIndex(qint64 index);
    // Raises the tracks from the index on and every placed clip at or above it, then inserts a new track.
    std::shared_ptr<QVTrackItem> addTrackAtIndex(qint64 index, qint64 trackType);
    // Inserts the track at the position of its own index; nothing else is renumbered.
    void addTrack(const std::shared_ptr<QVTrackItem>& track);
    // Makes room at the track's index (raising the later tracks with their clips), then addTrack.
    void addTrackWithItem(const std::shared_ptr<QVTrackItem>& track);
    void addTracks(const QVTrackList& tracks);
    void removeTrackAtIndex(qint64 index);
    void removeTracks(const QVTrackList& tracks);
    void moveTrackIndex(qint64 from, qint64 to);

    // The library of reusable clips: a copy (new id) is kept.
    void addSourceToLibrary(const std::shared_ptr<QVSource>& source);
    void removeSourceAtLibrary(const std::shared_ptr<QVSource>& source);

    // The clips on a track (asset clips, effect clips, overlays), earliest first.
    QVSourceList fetchSourcesAtTrackIndex(qint64 trackIndex) const;
    // The asset clips on a track, earliest first, their containers numbered by position.
    QVSourceList fetchClipSourcesAtTrackIndex(qint64 trackIndex) const;
    // Sorts the clip's list by start (asset and effect clips) or numbers its members (overlays and effect
    // clips); returns the list.
    QVSourceList updateSourceOrder(const std::shared_ptr<QVSource>& source);
    // Removes clips with their per-clip files, refreshes tracks, links and duration, and saves (deferred).
    void removeSource(const std::shared_ptr<QVSource>& source, qint32 handleType);
    void removeSources(const QVSourceList& sources, qint32 handleType);

    // Placement (main thread). Each does nothing for a null clip; the adds end with a deferred save.
    // The position of the clip among its track's clips; the track's clip count when it is not there.
    qint64 fetchSourceIndex(const std::shared_ptr<QVSource>& source, qint64 trackIndex) const;
    // The overlays shown at a time (both ends included), highest layer first, without the hidden kinds.
    QVSourceList fetchAnnotationsAtTime(double time);
    // Places the clip at a time on a track (clamped to the tracks), a still of zero duration becoming 4 s.
    void addSource(const std::shared_ptr<QVSource>& source, double startTime, qint64 trackIndex, qint32 handleType,
                   const SourceChangeCallback& callBack);
    // Places the clip by index: the track of a clip or effect clip, the list position of an overlay.
    void addSourceAtIndex(const std::shared_ptr<QVSource>& source, double startTime, qint64 index, qint32 handleType);
    // The overlap step: the audio-track rule, then the mode's handling of the clip's track (`startTime` and
    // `isMoveAfterSource` are not used). Members of `multiSources` are left alone by the overwrite mode.
    void updateSourceWithStartTime(double startTime, const std::shared_ptr<QVSource>& source,
                                   const QVSourceList& multiSources, qint32 handleType, bool isMoveAfterSource,
                                   const SourceChangeCallback& callBack);
    void updateSourceWithStartTime(double startTime, const std::shared_ptr<QVSource>& source,
                                   const QVSourceList& multiSources, qint32 handleType,
                                   const SourceChangeCallback& callBack)
    {
        updateSourceWithStartTime(startTime, source, multiSources, handleType, false, callBack);
    }

    // Files of the project folder. The clip's legacy parameter file ("<parameterFileName>.plist") is removed
    // only when that name stays inside the folder.
    void removeFileWithSource(const std::shared_ptr<QVSource>& source);
    bool removeFileWithPath(const QString& path);
    bool isExistsAtPath(const QString& path) const;
    // YES when another clip of the same list (asset clips for a clip source, else overlays) has an equal path.
    bool isSameFilePathWithSource(const std::shared_ptr<QVSource>& source) const;
    // The first asset clip whose media facts' asset name equals the text; none otherwise.
    std::shared_ptr<QVSource> isSameAssetFileNameWithName(const QString& name) const;

    // A new project holding copies of this one's settings, clips and tracks (new clip identities). A project
    // with a folder and a name is copied into a new folder of the project store (name, name_2, ...); one
    // without (or when the store cannot make the folder) gets a copy without a folder, under the same name.
    // With `isCopySourcePath` each clip's media file is copied into the new folder. The copy's document is
    // written before this returns. Writes nothing into this project's folder.
    std::shared_ptr<QVProject> copyProjectWithIsCopySourcePath(bool isCopySourcePath);

    // The subtitle setting made from a subtitle file, in that font and colour, alignment 2 (`startTime`,
    // `subFont` and `layerIndex` are not used).
    void addSubtitlesFormFilePath(const QString& path, double startTime, const IVFont& font, const IVFont& subFont,
                                  const QColor& color, qint64 layerIndex);
    void addSubtitlesFormFilePath(const QString& path, double startTime, const IVFont& font, const IVFont& subFont,
                                  const QColor& color, float alpha, qint64 layerIndex);

    // The cover picture, a file named coverImageName() in the project folder. The reader answers it while the
    // first asset clip has a media file, and otherwise removes the stale cover file and answers a null image.
    QImage coverImage();
    // Removes the cover and "coverThumbnail.png"; a non-null image is then written as the new cover.
    void saveCoverImage(const QImage& image);
    // Makes the cover anew from the first asset clip (an image clip's thumbnail, a video clip's thumbnail when
    // it arrives on the main queue, read through `readers`) and hands it to `complete`; null without clips.
    void refreshCoverImage(const QVFrameReaderProvider& readers, std::function<void(const QImage&)> complete);

    // Media type of the asset clips: 3 when one is a video clip, else 1 when one is an audio clip, else 0
    // (stored in mediaType). The asset clips are walked in order until both kinds were met; each audio clip
    // met becomes tmpAudioSource and each video clip met tmpVideoSource.
    qint32 mediaTypeWithAssetClips();
    qint32 fetchMediaType();

    // Transitions between neighbouring clips of a track are pairs: the earlier clip's tail transition
    // (location 1) and the later clip's head transition (location 2), same type and duration. Setting or
    // removing one side of a pair sets or clears the partner too; each saves (deferred).
    void addTransitionWithType(qint32 type, float duration, bool isHead, bool isBetweenTwoSources,
                               const std::shared_ptr<QVSource>& source);
    void addTransition(const std::shared_ptr<QVTransition>& transition, bool isHead,
                       const std::shared_ptr<QVSource>& source);
    void addTransition(const std::shared_ptr<QVTransition>& transition, bool isHead,
                       const std::shared_ptr<QVSource>& source, float duration);
    void deleteTransitionIsHead(bool isHead, const std::shared_ptr<QVSource>& source);

    // Edits of clips on the timeline (main thread). Each does nothing for a null clip; callbacks run
    // synchronously. Track indexes of moves are neither clamped nor checked.
    //
    // Moves a clip with the clips of `multiSources` by the same time and track deltas, running the overlap
    // step for each; `callBack` gets the accumulated changes once. Links, duration, deferred save.
    void moveSource(const std::shared_ptr<QVSource>& source, const QVSourceList& multiSources, double startTime,
                    qint64 trackIndex, qint64 toTrackIndex, qint32 handleType, bool isMoveAfterSource,
                    const SourceChangeCallback& callBack);
    void moveSource(const std::shared_ptr<QVSource>& source, double startTime, qint64 trackIndex,
                    qint64 toTrackIndex, qint32 handleType, bool isMoveAfterSource,
                    const SourceChangeCallback& callBack);
    void moveSource(const std::shared_ptr<QVSource>& source, double startTime, qint64 trackIndex,
                    qint64 toTrackIndex, qint32 handleType, const SourceChangeCallback& callBack);
    // By index: the track of a clip or effect clip, the list position of an overlay (`callBack` not used).
    void moveSourceAtIndex(const std::shared_ptr<QVSource>& source, double startTime, qint64 index, qint64 toIndex,
                           qint32 handleType, const SourceChangeCallback& callBack);
    // Puts `newSource` in the place of `oldSource` (track, position, start, duration; a video clip keeps its
    // own duration when shorter).
    void replaceSource(const std::shared_ptr<QVSource>& oldSource, const std::shared_ptr<QVSource>& newSource,
                       qint32 handleType);
    // Cuts the clip at `atTime` seconds from its start; the second piece is placed with the mode and returned.
    // Offsets outside (0, duration) cut nothing and return none.
    std::shared_ptr<QVSource> cutSource(const std::shared_ptr<QVSource>& source, double atTime, qint32 handleType);
    // A constant speed (the speed curve emptied) or a speed curve (speed 1); the later clips of the track
    // follow the new end. Neither saves nor recomputes the duration.
    void modifyClipSourceSpeed(double speed, const std::shared_ptr<QVSource>& source);
    void modifyClipSourceSpeeds(const QList<std::shared_ptr<QVKeyFramesPoint>>& speeds,
                                const std::shared_ptr<QVSource>& source);
    // Shifts the clips after `source` on its track (in list order): an offset of exactly -1 lays them end to end
    // after it, any other offset moves each by that much. Nothing happens when the clip is not on that track.
    void updateSourceWithStartTime(double startTime, const std::shared_ptr<QVSource>& source, float offset);
    // Moves the clips of the other tracks that start within [startTime, startTime + duration) by the clip's
    // start minus `startTime`, and trims what they then overlap on their track. Nothing is saved.
    void moveAfterSourceWithStartTime(double startTime, const std::shared_ptr<QVSource>& source);
    // Removes the clip and closes the gap on every unlocked track as far as every such track allows.
    void rippleDeleteWithSource(const std::shared_ptr<QVSource>& source, const SourceChangeCallback& callBack = {});
    // Moves every clip of the source's track starting at or after it (itself included) left by its duration
    // and reports the changes; nothing is removed or saved.
    void deleteRippleSource(const std::shared_ptr<QVSource>& source, const SourceChangeCallback& callBack = {});

private:
    void initDefaults();
    // The completions of the deferred saves that the queued write answers; none while no write is queued.
    std::mutex saveLock_;
    std::shared_ptr<QList<SaveCompletion>> queuedSave_;
    std::shared_ptr<QVTrackItem> trackAtPosition(qint64 position) const;
    // Sets the index of a track and of each clip in its source list.
    static void renumberTrack(const std::shared_ptr<QVTrackItem>& track, qint64 index);
    QVSourceList readSources(const QVariant& list, const QString& folder, bool isFetchData);
    void removeFromLists(const std::shared_ptr<QVSource>& source);
    // Appends the clip to its list: asset clips, effect clips or overlays.
    void appendToTimeline(const std::shared_ptr<QVSource>& source);
    void changeSpeed(const std::shared_ptr<QVSource>& source, double speed,
                     const QList<std::shared_ptr<QVKeyFramesPoint>>& curve);

    QVGuarded<QString> projectID_;
    QVGuarded<QString> projectName_;
    QVGuarded<QString> projectPath_;
    QVGuarded<double> fps_;
    QVGuarded<float> scale_;
    QVGuarded<qint32> sampleRate_;
    QVGuarded<qint32> channels_;
    QVGuarded<float> volume_;
    QVGuarded<double> duration_;
    QVGuarded<float> currentTime_;
    QVGuarded<qint64> createTime_;
    QVGuarded<qint64> modifyTime_;
    QVGuarded<qint64> modifyVersion_;
    QVGuarded<QColor> backgroundColor_;
    QVGuarded<double> blurRadius_;
    QVGuarded<std::shared_ptr<QVProjectBackground>> projectBackground_;
    QVGuarded<std::shared_ptr<QVAspectRatio>> aspectRatio_;
    QVGuarded<std::shared_ptr<QVBrush>> brush_;
    QVGuarded<std::shared_ptr<QVSourceLink>> sourceLink_;
    QVGuarded<std::shared_ptr<QVProjectSubtitle>> subtitle_;
    QVGuarded<std::shared_ptr<EditorExport>> editorExport_;
    QVGuarded<std::shared_ptr<QVPreviewLayerConfig>> previewLayerConfig_;
    QVGuarded<QString> coverImageName_;
    QVGuarded<QVSourceList> assetClips_;
    QVGuarded<QVSourceList> annotations_;
    QVGuarded<QVFilterSourceList> filterSources_;
    QVGuarded<QVSourceList> sourceLibrary_;
    QVGuarded<QVTrackList> tracks_;
    QVGuarded<std::shared_ptr<QVSource>> currentSource_;
    QVGuarded<bool> isPlaying_;
    QVGuarded<bool> isCropState_;
    QVGuarded<qint64> projectEditAnnotationType_;
    QVGuarded<std::shared_ptr<QVSource>> tmpAudioSource_;
    QVGuarded<std::shared_ptr<QVSource>> tmpVideoSource_;
    QVGuarded<qint32> mediaType_;

    QVGuarded<std::shared_ptr<const QVProjectSnapshot>> snapshot_;
    std::atomic<bool> snapshotPending_{false};
    quint64 snapshotRevision_ = 0; // main thread
};
