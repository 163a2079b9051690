#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "values/CMTime.h"
#include "foundation/QVError.h"

class FFMpegCommand;
class QVProject;
class QVProjectSubtitle;
class QVQuickSingleFileConvert;
class QVSource;
class TechVideoExport;
class VideoDecode;

// Keys of the encode-information dictionary.
inline constexpr char kEncodeInfoVideoSize[] = "EncodeInfoVideoSize";             // QSizeF, pixels
inline constexpr char kEncodeInfoDuration[] = "EncodeInfoDuration";               // seconds
inline constexpr char kEncodeInfoVideoCodec[] = "EncodeInfoVideoCodec";           // display name, absent when unnamed
inline constexpr char kEncodeInfoVideoType[] = "EncodeInfoVideoType";             // the catalogue's format name
inline constexpr char kEncodeInfoFrameRate[] = "EncodeInfoFrameRate";             // float frames per second
inline constexpr char kEncodeInfoVideoBitRate[] = "EncodeInfoVideoBitRate";       // qint64 kbit/s
inline constexpr char kEncodeInfoKeyFrameInterval[] = "EncodeInfoKeyFrameInterval"; // float frames
inline constexpr char kEncodeInfoAudioCodec[] = "EncodeInfoAudioCodec";           // display name, absent when unnamed
inline constexpr char kEncodeInfoAudioBitRate[] = "EncodeInfoAudioBitRate";       // qint64 kbit/s
inline constexpr char kEncodeInfoSample[] = "EncodeInfoSample";                   // int Hz
inline constexpr char kEncodeInfoVideoAngle[] = "EncodeInfoVideoAngle";           // int degrees 0..359
inline constexpr char kEncodeInfoNumberChannels[] = "EncodeInfoNumberChannels";   // int, at least 2
inline constexpr char kEncodeInfoFileExtension[] = "EncodeInfoFileExtension";     // as written
// The length the header claims where the file holds less by over a second; float seconds, absent otherwise.
inline constexpr char kEncodeInfoClaimedDuration[] = "EncodeInfoClaimedDuration";

inline constexpr char kConvertErrorDomain[] = "DodovEDE";
inline constexpr char kConvertOpenErrorDomain[] = "dodovede";
inline constexpr char kConvertOutputSizeError[] = "Output size error";
inline constexpr char kConvertInputSourceError[] = "input source error";
inline constexpr char kConvertOutputIsInputError[] = "output is an input file";

// The engine object through which the application opens and describes media files (the encode-information
// dictionary), combines projects and clips into one new project and converts it through the export job (or
// a single file through the quick convert), runs the command-line jobs (join files, mux a video file with an
// audio file, trim, copy out the sound) and reports a convert's progress with an estimate of the remaining
// time. It owns the running export job, quick convert and command of its last jobs; they hold it only weakly,
// so a convert whose facade is gone reports nothing.
//
// Shared (std::shared_ptr from create() or initWithInputPath()); each caller uses its own and drives it from
// one thread at a time (opening may run on any thread, the rest is meant for the main thread). Every handler
// is called on the main queue, except the early errors of the command-line jobs, which arrive at once on the
// calling thread. The command-line jobs do not keep the facade alive: a caller may drop it after starting one.
class QVConvert : public std::enable_shared_from_this<QVConvert> {
public:
    // A whole project (its first overlay and first clip are taken) or a single clip.
    using Item = std::variant<std::shared_ptr<QVProject>, std::shared_ptr<QVSource>>;
    using InfoHandler = std::function<void(const QVariantMap& info)>;
    // Progress 0..1 and the estimated seconds left.
    using ProgressHandler = std::function<void(float progress, float remaining)>;
    using CompletionHandler = std::function<void(bool success, const std::optional<QVError>& error)>;
    using JobProgress = std::function<void(float progress)>;
    using JobCompletion = std::function<void(bool success, const std::optional<QVError>& error)>;
    using SeparateCompletion = std::function<void(const std::optional<QVError>& error)>;

    static std::shared_ptr<QVConvert> create();
    // Opens a file: without a file there, `error` (when given) receives "input file no exist" (domain
    // "dodovede", key "info") and the facade has no source; a file whose video and audio bit rates are both
    // unusable, or that would make the library open other files, gives "can not decode input file". The facade
    // is returned in every case. A video or sound file is probed once: that probe gives the source its facts
    // (kept in the media-information cache) and the facade its encode information.
    static std::shared_ptr<QVConvert> initWithInputPath(const QString& path, QVError* error);
    ~QVConvert();
    QVConvert(const QVConvert&) = delete;
    QVConvert& operator=(const QVConvert&) = delete;

    std::shared_ptr<QVSource> source() const { return source_; }
    // Stores the source; a video or audio clip slower than 0.1 in magnitude gets speed 1; inputPath becomes
    // its file; a source is appended to allItems.
    void setSource(const std::shared_ptr<QVSource>& source);
    QString inputPath() const { return inputPath_; }
    void setInputPath(const QString& path) { inputPath_ = path; }

    // ---- the encode-information dictionary ----

    // Probed once (on the calling thread) and cached; a file the probe cannot read gives the defaults.
    QVariantMap inputSourceInfo();
    QVariantMap inputEncodeInfo() { return inputSourceInfo(); }
    // Probes on a new serial queue "get encode info" and hands the dictionary to `handler` on the main queue;
    // the facade stays alive until then.
    void fetchInputSourceEncodeInfo(InfoHandler handler);
    static void fetchFileEncodeInfoFromPath(const QString& path, InfoHandler handler);
    // Display name of a media-library codec id; null for ids without one.
    static QString codecString(int codecId);

    // ---- combining items ----

    const QList<Item>& allItems() const { return allItems_; }
    void mergeItems(const QList<Item>& items) { allItems_ += items; }
    std::shared_ptr<QVProject> project() const { return project_; }
    void setProject(std::shared_ptr<QVProject> project) { project_ = std::move(project); }
    void setProjectSubtitle(std::shared_ptr<QVProjectSubtitle> subtitle) { projectSubtitle_ = std::move(subtitle); }
    // The convert's project step: a new project of `frameRate` from allItems, placed one after the other on
    // a new track (an item project gives its first overlay and first clip), stored in project() and returned.
    // Its canvas is the one item's picture size when that item is a lone video clip, else `outputSize`.
    std::shared_ptr<QVProject> buildProjectWithFrameRate(float frameRate, const QSizeF& outputSize);
    // Moves and scales every clip of the project from the canvas `oldVideoSize` to `sourcesFrame`.
    static void updateProject(QVProject& project, const QSizeF& sourcesFrame, const QSizeF& oldVideoSize);

    // ---- convert ----

    // Converts into `outputPath` (an existing file there is replaced). A video codec with an unusable output
    // size ends at once with (NO, "Output size error"), an output that is a file the convert reads with (NO,
    // "output is an input file"); a convert refused at its start changes nothing on disk. With isOnlyConvertFile and a video codec, the source
    // file is first offered to the quick single-file convert, which remuxes or re-encodes it when it can;
    // otherwise the project (built from allItems when none is set; a facade opened on a file, or one with no
    // items, has none and ends with (NO, "input source error")) goes through the export job. Sizes in pixels, bit rates in
    // kbit/s (the audio rate clamped to 64..256), sample rate in Hz. Called on the main thread; progress and
    // the one completion arrive on the main queue through the status routine. A second convert replaces the
    // handlers, and the reports of an earlier convert on the same facade stop.
    void convertFileWithOutputPath(const QString& outputPath, const QString& videoCodec, const QSizeF& outputSize,
                                   float frameRate, qint64 videoBitRate, const QString& audioCodec,
                                   qint64 sampleRate, const QString& channel, qint64 audioBitRate,
                                   ProgressHandler progressHandler, CompletionHandler completionHandler);
    // The same with the stored handlers.
    void convertFileWithOutputPath(const QString& outputPath, const QString& videoCodec, const QSizeF& outputSize,
                                   float frameRate, qint64 videoBitRate, const QString& audioCodec,
                                   qint64 sampleRate, const QString& channel, qint64 audioBitRate);
    // An animated GIF of the project: the convert with video codec "GIF" and no sound.
    void convertGifWithOutputPath(const QString& outputPath, const QSizeF& outputSize, float frameRate);
    void convertGifWithOutputPath(const QString& outputPath, const QSizeF& outputSize, float frameRate,
                                  ProgressHandler progressHandler, CompletionHandler completionHandler);
    // The export job or the quick convert of the running (or last) convert; null when it took neither way.
    std::shared_ptr<TechVideoExport> videoExport() const { return videoExport_; }
    std::shared_ptr<QVQuickSingleFileConvert> quickConvert() const { return quickConvert_; }

    // ---- convert settings and status ----

    float keyFrameInterval() const { return keyFrameInterval_; }
    void setKeyFrameInterval(float v) { keyFrameInterval_ = v; }
    float maxConvertTime() const { return maxConvertTime_; }
    void setMaxConvertTime(float seconds) { maxConvertTime_ = seconds; }
    CMTimeRange videoRange() const { return videoRange_; }
    // Also trims the source to the range (trim location and duration in seconds).
    void setVideoRange(const CMTimeRange& range);
    bool isOnlyConvertFile() const { return isOnlyConvertFile_; }
    void setIsOnlyConvertFile(bool v) { isOnlyConvertFile_ = v; }
    QString outputPath() const { return outputPath_; }
    void setProgressHandler(ProgressHandler handler) { progressHandler_ = std::move(handler); }
    void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }
    // The status routine of a convert: progress with the remaining-time estimate (at most once per 0.01 of
    // progress, besides one early report at the sixth call), and the completion when finished; both dispatched
    // to the main queue.
    void showConvertStatusWithProgress(float progress, bool isFinished, bool isError,
                                       const std::optional<QVError>& error);
    // The clock of the remaining-time estimate (seconds, monotonic); a steady clock unless replaced.
    void setClock(std::function<double()> secondsNow) { clock_ = std::move(secondsNow); }

    // ---- command-line jobs (FFMpegCommand) ----

    std::shared_ptr<FFMpegCommand> command() const { return command_; }
    void mergeVideoWithVideosPaths(const QStringList& paths, const QString& outputPath, JobProgress progress,
                                   JobCompletion completion);
    void mergeVideoWithVideoPath(const QString& videoPath, const QString& audioPath, const QString& outputPath,
                                 JobProgress progress, JobCompletion completion);
    // Keeps (`isRetainTrimRange`) or deletes the range; `originVideoDuration` is the input's length in seconds.
    void trimVideoWithVideoPath(const QString& path, const CMTimeRange& range, bool isRetainTrimRange,
                                float originVideoDuration, const QString& outputPath, JobProgress progress,
                                JobCompletion completion);
    void separateWithVideoPath(const QString& path, const QString& outputPath, JobProgress progress,
                               SeparateCompletion completion);
    // Stops the running convert (quick convert or export job, each of which then reports its failure once)
    // and the running command-line job (which then reports "command cancelled." once), and deletes the file at
    // outputPath and the command-line job's output.
    void cancel();

private:
    QVConvert() = default;
    QVariantMap probeInputSourceInfo();
    // The encode-information dictionary from a probe made of inputPath (`decode` null when not readable).
    QVariantMap encodeInfoOfProbe(const VideoDecode* decode, bool readable, bool videoFound);
    // Why the probed file cannot be converted: its picture, or (without one) its sound, never decodes.
    static std::optional<QString> undecodableReason(const QString& path, const VideoDecode& decode, bool videoFound);
    // Offers the job to the quick single-file convert; YES when it took it.
    bool offerQuickConvert(const QString& outputPath, const QString& videoCodec, const QSizeF& outputSize,
                           float frameRate, qint64 videoBitRate, const QString& audioCodec, qint64 sampleRate,
                           const QString& channel, qint64 audioBitRate);
    // Whether `path` names a file this convert reads (the opened file, a clip of an item or of the project).
    bool readsFile(const QString& path) const;
    // Ends the current convert at once with (NO, `message`) on the main queue.
    void failConvert(const char* message);
    // A report of the convert numbered `generation`, moved to the main queue; dropped when the facade is gone,
    // another convert has started or this one has finished.
    std::function<void(float, bool, bool, const std::optional<QVError>&)> statusRoute(quint64 generation);
    std::shared_ptr<FFMpegCommand> newCommand(const QString& outputPath);

    std::shared_ptr<QVSource> source_;
    QString inputPath_;
    QVariantMap inputSourceInfo_;
    std::optional<QString> undecodableReason_;
    bool probedDecodable_ = false;
    QList<Item> allItems_;
    std::shared_ptr<QVProject> project_;
    std::shared_ptr<QVProjectSubtitle> projectSubtitle_;
    float keyFrameInterval_ = 0;
    float maxConvertTime_ = 0;
    CMTimeRange videoRange_;
    bool isOnlyConvertFile_ = false;
    QString outputPath_;
    ProgressHandler progressHandler_;
    CompletionHandler completionHandler_;
    std::shared_ptr<FFMpegCommand> command_;
    QString commandOutputPath_;
    std::shared_ptr<TechVideoExport> videoExport_;
    std::shared_ptr<QVQuickSingleFileConvert> quickConvert_;
    // Numbers the converts of this facade; the reports of one that is not the current one are dropped.
    quint64 convertGeneration_ = 0;
    bool convertFinished_ = true;

    // Status of the running convert.
    float previousProgress_ = 0;
    std::optional<double> previousDate_;
    qint64 count_ = 0;
    float cumulative_ = 0;
    std::function<double()> clock_;
};
