#pragma once

#include <memory>
#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "model/QVSource.h"

class QVAnimation;
class QVAudioRenderParameter;
class QVFilterSource;
class QVGifFrames;
class QVKeyFramesParameter;
class QVProject;
class QVProjectBackground;
class QVRenderParameter;
class QVTextParameter;
class QVTransformParameter;
class QVTransitionParameter;

// One clip as it stood when its project's snapshot was taken. Every record is a private deep copy that no
// other object shares, so readers on any thread may call its const operations. Immutable once published.
struct QVClipSnapshot {
    QString sourceID;
    qint32 sourceType = QVSource::kSourceTypePlain;
    qint32 subType = 0;
    QString filePath;
    bool isFileExist = false;
    bool hidden = false;
    // Seconds on the timeline.
    double startTime = 0;
    double duration = 0;
    // Seconds into the media where the clip begins.
    double trimLocation = 0;
    qint64 trackIndex = 0;
    qint64 layerIndex = 0;
    QSizeF originalSize;
    QRectF baseFrame;
    // The media facts' duration (seconds of the whole file; 0 when unknown).
    double mediaDuration = 0;
    // Video and audio clips: the constant speed and the speed curve as (media seconds after the trim start,
    // speed) points.
    double speed = 1.0;
    QList<QPointF> speedPoints;
    // Video clips: played backwards; sound split off to a clip of its own (the video clip is then silent).
    bool isReverse = false;
    bool isSeparateAudio = false;
    QVSource::SoundFades soundFades;
    std::shared_ptr<const QVKeyFramesParameter> keyFrames;
    std::shared_ptr<const QVRenderParameter> renderParameter;
    std::shared_ptr<const QVAudioRenderParameter> soundSettings; // video and audio clips only
    std::shared_ptr<const QVTransformParameter> transformParameter;
    std::shared_ptr<const QVTransitionParameter> transitionParameter;
    std::shared_ptr<const QVAnimation> animation;
    // Text clips: the text and its style.
    std::optional<QString> text;
    std::shared_ptr<const QVTextParameter> textParameter;
    // Image clips: the picture as loaded when the snapshot was taken (null when the clip had not loaded it;
    // the reader then loads the file itself), and a GIF's frames (shared with the clip; thread-safe).
    QImage image;
    bool isGif = false;
    std::shared_ptr<const QVGifFrames> gifFrames;
    // What the picture chain reads of the clip beside its records: the project's canvas size when the clip
    // belongs to a project (none otherwise), the fill flag of image clips, whether the blurred background may
    // be drawn (the clip lies on the lowest picture track), and for effect clips the filter itself (a private
    // copy that answers the live filter's identity, as the filters of `renderParameter` do).
    std::optional<QSizeF> projectVideoSize;
    bool isFillMode = false;
    bool canUseBackBlur = false;
    std::shared_ptr<const QVFilterSource> filterSource;

    double endTime() const { return startTime + duration; }

    // A snapshot of one clip as it is now, outside any project snapshot (a reader made for a clip alone).
    // On the thread that owns the clip (the main thread for clips of a project).
    static std::shared_ptr<const QVClipSnapshot> take(QVSource& source);
};

// One track as it stood: its flags and its clips (earliest first; the same objects as in the project
// snapshot's clip list).
struct QVTrackSnapshot {
    qint64 trackIndex = 0;
    qint64 trackType = 0;
    bool visible = true;
    bool lock = false;
    bool mute = false;
    QList<std::shared_ptr<const QVClipSnapshot>> clips;
};

// What the render, audio and export threads read of a project: settings, canvas, background, tracks and
// clips, all taken together on the main thread between two edits. Shared read-only
// (std::shared_ptr<const QVProjectSnapshot>) by whoever holds it; any thread. `revision` grows by one with
// every snapshot a project publishes.
struct QVProjectSnapshot {
    quint64 revision = 0;
    QString projectPath;
    double fps = 0;
    qint32 sampleRate = 0;
    qint32 channels = 0;
    float volume = 1.0f;
    double duration = 0; // seconds
    QSizeF videoSize;
    QColor backgroundColor;
    double blurRadius = 0;
    std::shared_ptr<const QVProjectBackground> projectBackground;
    // Asset clips, then overlays, then effect clips (as QVProject::allSources lists them).
    QList<std::shared_ptr<const QVClipSnapshot>> clips;
    QList<QVTrackSnapshot> tracks;

    // Builds a snapshot of the project as it is now. Main thread (the owner of the live objects).
    static std::shared_ptr<const QVProjectSnapshot> take(QVProject& project, quint64 revision);
};
