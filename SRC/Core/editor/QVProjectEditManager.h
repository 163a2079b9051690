#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QVariantMap>

#include "model/QVSource.h"
#include "model/QVSourceChangeModel.h"
#include "model/QVTrackItem.h"

class QMouseEvent;
class QVAnimation;
class QVFilterSource;
class QVProject;
class QVTextSource;

// What the project added, changed and removed while resolving the overlaps of one edit.
struct QVEditChangeSet {
    SourceChangeList addSources;    // clips the project created (the tail piece of a split clip)
    SourceChangeList changeSources; // clips whose start, duration or trim point changed
    SourceChangeList removeSources; // clips wholly covered and removed
};

// The one object through which the editor changes the project being edited: clip placement, moves, trims,
// deletion and animation copies (handle type 3, overwrite), the track search, limits and operations, and the
// contents and action codes of the timeline's contextual menus (the widgets that show them live in the
// application). Every edit acts on the project store's current project and publishes that project's
// snapshot before its completion runs. Also keeps the editor's shared view state. One shared instance for
// the process (projectEditManager); main thread only; completions run before the operation returns.
class QVProjectEditManager {
public:
    // Success, the clips the edit concerned, the track a placement had to create (or none), the change set.
    using EditCompletion = std::function<void(bool success, const QVSourceList& sources,
                                              const std::shared_ptr<QVTrackItem>& trackItem,
                                              const std::optional<QVEditChangeSet>& changeSet)>;
    using TrackCompletion = std::function<void(bool success, const QVTrackList& tracks)>;
    // The menus' answers: success, the clip or track record, the action code, the mouse event of the menu
    // (none for the add-track menu).
    using SourceMenuCompletion = std::function<void(bool success, const std::shared_ptr<QVSource>& source,
                                                    qint64 code, const std::shared_ptr<const QMouseEvent>& event)>;
    using TrackMenuCompletion = std::function<void(bool success, const std::shared_ptr<QVTrackItem>& trackItem,
                                                   qint64 code, const std::shared_ptr<const QMouseEvent>& event)>;
    // Menu titles are built untranslated; a clicked title is compared with each title passed through this.
    using Localizer = std::function<QString(const QString& english)>;
    // Item dictionaries (QVMenuItemDict) in groups; a separator goes between groups.
    using MenuGroups = QList<QList<QVariantMap>>;

    static constexpr qint32 kEditHandleType = SourceHandleTypeOverwrite;
    static constexpr double kDefaultSourceDuration = 4.0; // seconds
    static constexpr quint64 kMenuItemActionType = 5;
    // Codes of the clip menu's items that their owners act on (the menus carry them as the items' codes).
    enum SourceMenuCode : qint64 {
        kSourceMenuDelete = 1,
        kSourceMenuCopy = 2,
        kSourceMenuCut = 3,
        kSourceMenuPaste = 4,
        kSourceMenuSplit = 5,
        kSourceMenuRemoveAnimation = 6,
        kSourceMenuRemoveTransition = 7,
        kSourceMenuRemoveFilter = 8,
        kSourceMenuSeparate = 9,
        kSourceMenuDeleteKeyFrame = 10,
        kSourceMenuHide = 11,
        kSourceMenuInfo = 12,
        kSourceMenuLink = 15,
        kSourceMenuLocate = 16,
    };
    // Codes of the track menu's items.
    enum TrackMenuCode : qint64 {
        kAddVideoTrack = 1,
        kAddAudioTrack = 2,
        kAddAbove = 3,
        kAddBelow = 4,
        kMoveUp = 5,
        kMoveDown = 6,
        kDeleteTrack = 7,
        kDeleteEmptyTrack = 8,
        kPaste = 10,
    };

    static std::shared_ptr<QVProjectEditManager> projectEditManager();

    // The project store's current project; the setter's value is kept but never reported.
    std::shared_ptr<QVProject> project() const;
    void setProject(std::shared_ptr<QVProject> project) { storedProject_ = std::move(project); }
    // The current project's frame rate (0 without one); the setter's value is kept but never reported.
    double fps() const;
    void setFps(double fps) { storedFps_ = fps; }
    double zoom() const { return zoom_; }
    void setZoom(double v) { zoom_ = v; }
    // Points of timeline per second of media.
    double widthOfSeconds() const { return widthOfSeconds_; }
    void setWidthOfSeconds(double v) { widthOfSeconds_ = v; }
    // The tracks selected in the timeline (none: empty).
    QVTrackList currentTrackItems() const { return currentTrackItems_; }
    void setCurrentTrackItems(const QVTrackList& v) { currentTrackItems_ = v; }
    QVSourceList currentSource() const { return currentSource_; }
    void setCurrentSource(const QVSourceList& v) { currentSource_ = v; }
    // The clips that Copy and Cut took (copies, not in any project), for Paste.
    QVSourceList clipboardSources() const { return clipboardSources_; }
    void setClipboardSources(const QVSourceList& v) { clipboardSources_ = v; }
    // While set, clip placements ask for a snapshot instead of taking one at once: an owner placing many clips
    // in a row clears it and publishes once.
    bool defersSnapshots() const { return defersSnapshots_; }
    void setDefersSnapshots(bool v) { defersSnapshots_ = v; }

    // Clip edits. `isUndoRedo` has no effect (there is no undo history). Start times are seconds.
    //
    // Places the clip on the track (none: a free track found or made) at the time with the sub-type and
    // asset name; a zero duration becomes 4 s and the clip is shortened to end where the next clip of the
    // track starts. NO (nothing placed) when no track is free and none may be added.
    void addSourceWithSource(const std::shared_ptr<QVSource>& source, const std::shared_ptr<QVTrackItem>& trackItem,
                             qint32 subType, double startTime, const QString& assetName, bool isUndoRedo,
                             const EditCompletion& completed);
    // A clip made from the file; NO when the file makes none.
    void addSourceWithFilePath(const QString& filePath, const std::shared_ptr<QVTrackItem>& trackItem, qint32 subType,
                               double startTime, const QString& assetName, bool isUndoRedo,
                               const EditCompletion& completed);
    // Copies the picture into the project's "texture" folder (the same file reuses its copy, a different
    // file of the same name gets a free name) and places the copy with sub-type 2; NO with nothing placed
    // when the copy fails.
    void addTextureSourceWithFillePath(const QString& filePath, const std::shared_ptr<QVTrackItem>& trackItem,
                                       double startTime, const QString& assetName, bool isUndoRedo,
                                       const EditCompletion& completed);
    // Gives the text clip the animation and the text "TEXT", then places it with its own sub-type.
    void addTextSourceWithSource(const std::shared_ptr<QVTextSource>& source,
                                 const std::shared_ptr<QVTrackItem>& trackItem, std::shared_ptr<QVAnimation> animation,
                                 double startTime, const QString& assetName, bool isUndoRedo,
                                 const EditCompletion& completed);
    // Places an audio clip at its own start, sub-type 0, under its media's asset name.
    void addAudioWithSource(const std::shared_ptr<QVSource>& source, const std::shared_ptr<QVTrackItem>& trackItem,
                            bool isUndoRedo, const EditCompletion& completed);
    // Places the effect clip at its own start; with a clip given (not supported) it completes NO.
    void addFilterWithSource(const std::shared_ptr<QVSource>& source,
                             const std::shared_ptr<QVFilterSource>& filterSource,
                             const std::shared_ptr<QVTrackItem>& trackItem, bool isUndoRedo,
                             const EditCompletion& completed);
    // Not supported: completes NO.
    void addMosaicFilterWithStartTime(double startTime, bool isUndoRedo, const EditCompletion& completed);
    void addSource(const std::shared_ptr<QVSource>& source, bool isUndoRedo, const EditCompletion& completed);
    void addSource(const std::shared_ptr<QVSource>& source, const std::shared_ptr<QVTrackItem>& trackItem,
                   bool isUndoRedo, const EditCompletion& completed);
    // Hands each clip to the project at its own start and track; completes with the clips, the track
    // argument and the change set.
    void addSources(const QVSourceList& sources, const std::shared_ptr<QVTrackItem>& trackItem, bool isUndoRedo,
                    const EditCompletion& completed);
    // A clip on a locked track of the current project: no edit changes it (moves, trims, splits and deletes
    // complete NO; a delete of several clips removes the others).
    bool isSourceLocked(const QVSource& source) const;
    // Moves the clip (and the other selected clips by the same offsets); completes with `multiSources`.
    void moveSource(const std::shared_ptr<QVSource>& source, const QVSourceList& multiSources, double startTime,
                    qint64 trackIndex, qint64 toTrackIndex, bool isUndoRedo, const EditCompletion& completed);
    // New start, media in-point and duration; the clip stays on its own track.
    void trimSource(const std::shared_ptr<QVSource>& source, double startTime, double trimTime, double duration,
                    bool isUndoRedo, const EditCompletion& completed);
    // Removes the clips not on locked tracks; completes with them (NO when none could go).
    void deleteSources(const QVSourceList& sources, bool isUndoRedo, const EditCompletion& completed);
    // Copies the template's cycle, entrance or exit onto the clip's animation, lasting 0.1 s on clips shorter
    // than 1 s and 1.0 s otherwise. Saves nothing.
    void addAnimationWithSource(const std::shared_ptr<QVSource>& source, const QVAnimation& animation,
                                bool isUndoRedo, const EditCompletion& completed);

    // "HH:MM:SS:FF" at the current project's frame rate (hours not wrapped); frames round to nearest, ties
    // to even, a frame count reaching a whole second carries into the seconds.
    QString timeStringWithSeconds(double seconds) const;
    QString timeIntervalToString(double seconds, const QString& format) const;

    // Track search and limits (over the current project).
    //
    // An existing track that can take a clip of the type (1 video, 2 audio) at the time, or none.
    std::shared_ptr<QVTrackItem> needAddTrack(qint64 trackType, double startTime) const;
    // Fewer than 5 video or fewer than 10 audio tracks; NO for any other type.
    bool isCanAddTrack(qint64 trackType) const;
    // The found track, else a new track of the type at the index added to the project (limits unchecked).
    std::shared_ptr<QVTrackItem> addAutoTrack(qint64 trackType, qint64 trackIndex, double startTime,
                                              const TrackCompletion& complete);
    // The first unlocked track of the type, else (while one may be added) a new record not added.
    std::shared_ptr<QVTrackItem> isCanAddSourceAtHeadWithTrackType(qint64 trackType,
                                                                   const TrackCompletion& complete) const;
    void addTracks(const QVTrackList& tracks, bool isUndoRedo, const TrackCompletion& complete);
    void deleteTracks(const QVTrackList& tracks, bool isUndoRedo, const TrackCompletion& complete);
    // Completes with the tracks whose position changed, ending with those now at `from` and `to`.
    void moveTrackIndex(qint64 from, qint64 to, bool isUndoRedo, const TrackCompletion& complete);
    bool isCanDelete(const std::shared_ptr<QVTrackItem>& track) const;
    // Whether empty tracks could go while 1 audio and 2 video tracks stay (the argument is not used).
    bool isCanDeleteEmptyTrack(const std::shared_ptr<QVTrackItem>& track) const;
    bool isCanMoveUp(const std::shared_ptr<QVTrackItem>& track) const;
    bool isCanMoveDown(const std::shared_ptr<QVTrackItem>& track) const;

    // Contextual menus (contents and answers; the application shows them).
    //
    // Every clip gets a menu; a media clip (video, audio, image) whose file is gone gets the missing-media menu:
    // "Media Missing" (disabled), "Locate File..." and "Delete Clip".
    bool isCanShowSourceMenuWithSource(const std::shared_ptr<QVSource>& source) const;
    static bool isMediaMissing(const QVSource& source);
    // The clip menu for the clip, with the selection count of the shared multi-selection.
    MenuGroups sourceMenuItemsWithSource(const std::shared_ptr<QVSource>& source) const;
    MenuGroups sourceMenuItemsWithSource(const std::shared_ptr<QVSource>& source, qint64 selectCount) const;
    // The clip menu's answer: completes with the clicked item's code (0 for no item or an unknown title).
    void sourceViewRightMouseDown(const std::optional<QVariantMap>& itemDict, const std::shared_ptr<QVSource>& source,
                                  const std::shared_ptr<const QMouseEvent>& event,
                                  const SourceMenuCompletion& completed, const Localizer& localizer = {}) const;
    static qint64 sourceActionCodeWithTitle(const QString& title, const Localizer& localizer = {});
    // The track row menu (Paste only with `isTrackView`) and the add-track menu.
    MenuGroups trackCellMenuItemsWithTrackItem(const std::shared_ptr<QVTrackItem>& track, bool isTrackView,
                                               const QVSourceList& pasteSources) const;
    MenuGroups trackMenuItems() const;
    // The track menus' answer: completes with the code and a record (a new one, or the track itself for
    // "Delete Track"); unknown titles, and moves or deletions the rules refuse, complete nothing.
    void trackHandleWithType(const QString& title, const std::shared_ptr<QVTrackItem>& track,
                             const std::shared_ptr<const QMouseEvent>& event, const TrackMenuCompletion& completed,
                             const Localizer& localizer = {}) const;

private:
    // Shortens the clip to end where the first later clip of the track starts.
    void clipDurationAgainstTrack(QVSource& source, const QVProject& project, qint64 trackIndex) const;
    void complete(const EditCompletion& completed, bool success, const QVSourceList& sources = {},
                  const std::shared_ptr<QVTrackItem>& track = {},
                  const std::optional<QVEditChangeSet>& changeSet = std::nullopt) const;

    std::shared_ptr<QVProject> storedProject_;
    double storedFps_ = 0;
    double zoom_ = 0;
    double widthOfSeconds_ = 0;
    bool defersSnapshots_ = false;
    QVSourceList clipboardSources_;
    QVTrackList currentTrackItems_;
    QVSourceList currentSource_;
};
