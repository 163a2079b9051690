#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/QVError.h"
#include "values/CMTime.h"

class QVASSGenerater;

inline constexpr char kFFMpegCommandErrorDomain[] = "DodovEDE";
inline constexpr char kFFMpegConvertErrorDomain[] = "com.dodovede";
inline constexpr char kFFMpegCommandMessageKey[] = "message";
// Joins the words of a command line.
inline constexpr char kFFMpegCommandSeparator[] = "!#$";
inline constexpr char kFFMpegUnknownErrorMessage[] = "unknown error.";
inline constexpr char kFFMpegCancelledMessage[] = "command cancelled.";

// One media-library command line and its runs. The building half makes the command line of one job (concat,
// mux, trim, stream export, separation, speed and audio convert, subtitle embedding), checks its inputs and
// runs it on a queue of its own choosing; the running half (runCmd) runs one command line through the
// process-wide driver (FFMpegCommandManager::driver), one run at a time in the whole process, and turns the
// driver's reports into progress values.
//
// Shared (std::shared_ptr, made by create()); the registry keeps a command alive from the preparation of a run
// until that run has ended, so callers may drop theirs right after starting a job. Any thread: the handlers
// and the tag are guarded; progress and completion are always delivered on the main queue, every progress
// value of a run before its completion. Early errors (a missing or refused input) go to the completion at
// once on the calling thread, and nothing runs.
class FFMpegCommand : public std::enable_shared_from_this<FFMpegCommand> {
public:
    using ProcessBlock = std::function<void(float progress)>;
    // No error: the run succeeded.
    using CompletionBlock = std::function<void(const std::optional<QVError>& error)>;

    static std::shared_ptr<FFMpegCommand> create();
    ~FFMpegCommand();
    FFMpegCommand(const FFMpegCommand&) = delete;
    FFMpegCommand& operator=(const FFMpegCommand&) = delete;

    // ---- running ----

    QString processTag() const;
    void setProcessTag(const QString& tag);
    ProcessBlock processHandler() const;
    void setProcessHandler(ProcessBlock block);
    CompletionBlock completionHandler() const;
    void setCompletionHandler(CompletionBlock block);
    // NO while a run is prepared; YES from its first progress report on.
    bool isProcess() const { return isProcess_.load(); }
    void setIsProcess(bool v) { isProcess_.store(v); }
    // Whole seconds of the run's (last) input plus one; 0 until the driver reported one.
    int64_t duration() const { return duration_.load(); }
    void setDuration(int64_t v) { duration_.store(v); }
    // Set by a job that knows how long its output will be (seconds, 0 for none) after preparing its run: the
    // run's progress is then measured against it instead of the input's duration.
    void setExpectedDuration(double seconds);
    int64_t expectedDuration() const { return expectedDuration_.load(); }

    // Prepares a run: stores both blocks, draws a new tag, resets isProcess and registers the command.
    void prepareRun(ProcessBlock process, CompletionBlock completion);
    // Runs a command line (words joined by "!#$", "ffmpeg" first) on the calling thread and returns when it has
    // ended; then dispatches the completion (after a last progress of 1 when the run succeeded): no error when the program ended by itself with status 0, else an
    // error in domain "DodovEDE" whose "message" is the program's last error line ("unknown error." when it
    // printed none, "command cancelled." after stopRuning).
    void runCmd(const QString& commandLine);
    // A new tag: "%lld_%d" of the seconds since 1970 and a random number below 10000.
    static QString randomString();
    // Marks the run as reporting and dispatches the value to processHandler on the main queue.
    void setProcess(float value);
    // Ends the running run (and makes every later run of this command end at once), which then reports
    // "command cancelled." once. A chain stops at its current step.
    void stopRuning();
    bool isCancelled() const { return cancelled_.load(); }

    // ---- command lines (see the class comment for threads and delivery) ----

    // Joins the inputs into `outputPath`, streams copied: MPEG transport and program streams byte by byte,
    // other containers through a list of parts.
    void mergeVideos(const QStringList& paths, const QString& outputPath, ProcessBlock process,
                     CompletionBlock completion);
    // The streams of `path` put into an MP4 file at `outputPath` that common players take: the streams MP4
    // holds widely are copied, the others converted to H.264 or AAC (FFMpegInputCheck::mp4Plan), text
    // subtitles become MP4 text. A file without a picture, sound or text stream is refused and nothing runs.
    // Runs on a queue of its own.
    void remuxToMP4WithPath(const QString& path, const QString& outputPath, ProcessBlock process,
                            CompletionBlock completion);
    // The first sound stream of `path` encoded as MP3 (LAME, variable bit rate of about 190 kbit/s) into an
    // MP3 file at `outputPath`; picture, subtitle and data streams are left out. A file without sound is
    // refused and nothing runs. Runs on a queue of its own.
    void exportMP3WithPath(const QString& path, const QString& outputPath, ProcessBlock process,
                           CompletionBlock completion);
    // The picture of `videoPath` with the sound of `audioPath`, streams copied.
    void mergeVideoWithVideoPath(const QString& videoPath, const QString& audioPath, const QString& outputPath,
                                 ProcessBlock process, CompletionBlock completion);
    // cropType 0 keeps `range` (re-encoded with libx264 and AAC); any other value deletes it and keeps what lies
    // before and after it, `originDuration` (seconds) being the input's length.
    void trimVideoWithPath(const QString& path, const CMTimeRange& range, int cropType, float originDuration,
                           const QString& outputPath, ProcessBlock process, CompletionBlock completion);
    // A range (seconds) re-encoded and converted into an MPEG transport stream.
    void exportVideostreamWithFilePath(const QString& path, float startTime, float duration,
                                       const QString& outputPath, ProcessBlock process, CompletionBlock completion);
    void convertVideoStreamWithFilePath(const QString& path, const QString& outputPath, ProcessBlock process,
                                        CompletionBlock completion);
    // Copies the sound out of `path`.
    void separateWithVideoPath(const QString& path, const QString& outputPath, ProcessBlock process,
                               CompletionBlock completion);
    // The first sound track of `path` re-encoded to AAC into a QuickTime movie at `outputPath` (replaced).
    void exportAudioTrackWithPath(const QString& path, const QString& outputPath, ProcessBlock process,
                                  CompletionBlock completion);
    // Runs on the calling thread. `audioCodec` empty: the sound is copied. Bit rate in kbit/s.
    void speedConvertVideoWithInputPath(const QString& inputPath, const QString& outputPath, const QString& audioCodec,
                                        int sampleRate, int audioBitRate, const QString& channel,
                                        const CMTimeRange& timeRange, ProcessBlock process,
                                        CompletionBlock completion);
    void convertAudioWithInputPath(const QString& inputPath, const QString& outputPath, const QString& audioCodec,
                                   int sampleRate, int audioBitRate, const QString& channel,
                                   const CMTimeRange& timeRange, ProcessBlock process, CompletionBlock completion);
    // Runs on the calling thread; every generator must have written its file (outputPath).
    void addSubtitlesWithInputPath(const QString& inputPath, const QList<QVASSGenerater>& assFiles,
                                   const QString& outputPath, ProcessBlock process, CompletionBlock completion);

    // YES when the media library opens the file as a media input on its own (see FFMpegInputCheck).
    static bool streamCanbeLoadedByFFMPEG(const QString& path);
    // The encoder word of an audio format or codec name.
    static QString audioCodecString(const QString& name);
    // "HH:MM:SS.mmm" of a time in seconds (milliseconds rounded), as "-ss" and "-t" take it.
    static QString timeWord(double seconds);

    // An error of the command runner: domain "DodovEDE" (or `domain`), code 0, {"message": text}.
    static QVError commandError(const QString& message, const char* domain = kFFMpegCommandErrorDomain);

private:
    FFMpegCommand();
    struct Impl;

    // Prepares the run and runs `words` on a new serial queue named `queueLabel`.
    void runQueued(const char* queueLabel, const QStringList& words, double expectedSeconds, ProcessBlock process,
                   CompletionBlock completion);
    // Prepares the run and runs `words` on the calling thread.
    void runHere(const QStringList& words, double expectedSeconds, ProcessBlock process, CompletionBlock completion);
    void runConvert(bool withVideo, const QString& inputPath, const QString& outputPath, const QString& codecWord,
                    int sampleRate, int audioBitRate, const QString& channel, const CMTimeRange& timeRange,
                    ProcessBlock process, CompletionBlock completion);
    // The chained steps of a trim that deletes a range.
    void trimDeleting(const QString& path, double start, double end, double length, const QString& outputPath,
                      ProcessBlock process, CompletionBlock completion);

    std::unique_ptr<Impl> d_;
    std::atomic<bool> isProcess_{false};
    std::atomic<int64_t> duration_{0};
    std::atomic<int64_t> expectedDuration_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<float> lastProgress_{0};
};
