#pragma once

// One conversion of one file, owned by the engine: opened and probed, made a project, exported beside its
// destination and moved into place, all on the job's own serial queue.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include "foundation/QVError.h"
#include "render/QVWaterMark.h"

class DispatchQueue;
class QVProject;
class QVProjectSubtitle;
class QVSource;
class TechVideoExport;

// What the output is encoded with. Bit rates in kbit/s; `channel` "Mono", "Stereo" or any other (six).
// `videoCodec` empty or an audio extension: sound only.
struct QVConvertJobSettings {
    QSizeF size; // the largest picture; the project's own size when empty
    float fps = 0;
    QString videoCodec;
    int videoBitRate = 0;
    QString audioCodec;
    int audioBitRate = 0;
    int sampleRate = 0;
    QString channel;
};

// A task's edits of its one clip, as its edit settings hold them: the kept range, the crop and the picture's
// frame on the canvas. The defaults change nothing.
struct QVConvertJobEdits {
    double trimStart = 0;    // seconds into the file
    double trimDuration = 0; // seconds kept from trimStart; 0: to the end of the file
    // The part of the picture kept, in picture units ({0, 0, 1, 1} is the whole picture); the canvas takes its
    // size. Empty: the whole picture.
    QRectF crop;
    // The whole picture's frame on the canvas, in canvas pixels (a crop's part is drawn where it lies in it);
    // empty: the picture, or its kept part, fills the canvas.
    QRectF frame;
    bool isEmpty() const { return trimStart == 0 && trimDuration == 0 && crop.isEmpty() && frame.isEmpty(); }
};

// One conversion. `project` is the task's project with its edits (clip frames, crops, effects); without one
// the job opens and probes `inputPath` and builds a one-clip project of it with `edits`, as an imported file
// gets it and its edit settings change it.
// With `merge` the job joins `mergeProjects` instead (the first overlay and first clip of each, one after the
// other) into one new project of the output's size and frame rate, with `subtitle`.
struct QVConvertJobRecord {
    QString inputPath;
    QVConvertJobEdits edits;
    std::shared_ptr<QVProject> project;
    bool merge = false;
    QList<std::shared_ptr<QVProject>> mergeProjects;
    std::shared_ptr<QVProjectSubtitle> subtitle;
    QVConvertJobSettings output;
    std::optional<QVWaterMark> waterMark; // laid over every picture
    // Where the finished file goes. A file that appears there meanwhile is kept: the output takes the next
    // free name beside it ("<base>-<n>.<ext>").
    QString outputPath;
    // Where the export writes before the move; a hidden sibling of `outputPath` when empty.
    QString partialPath;
};

// A media file opened and probed for a conversion task: its clip, of the kind its encode information names
// (a picture clip for a movie file with a picture, else a sound clip), and that encode information, both
// from one probe.
struct QVOpenedMedia {
    std::shared_ptr<QVSource> clip;
    QVariantMap encodeInfo;
};

// The job's reports, each on the main queue: progress repeatedly (rising), then exactly one of finished
// (the path the file was placed at) or failed.
struct QVConvertJobObserver {
    std::function<void(float fraction, float secondsLeft)> progress;
    std::function<void(const QString& placedPath)> finished;
    std::function<void(const QVError& error)> failed;
};

// Made with create (shared), started once from the main thread; cancel at most once. The opening, probing,
// project building, the export call (its writer, sound mix and decoders) and the move run on the job's serial
// queue "QVConvertJob"; nothing of it opens a file on the caller's thread. The job keeps itself alive until it
// has reported.
class QVConvertJob : public std::enable_shared_from_this<QVConvertJob> {
public:
    static inline const QString kErrorDomain = QStringLiteral("QVConvertJob");
    enum ErrorCode : qint64 {
        kErrorUnreadable = 1, // the source cannot be opened or read (gone, emptied, replaced)
        kErrorPlacement = 2,  // the finished file could not be moved into place
        kErrorCancelled = 3,
        kErrorExport = 4,     // the export's own failure (its error is the underlying one)
        kErrorEdits = 5,      // the edits keep nothing of the file (a range past its end, a crop outside it)
    };
    // A merge refused at its start fails with the convert facade's error of that text (domain DodovEDE).

    static std::shared_ptr<QVConvertJob> create(QVConvertJobRecord record, QVConvertJobObserver observer);
    ~QVConvertJob();
    QVConvertJob(const QVConvertJob&) = delete;
    QVConvertJob& operator=(const QVConvertJob&) = delete;

    void start();
    // Stops the job: the partial file is removed and `failed` reports kErrorCancelled once, unless the job has
    // reported already.
    void cancel();

    // What the user should know of a finished conversion (a source that held less than its header said).
    // Read after `finished`.
    std::optional<QString> warning() const;
    // The export the job runs (after the job's queue has started it); for tests and benchmarks.
    std::shared_ptr<TechVideoExport> exportJob() const;

    // The clip of the media file at `path` (picture and sound, or sound only), opened and probed now; none with
    // `error` set when it cannot be opened. Any thread but the main one on the conversion road.
    static std::shared_ptr<QVSource> openMediaFile(const QString& path, QVError* error);
    // The file at `path` opened for a conversion task, on any thread but the main one: the facade's open and
    // probe (its errors: "input file no exist", "can not decode input file", ...), with a clip of the kind
    // the encode information names made there when the probe's is of the other kind. No clip on failure.
    static QVOpenedMedia openForTask(const QString& path, QVError* error);
    // The one-clip project of an opened clip, its snapshot published. Main thread.
    static std::shared_ptr<QVProject> projectForSource(const std::shared_ptr<QVSource>& source);
    // The one-clip project of an opened clip changed by `edits`; none with `error` set when the edits keep
    // nothing of it. Main thread.
    static std::shared_ptr<QVProject> projectForSource(const std::shared_ptr<QVSource>& source,
                                                       const QVConvertJobEdits& edits, QVError* error);
    // Makes `source` the only clip of `project` (a picture clip centred, its size the canvas) and publishes
    // the project's snapshot. Main thread.
    static void placeClip(QVProject& project, const std::shared_ptr<QVSource>& source);
    // A hidden sibling of `path` with its extension that no file holds.
    static QString partialPathFor(const QString& path);

private:
    QVConvertJob(QVConvertJobRecord record, QVConvertJobObserver observer);
    void run();                                         // job queue
    void runMerge();                                    // job queue
    void exportProject(std::shared_ptr<QVProject> project); // job queue
    void exportEnded(bool success, std::optional<QVError> error); // job queue
    void reportFailure(const QVError& error);           // any thread
    void reportFinished(const QString& path);           // any thread

    QVConvertJobRecord record_; // job queue once started
    QVConvertJobObserver observer_; // main queue only
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<QVConvertJob> keepAlive_; // job queue, set while running
    std::shared_ptr<TechVideoExport> export_; // job queue
    std::atomic<bool> started_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> reported_{false};
    mutable std::atomic<bool> exportMade_{false};
    std::optional<QString> probeWarning_; // job queue, read after the report
};
