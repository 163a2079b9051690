#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include "app/editor/preview/QVEditPreviewView.h"
#include "app/editor/timeline/QVEditTrackView.h"
#include "app/editor/toolbar/QVEditToolView.h"
#include "foundation/DispatchLifetime.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"

class QVEditViewCenterToolView;
class QVProject;

// The editor screen: the project's preview above, the centre tool strip, the timeline below. It is the
// delegate of all three and the only place where their reports meet: gestures become edits through the
// shared edit manager, and when an edit completes the controller tells the other views which clips or tracks
// to refresh (the timeline and the preview never talk to each other). It also splits clips, links and unlinks
// them and separates a video clip's sound into an audio clip.
//
// Opens its project folder when made (by default "VideoProject/Untitled 4" in the Movies folder) and saves
// the project when released; a folder that holds no readable project gives an empty editor and is never
// written. Owned by its Qt parent (the editor window); main thread.
class QTimer;

class QVEditViewController : public QWidget,
                             public QVEditTrackViewDelegate,
                             public QVEditPreviewViewDelegate,
                             public QVEditToolViewDelegate {
public:
    static constexpr double kZoomStep = 1.0 / 11.0;
    // Tags of the centre tool strip's items.
    enum Tag : qint64 {
        kTagSplit = 4,
        kTagSeparateAudio = 5,
        kTagLink = 6,
        kTagAutoFit = 11,
        kTagDetailed = 12,
        kTagZoomIn = 13,
        kTagZoomOut = 14,
        kTagZoomSlider = 15,
    };

    // The folder the editor opens without one given.
    static QString defaultProjectPath();

    explicit QVEditViewController(QWidget* parent = nullptr);
    explicit QVEditViewController(const QString& projectPath, QWidget* parent = nullptr,
                                  QVPlayerRenderController::Options previewOptions = {});
    ~QVEditViewController() override;

    QVEditTrackView* trackView() const { return trackView_; }
    QVEditPreviewView* previewView() const { return previewView_; }
    QVEditViewCenterToolView* editCenterToolView() const { return editCenterToolView_; }
    QString projectPath() const { return projectPath_; }
    // The project being edited (none when the folder held no readable project); setting it makes it the
    // project store's current project, so that the edit manager works on it.
    std::shared_ptr<QVProject> project() const { return project_; }
    void setProject(std::shared_ptr<QVProject> project);
    // The clips selected in either view; mirrored into the shared multi-selection and the centre strip.
    QVSourceList currentSources() const { return currentSources_; }
    void setCurrentSources(const QVSourceList& sources);
    // Seconds: the needle's time, as the timeline last reported it or the preview last played to.
    double currentTime() const { return currentTime_; }

    // Opens the project folder again and hands the project to the timeline and the preview.
    void reloadData();
    // Media files placed through the edit manager, each kind (pictures, sounds) one after another from where the
    // project ends (each on a free track of its kind, a new one when none is free); the timeline and the preview
    // then show the project again. Returns the files that could not be placed (not readable media, no project).
    QStringList addSourcesWithFilePaths(const QStringList& paths);

    // Edits, forwarded to the edit manager; on completion the preview re-reads what changed.
    void moveTrackIndex(qint64 from, qint64 to);
    void addTrack(const QVTrackList& tracks);
    void deleteTracks(const QVTrackList& tracks);
    void deleteSources(const QVSourceList& sources);
    void sourceMove(const std::shared_ptr<QVSource>& source, const QVSourceList& multiSources, double startTime,
                    qint64 trackIndex, qint64 toTrackIndex, bool isUndoRedo);
    void sourceTrim(const std::shared_ptr<QVSource>& source, double startTime, double trimTime, double duration,
                    bool isUndoRedo);
    // Splits the clip at `time` (seconds on the timeline), only strictly inside it; the tail stays in the
    // clip's link group. Both halves become the selection.
    void cutSource(const std::shared_ptr<QVSource>& source, double time);
    // Copy and Cut: copies of the clips (earliest first) become the edit manager's clipboard; a cut then deletes
    // the clips (those of locked tracks stay).
    void copySources(const QVSourceList& sources, bool cut);
    // Paste: new copies of the clipboard's clips right after the clip on its track, keeping their gaps.
    void pasteSourcesAfter(const std::shared_ptr<QVSource>& source);
    // Hide/Show Clip (the hidden flag toggled), Remove Animation, Transition and Filter, Delete Key Frame, by
    // their menu codes; nothing for a clip of a locked track.
    void changeSource(const std::shared_ptr<QVSource>& source, qint64 code);
    // Locate File...: a file chosen in a dialog becomes the clip's media (a missing file's clip shows it again).
    void locateSourceFile(const std::shared_ptr<QVSource>& source);
    // Clip Info: a window with the clip's probed facts (sourceInfoText).
    void showSourceInfo(const std::shared_ptr<QVSource>& source);
    static QString sourceInfoText(const QVSource& source);
    // Links the clips, or unlinks them when they are exactly one group's members.
    void addSourceLink(const QVSourceList& sources);
    void updateTrackSourceLinkWithSources(const QVSourceList& sources);
    // Track header codes: 16 mute, 8 hidden, 4 locked.
    void trackItemInfoChange(const std::shared_ptr<QVTrackItem>& track, qint64 type, double value);

    // Writes the sound of a video clip into a file and places it as an audio clip under the video. One
    // separation at a time in the process: while one runs (until its clip is placed, it fails or the bound
    // passes) further requests are ignored.
    void separateVideoSource(const std::shared_ptr<QVSource>& source);
    static bool isSeparatingAudio();
    // How long a separation may keep the others waiting, in milliseconds (tests shorten it); the bound grows
    // with the clip's length.
    static void setSeparateAudioTimeoutMs(int ms);

    // Centre strip actions by tag, and its zoom slider (value 0 to 1, gesture state).
    void toolButtonDidSelect(qint64 tag);
    void toolSliderDidChange(qint64 tag, double value, qint64 state);

    // QVEditTrackViewDelegate
    void editTrackViewMoveTrackIndex(QVEditTrackView*, qint64 from, qint64 to) override;
    void editTrackViewAddTracks(QVEditTrackView*, const QVTrackList& tracks) override;
    void editTrackViewDeleteTracks(QVEditTrackView*, const QVTrackList& tracks) override;
    void editTrackViewDidChangedTrackVisible(QVEditTrackView*, const std::shared_ptr<QVTrackItem>& track,
                                             bool isVisible) override;
    void editTrackViewDidChangedTrackMute(QVEditTrackView*, const std::shared_ptr<QVTrackItem>& track,
                                          bool isMute) override;
    void editTrackViewDidChangedTrackLock(QVEditTrackView*, const std::shared_ptr<QVTrackItem>& track,
                                          bool isLock) override;
    void editTrackViewDidSelectSources(QVEditTrackView*, const QVSourceList& sources) override;
    void editTrackViewDidSelectTracks(QVEditTrackView*, const QVTrackList& tracks) override;
    void editTrackViewDeleteSources(QVEditTrackView*, const QVSourceList& sources) override;
    void editTrackViewSourceMove(QVEditTrackView*, const std::shared_ptr<QVSource>& source,
                                 const QVSourceList& multiSources, double startTime, qint64 trackIndex,
                                 qint64 toTrackIndex, qint64 state) override;
    void editTrackViewSourceTrim(QVEditTrackView*, const std::shared_ptr<QVSource>& source, double startTime,
                                 double trimTime, double duration, qint64 state) override;
    void editTrackViewTimeChange(QVEditTrackView*, double time, qint64 state) override;
    // The clip menu's items but Delete Clip (which the timeline handles): Split (at the needle), Separate Video
    // and Audio, Add or Remove Link, and the clip menu's own edits above.
    void editTrackViewSourceMenuDidChoose(QVEditTrackView*, const std::shared_ptr<QVSource>& source,
                                          qint64 code) override;
    // QVEditPreviewViewDelegate (canvas moves, scales, rotations and the volume are not edits here)
    void editPreviewViewDidSelectSources(QVEditPreviewView*, const QVSourceList* sources, qint64 state) override;
    void editPreviewViewPlayAtTime(QVEditPreviewView*, double time, bool isEnd) override;
    // QVEditToolViewDelegate (the centre strip)
    void editToolViewButtonDidSelect(QVEditToolView*, const std::shared_ptr<QVEditToolButtonItem>& item) override;
    void editToolViewSliderDidChange(QVEditToolView*, const std::shared_ptr<QVEditToolSliderItem>& item, double value,
                                     qint64 state) override;

private:
    void addTrackView();
    void addPreviewView(QVPlayerRenderController::Options options);
    void addEditCenterToolView();
    void layoutViews();
    // A direct change of the model: a fresh snapshot first, so that the preview renders the new state.
    void publishModelChange();
    void separationFinished(const std::shared_ptr<QVSource>& video, const QString& name, const QString& path,
                            quint64 request);
    void zoomBy(double step);
    // The needle's time, here and in the project.
    void setNeedleTime(double time);

    // Preview and centre strip.
    void previewSetProject();
    void previewUpdateSources(const QVSourceList& sources);
    void previewUpdateTracks(const QVTrackList& tracks);
    void previewSelectSources(const QVSourceList& sources);
    void previewMoveTrackIndex(qint64 from, qint64 to);
    void previewSeekToTime(double time, qint64 state);
    void centerToolUpdateState();

    QString projectPath_;
    std::shared_ptr<QVProject> project_;
    bool projectLoaded_ = false;
    QVSourceList currentSources_;
    double currentTime_ = 0;
    // The zoom slider's coalescing: when the last step ran, the value waiting for the frame's end.
    static constexpr int kSliderFrameMs = 16;
    QElapsedTimer sliderFrame_;
    std::optional<double> pendingSliderZoom_;
    QTimer* sliderTimer_ = nullptr;

    QVEditTrackView* trackView_ = nullptr;
    QVEditPreviewView* previewView_ = nullptr;
    QVEditViewCenterToolView* editCenterToolView_ = nullptr;
    DispatchLifetime lifetime_;
};
