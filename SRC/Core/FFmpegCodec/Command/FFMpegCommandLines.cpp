// The building half of FFMpegCommand: one command line per job, with the checks that run before it.
//
// Every word taken from a caller's text stays one word and means what it names: a word holding the separator
// "!#$" is refused, a path must begin with "/" (so it can be neither an option nor a protocol name), a codec
// or other name must not begin with "-", and a path joined into a byte concatenation must not hold "|". Inputs
// are opened with the file protocol only ("-protocol_whitelist file" before each "-i"), and an input that would
// make the library open further files (a playlist, a list of parts) is refused before anything runs.

#include "FFmpegCodec/Command/FFMpegCommand.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FFmpegCodec/Command/FFMpegInputCheck.h"
#include "foundation/Dispatch.h"
#include "foundation/FilePlacement.h"
#include "foundation/Paths.h"
#include "subtitle/QVASSGenerater.h"

namespace {

// Each public job here checks the caller's words and inputs, builds a word list that starts with
// this program name, and hands it to runQueued or runHere, which prepare the run and pass the
// joined line to runCmd. A refused job reports through fail before any run is prepared. Larger
// jobs are built from smaller ones: trimDeleting exports each kept part with
// exportVideostreamWithFilePath, which is itself a trim followed by a conversion, and then joins
// the parts with mergeVideos. The steps of such a job share one command object, so each one
// replaces the stored blocks and may start only from the completion of the step before it.
const QString kFFMpeg = QStringLiteral("ffmpeg");

QString separator() { return QString::fromLatin1(kFFMpegCommandSeparator); }

QString invalidPath(const QString& path) { return QStringLiteral("invalid path for a command line: %1").arg(path); }

// Why a path cannot be a word of a command line; empty when it can.
QString pathRefusal(const QString& path)
{
    // runCmd splits the joined line at the separator, so a path "/a!#$-y" would arrive as the two
    // words "/a" and "-y". An empty or relative path fails the leading slash test, and a null
    // character would end the word early wherever it is read as a C string.
    if (path.contains(separator()) || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return invalidPath(path);
    return QString();
}

QString nameRefusal(const QString& name)
{
    // Unlike a path, a name may be empty: an empty text passes all three tests, so an unset
    // channel does not refuse a convert.
    if (name.contains(separator()) || name.startsWith(QLatin1Char('-')) || name.contains(QChar(0)))
        return QStringLiteral("invalid name for a command line: %1").arg(name);
    return QString();
}

QString firstRefusal(const QStringList& paths, const QStringList& names = {})
{
    // Paths are looked at before names and the first reason found is returned, so a job reports
    // one refusal even when several words are bad.
    for (const QString& path : paths)
        if (QString why = pathRefusal(path); !why.isEmpty()) return why;
    for (const QString& name : names)
        if (QString why = nameRefusal(name); !why.isEmpty()) return why;
    return QString();
}

QString otherFilesRefusal(const QString& path)
{
    return QStringLiteral("input refers to other files: %1").arg(path);
}

// The first existing input that would open other files; empty when none does.
QString unsafeInputRefusal(const QStringList& inputs)
{
    // Looks only at the refused flag. An input that merely cannot be opened passes here; jobs that
    // need an opened input test that themselves, and in the others the run reports the failure.
    for (const QString& input : inputs)
        if (FFMpegInputCheck::open(input).refused) return otherFilesRefusal(input);
    return QString();
}

void fail(const FFMpegCommand::CompletionBlock& completion, const QString& message,
          const char* domain = kFFMpegCommandErrorDomain)
{
    // Calls the block directly on the calling thread and touches neither the registry nor the
    // stored handlers. The block must still be in the caller's hands, so call this before moving
    // the completion elsewhere.
    if (completion) completion(FFMpegCommand::commandError(message, domain));
}

// The checks of a job with one input and one output; a refused job is reported and false answered.
bool acceptsSingleInput(const QString& path, const QString& outputPath,
                        const FFMpegCommand::CompletionBlock& completion)
{
    // The text of both paths is checked before the input is opened. When this answers false the
    // completion has already been called, so the caller has to return at once or the job would
    // report twice.
    QString refusal = firstRefusal({path, outputPath});
    if (refusal.isEmpty()) refusal = unsafeInputRefusal({path});
    if (refusal.isEmpty()) return true;
    fail(completion, refusal);
    return false;
}

// An input opened with the file protocol only.
QStringList inputWords(const QString& path, const QString& protocols = QStringLiteral("file"))
{
    // The whitelist is an input option and counts for the next "-i" only, so it has to stand
    // before it and be repeated for each input.
    return {QStringLiteral("-protocol_whitelist"), protocols, QStringLiteral("-i"), path};
}

void removeFile(const QString& path)
{
    // Touches regular files only: a folder at that path stays, and a missing file is no error.
    // Cleanup code can therefore call it for files that were never written.
    if (QFileInfo(path).isFile()) QFile::remove(path);
}

// A path in the private temporary folder named with a fresh tag that no file has yet.
QString temporaryPath(const char* extension)
{
    const QDir folder(Paths::temporaryFolder());
    // The file is not created here, only its name is chosen, so the name counts as taken only once
    // something has been written to it.
    QString path;
    do {
        path = folder.filePath(QStringLiteral("%1.%2").arg(FFMpegCommand::randomString(), QLatin1String(extension)));
    } while (QFileInfo::exists(path));
    return path;
}

// The concat demuxer's list of parts: each path single-quoted (a quote inside written as '\''), with its
// duration so that the joined length is known from the start.
QByteArray concatList(const QStringList& paths, const QList<double>& durations)
{
    QByteArray list = "ffconcat version 1.0\n";
    // Both lists run in parallel, one duration for each path. A path /a/it's.ts becomes the line
    // file '/a/it'\''s.ts', and a part of unknown length (0) gets no duration line.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QByteArray quoted = paths.at(i).toUtf8();
        quoted.replace("'", "'\\''");
        list += "file '" + quoted + "'\n";
        if (durations.at(i) > 0) list += "duration " + QByteArray::number(durations.at(i), 'f', 6) + "\n";
    }
    return list;
}

// The encoder word for the speed convert's codec names.
QString speedCodecWord(const QString& name)
{
    // A shorter table than audioCodecString: names such as "wav" or "wma" are not translated here
    // but passed on in lower case.
    const QString lower = name.toLower();
    if (lower == QLatin1String("ac-3")) return QStringLiteral("ac3");
    if (lower == QLatin1String("mpeg audio")) return QStringLiteral("mp2");
    if (lower == QLatin1String("pcm")) return QStringLiteral("pcm_s16le");
    return lower;
}

double rangeSeconds(const CMTime& time)
{
    // A time whose seconds come out infinite or not a number counts as 0, so it can reach neither
    // the arithmetic nor a command word.
    const double s = time.seconds();
    return std::isfinite(s) ? s : 0.0;
}

} // namespace

QString FFMpegCommand::timeWord(double seconds)
{
    // Works in whole milliseconds so that rounding carries into the higher fields: 3725.0456 s is
    // 3725046 ms and gives "01:02:05.046". Negative values and NaN fail the comparison and give
    // zero. Hours are not wrapped at 24.
    const qint64 ms = seconds > 0 ? static_cast<qint64>(std::llround(seconds * 1000.0)) : 0;
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60,
                             ms % 1000);
}

QString FFMpegCommand::audioCodecString(const QString& name)
{
    // Several container names lead to one encoder, as "wav", "au" and "aiff" all give 16-bit PCM.
    // A name outside the table passes through in lower case, so an encoder word such as
    // "libmp3lame" can be given directly.
    const QString lower = name.toLower();
    if (lower == QLatin1String("ac-3")) return QStringLiteral("ac3");
    if (lower == QLatin1String("mpeg audio")) return QStringLiteral("mp2");
    if (lower == QLatin1String("pcm") || lower == QLatin1String("wav") || lower == QLatin1String("au") ||
        lower == QLatin1String("aiff"))
        return QStringLiteral("pcm_s16le");
    if (lower == QLatin1String("wma")) return QStringLiteral("wmav1");
    if (lower == QLatin1String("m4a") || lower == QLatin1String("m4b")) return QStringLiteral("aac");
    if (lower == QLatin1String("ogg")) return QStringLiteral("flac");
    if (lower == QLatin1String("amr")) return QStringLiteral("amr_nb");
    return lower;
}

void FFMpegCommand::runQueued(const char* queueLabel, const QStringList& words, double expectedSeconds,
                              ProcessBlock process, CompletionBlock completion)
{
    // Preparation happens on the calling thread, before the queue gets the block, so the command
    // is registered by the time this returns. The expected duration has to follow it, because
    // prepareRun sets that value back to 0.
    prepareRun(std::move(process), std::move(completion));
    setExpectedDuration(expectedSeconds);
    const QString line = words.join(separator());
    // The registry keeps the command alive until the run has ended.
    std::weak_ptr<FFMpegCommand> weak = weak_from_this();
    // The block holds the command weakly, so the registry entry made by prepareRun is what carries
    // it to the start of the run. A run queued while another command is inside the driver waits in
    // runCmd for the driver's mutex.
    DispatchQueue::createSerial(QString::fromLatin1(queueLabel))->async([weak, line] {
        if (std::shared_ptr<FFMpegCommand> self = weak.lock()) self->runCmd(line);
    });
}

void FFMpegCommand::runHere(const QStringList& words, double expectedSeconds, ProcessBlock process,
                            CompletionBlock completion)
{
    // Returns only when the run has ended, but progress and completion still go through the main
    // queue. A caller on the main thread therefore gets them after it has returned to its event
    // loop, not during this call.
    prepareRun(std::move(process), std::move(completion));
    setExpectedDuration(expectedSeconds);
    runCmd(words.join(separator()));
}

void FFMpegCommand::mergeVideos(const QStringList& paths, const QString& outputPath, ProcessBlock process,
                                CompletionBlock completion)
{
    QString refusal = firstRefusal(QStringList(paths) << outputPath);
    // Which way of joining is used is not known yet, so characters harmful to either are refused
    // for every part: "|" separates the parts of a byte concatenation, and a line break would end
    // a line of the parts list.
    for (const QString& path : paths) {
        if (refusal.isEmpty() && (path.contains(QLatin1Char('|')) || path.contains(QLatin1Char('\n')) ||
                                  path.contains(QLatin1Char('\r'))))
            refusal = invalidPath(path);
    }
    if (!refusal.isEmpty()) return fail(completion, refusal);

    // The command lines below carry no "-y", so an existing output would stop the program from
    // writing. It does not create missing folders either, hence the mkpath.
    removeFile(outputPath);
    QDir().mkpath(QFileInfo(outputPath).absolutePath());
    bool byteConcatenable = true;
    QList<double> durations;
    double total = 0;
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) return fail(completion, QStringLiteral("%1 is not exist!").arg(path));
        const FFMpegInputCheck::Result check = FFMpegInputCheck::open(path, true);
        if (check.refused) return fail(completion, otherFilesRefusal(path));
        if (!check.opened) return fail(completion, QStringLiteral("stream can not be opened"));
        // One part of another container turns this off for good, and then the whole job goes
        // through the list.
        byteConcatenable = byteConcatenable && FFMpegInputCheck::isByteConcatenable(check.formatName);
        durations << check.durationSeconds;
        total += check.durationSeconds;
    }
    // A part whose length reads 0 makes the total too short. With parts of 3 s and 0 s the total
    // of 3 is dropped and 0 is passed on, so progress is measured against the duration the driver
    // reports.
    const bool allKnown = !durations.contains(0.0);

    if (byteConcatenable) {
        // Transport and program streams join byte by byte (the media library's concatenation protocol).
        QStringList words = {kFFMpeg};
        // Two parts give the single input "concat:/a.ts|/b.ts". Both protocols must be allowed:
        // concat for the joined name, file for the parts it opens.
        words << inputWords(QStringLiteral("concat:") + paths.join(QLatin1Char('|')), QStringLiteral("concat,file"));
        words << QStringLiteral("-c") << QStringLiteral("copy") << outputPath;
        return runQueued("mergeVideosQueue", words, allKnown ? total : 0, std::move(process), std::move(completion));
    }
    // Other containers (MP4, FLV, ...) keep only their first part when joined as bytes: the concat demuxer reads
    // them one after the other from a list in the private temporary folder.
    const QString listPath = temporaryPath("ffconcat");
    const QByteArray listText = concatList(paths, durations);
    // The list must be completely written before the run is queued, since the program reads it on
    // another thread. A short write counts as a failure.
    if (!FilePlacement::writeBesideAndReplace(listPath, [&](QIODevice& list) { return list.write(listText) == listText.size(); }))
        return fail(completion, QStringLiteral("can not write the list of parts %1").arg(listPath));
    // The demuxer is named instead of being detected, and "-safe 0" is needed because its default
    // safe mode rejects absolute paths, the only kind pathRefusal lets through.
    QStringList words = {kFFMpeg, QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                         QStringLiteral("0")};
    words << inputWords(listPath) << QStringLiteral("-c") << QStringLiteral("copy") << outputPath;
    // Wrapping the completion ties the list's life to the run: it is removed after success,
    // failure and cancellation alike. This block is never empty, so runCmd dispatches it and the
    // list goes away even when the caller passed no completion.
    CompletionBlock done = [listPath, completion](const std::optional<QVError>& error) {
        QFile::remove(listPath);
        if (completion) completion(error);
    };
    runQueued("mergeVideosQueue", words, allKnown ? total : 0, std::move(process), std::move(done));
}

void FFMpegCommand::remuxToMP4WithPath(const QString& path, const QString& outputPath, ProcessBlock process,
                                       CompletionBlock completion)
{
    if (!acceptsSingleInput(path, outputPath, completion)) return;
    // mp4Plan brings its own opening result, so refused and opened are tested on that result as
    // well, although acceptsSingleInput has already looked at the input.
    const FFMpegInputCheck::MP4Plan plan = FFMpegInputCheck::mp4Plan(path);
    if (plan.input.refused) return fail(completion, otherFilesRefusal(path));
    if (!plan.input.opened) return fail(completion, QStringLiteral("The file cannot be opened: %1").arg(path));
    if (plan.keptStreams == 0) return fail(completion, QStringLiteral("The file has no stream to put into MP4."));
    // Comes after the last check, so a refused job leaves an earlier output in place. The command
    // line has no "-y" and needs the path to be free.
    removeFile(outputPath);
    QStringList words = {kFFMpeg};
    words << inputWords(path) << plan.words;
    // A converted stream may wait for the others longer than the default queue allows.
    words << QStringLiteral("-max_muxing_queue_size") << QStringLiteral("4096");
    // The index first, so that players can start before the whole file is read; the container is named: the
    // output may be a temporary name without the extension.
    words << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f")
          << QStringLiteral("mp4") << outputPath;
    runQueued("remuxToMP4Queue", words, plan.input.durationSeconds, std::move(process), std::move(completion));
}

void FFMpegCommand::exportMP3WithPath(const QString& path, const QString& outputPath, ProcessBlock process,
                                      CompletionBlock completion)
{
    if (!acceptsSingleInput(path, outputPath, completion)) return;
    const FFMpegInputCheck::Result input = FFMpegInputCheck::open(path, true);
    if (input.refused) return fail(completion, otherFilesRefusal(path));
    if (!input.opened) return fail(completion, QStringLiteral("The file cannot be opened: %1").arg(path));
    // The map "0:a:0" below would make the whole run fail on a file without sound; testing first
    // gives the caller a clear message instead.
    if (!input.hasAudio) return fail(completion, QStringLiteral("The file has no sound to save as MP3."));
    QStringList words = {kFFMpeg};
    words << inputWords(path);
    // Selects the first sound stream of input 0 and switches off picture, subtitles and data. For
    // libmp3lame "-q:a" sets a variable bit rate quality, where a lower number means better sound.
    words << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-vn") << QStringLiteral("-sn")
          << QStringLiteral("-dn") << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-q:a")
          << QStringLiteral("2");
    // The container is named: the output may be a temporary name without the extension.
    words << QStringLiteral("-f") << QStringLiteral("mp3") << QStringLiteral("-y") << outputPath;
    runQueued("exportMP3Queue", words, input.durationSeconds, std::move(process), std::move(completion));
}

void FFMpegCommand::mergeVideoWithVideoPath(const QString& videoPath, const QString& audioPath,
                                            const QString& outputPath, ProcessBlock process,
                                            CompletionBlock completion)
{
    if (QString refusal = firstRefusal({videoPath, audioPath, outputPath}); !refusal.isEmpty())
        return fail(completion, refusal);
    removeFile(outputPath);
    if (!QFileInfo::exists(videoPath) || !QFileInfo::exists(audioPath))
        return fail(completion, QStringLiteral("videoPath or audioPath not exist"));
    const FFMpegInputCheck::Result video = FFMpegInputCheck::open(videoPath, true);
    const FFMpegInputCheck::Result audio = FFMpegInputCheck::open(audioPath, true);
    if (video.refused) return fail(completion, otherFilesRefusal(videoPath));
    if (audio.refused) return fail(completion, otherFilesRefusal(audioPath));
    if (!video.opened || !audio.opened)
        return fail(completion, QStringLiteral("videoStream or audioStream can not be opened"));

    // The picture of the first input and the sound of the second: without the maps the library would take the
    // "best" sound of both, which may be the video file's own.
    QStringList words = {kFFMpeg};
    // The order of the inputs fixes their numbers: the picture file is 0 and the sound file is 1,
    // as the maps on the next line expect.
    words << inputWords(videoPath) << inputWords(audioPath);
    words << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-map") << QStringLiteral("1:a:0");
    words << QStringLiteral("-vcodec") << QStringLiteral("copy") << QStringLiteral("-acodec") << QStringLiteral("copy")
          << outputPath;
    // Nothing cuts the output at the shorter stream, so the longer one sets its length. With 12 s
    // of picture and 10 s of sound the run is measured against 13 (12 plus one); the sound's own
    // duration alone would bring progress to 1 too early.
    const double expected = std::max(video.durationSeconds, audio.durationSeconds);
    runQueued("mergeVideoAudioQueue", words, expected, std::move(process), std::move(completion));
}

void FFMpegCommand::trimVideoWithPath(const QString& path, const CMTimeRange& range, int cropType,
                                      float originDuration, const QString& outputPath, ProcessBlock process,
                                      CompletionBlock completion)
{
    if (QString refusal = firstRefusal({path, outputPath}); !refusal.isEmpty()) return fail(completion, refusal);
    removeFile(outputPath);
    if (!QFileInfo::exists(path)) return fail(completion, QStringLiteral("videoPath not exist"));
    if (QString refusal = unsafeInputRefusal({path}); !refusal.isEmpty()) return fail(completion, refusal);
    // Negative or non-finite times become 0, so the end passed to trimDeleting is never before its
    // start.
    const double start = std::max(0.0, rangeSeconds(range.start));
    const double duration = std::max(0.0, rangeSeconds(range.duration));
    // originDuration is used on this branch only; a caller that keeps a range may pass 0 for it,
    // as exportVideostreamWithFilePath does.
    if (cropType != 0) {
        return trimDeleting(path, start, start + duration, originDuration, outputPath, std::move(process),
                            std::move(completion));
    }
    // Milliseconds are kept: the cut lands on the requested time, not on the whole second before it.
    QStringList words = {kFFMpeg, QStringLiteral("-ss"), timeWord(start)};
    // "-ss" stands before the input, so the program seeks there first and "-t" counts from the
    // cut. Keeping 4 s to 10 s is therefore a start of 4 and a length of 6, not an end time.
    words << inputWords(path) << QStringLiteral("-t") << timeWord(duration);
    words << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-c:a") << QStringLiteral("aac")
          << QStringLiteral("-strict") << QStringLiteral("experimental") << outputPath;
    runQueued("cropVideoQueue", words, duration, std::move(process), std::move(completion));
}

namespace {

// The steps of a trim that deletes a range: each kept part is exported into a transport stream, then the parts
// are joined. Held only by the pending step's blocks; every step starts from the previous one's completion.
struct TrimChain : std::enable_shared_from_this<TrimChain> {
    struct Part {
        double start;
        double duration;
        QString temporary;
    };
    // Weak on purpose: the command's stored blocks hold the chain, so a strong pointer back would
    // form a cycle. Between two steps the command stays alive through the dispatched completion,
    // which holds it while the next step is prepared.
    std::weak_ptr<FFMpegCommand> command;
    QString input;
    QString output;
    // In playing order, head before tail, because the join takes the temporaries in this order.
    // The list must not change once the steps have started, since they address it by index.
    QList<Part> parts;
    FFMpegCommand::ProcessBlock process;
    FFMpegCommand::CompletionBlock completion;

    // The single end of a chain, reached on success, error and loss of the command. Temporaries
    // are removed before the caller hears of it, including the names of parts that were never
    // exported.
    void finish(const std::optional<QVError>& error)
    {
        for (const Part& part : parts) removeFile(part.temporary);
        if (completion) completion(error);
    }

    // Maps a step's own 0 to 1 onto its slice of the whole. With two parts each share is 0.48, so
    // the second part at one half reports 0.48 + 0.5 * 0.48 = 0.72, and the join at one half
    // reports 0.98.
    void report(double base, double weight, float p)
    {
        if (process) process(static_cast<float>(base + static_cast<double>(p) * weight));
    }

    // The parts take 0.96 of the progress in equal shares, the join the rest.
    void runStep(qsizetype index)
    {
        const std::shared_ptr<FFMpegCommand> self = command.lock();
        if (!self) return finish(FFMpegCommand::commandError(QString::fromLatin1(kFFMpegCancelledMessage)));
        // This strong pointer, copied into the step's blocks, is what keeps the chain alive after
        // runStep returns.
        const std::shared_ptr<TrimChain> chain = shared_from_this();
        // Divides by the number of parts, so the list must not be empty; trimDeleting makes sure
        // of that before the first step.
        const double share = 0.96 / static_cast<double>(parts.size());
        if (index < parts.size()) {
            const Part& part = parts.at(index);
            self->exportVideostreamWithFilePath(
                input, static_cast<float>(part.start), static_cast<float>(part.duration), part.temporary,
                [chain, index, share](float p) { chain->report(share * static_cast<double>(index), share, p); },
                [chain, index](const std::optional<QVError>& error) {
                    // The first error ends the chain: later parts are not exported and nothing is
                    // joined. Cancelling works the same way, because the current run then ends
                    // with an error.
                    if (error) return chain->finish(error);
                    chain->runStep(index + 1);
                });
            // The export has only been started here. Going on would join parts that are not
            // written yet; the next index is reached through the completion above.
            return;
        }
        QStringList temporaries;
        for (const Part& part : parts) temporaries << part.temporary;
        self->mergeVideos(
            temporaries, output, [chain](float p) { chain->report(0.96, 0.04, p); },
            [chain](const std::optional<QVError>& error) { chain->finish(error); });
    }
};

} // namespace

void FFMpegCommand::trimDeleting(const QString& path, double start, double end, double length,
                                 const QString& outputPath, ProcessBlock process, CompletionBlock completion)
{
    auto chain = std::make_shared<TrimChain>();
    // The chain needs a command that is owned by a shared_ptr, which create() provides; otherwise
    // the weak pointer would be empty and the first step would report a cancelled command.
    chain->command = weak_from_this();
    chain->input = path;
    chain->output = outputPath;
    chain->process = std::move(process);
    chain->completion = std::move(completion);
    // An empty head or tail (a deleted range at either end) has no part.
    if (start > 0) chain->parts.append({0.0, start, temporaryPath("ts")});
    // Deleting 4 s to 6 s of a 10 s input keeps {0, 4} and {6, 4}; deleting 0 s to 6 s keeps only
    // {6, 4}. A range that reaches to or past the given length leaves no tail. The length is the
    // caller's figure and is not measured here.
    if (length - end > 0) chain->parts.append({end, length - end, temporaryPath("ts")});
    // Uses the chain's copy because the parameter was moved from above.
    if (chain->parts.isEmpty()) return fail(chain->completion, QStringLiteral("the trim leaves nothing of the video"));
    chain->runStep(0);
}

void FFMpegCommand::exportVideostreamWithFilePath(const QString& path, float startTime, float duration,
                                                  const QString& outputPath, ProcessBlock process,
                                                  CompletionBlock completion)
{
    // The largest 32-bit timescale keeps the conversion from float nearly exact. The seconds are
    // widened to double and rounded to 64 bits because the tick counts are large: 2.5 s becomes
    // 5368709118, more than 32 bits can hold.
    constexpr int32_t kScale = 2147483647;
    const CMTimeRange range = CMTimeRange::make(
        CMTime::make(std::llround(static_cast<double>(startTime) * kScale), kScale),
        CMTime::make(std::llround(static_cast<double>(duration) * kScale), kScale));
    // The range is re-encoded into this MP4 first and then repacked with its streams copied, so
    // only the first of the two runs encodes.
    const QString intermediate = temporaryPath("mp4");
    std::weak_ptr<FFMpegCommand> weak = weak_from_this();
    // Shared by the progress blocks of both runs; a block moved into the first one would be gone
    // for the second. The shared function may itself be empty, so each use tests it.
    auto progress = std::make_shared<ProcessBlock>(std::move(process));
    trimVideoWithPath(
        path, range, 0, 0, intermediate,
        [progress](float p) {
            // The re-encoding takes the first 0.8 of the progress and the conversion the rest:
            // half of the first run reports 0.4, half of the second 0.9.
            if (*progress) (*progress)(p * 0.8f);
        },
        [weak, intermediate, outputPath, progress, completion](const std::optional<QVError>& error) {
            // Without the command the conversion cannot start. The run's own error is preferred
            // when there is one, otherwise the job ends as cancelled, and the intermediate is
            // removed in both cases.
            const std::shared_ptr<FFMpegCommand> self = weak.lock();
            if (error || !self) {
                removeFile(intermediate);
                if (completion) completion(error ? error : commandError(QString::fromLatin1(kFFMpegCancelledMessage)));
                return;
            }
            // Starts from inside the first run's completion. That is sound because runCmd calls a
            // copy of the block, so replacing the stored handlers here does not destroy the one
            // being executed.
            self->convertVideoStreamWithFilePath(
                intermediate, outputPath,
                [progress](float p) {
                    if (*progress) (*progress)(0.8f + p * 0.2f);
                },
                [intermediate, outputPath, completion](const std::optional<QVError>& converted) {
                    // The intermediate has served its purpose whatever the result. The output goes
                    // only after an error, so that no partly written stream is left behind.
                    removeFile(intermediate);
                    if (converted) removeFile(outputPath);
                    if (completion) completion(converted);
                });
        });
}

void FFMpegCommand::convertVideoStreamWithFilePath(const QString& path, const QString& outputPath,
                                                   ProcessBlock process, CompletionBlock completion)
{
    if (!acceptsSingleInput(path, outputPath, completion)) return;
    QStringList words = {kFFMpeg};
    // MP4 stores H.264 units with length prefixes while a transport stream needs start codes; the
    // h264_mp4toannexb filter rewrites them without re-encoding. The picture must therefore be
    // H.264. No format is named, so the extension of the output chooses the container.
    words << inputWords(path) << QStringLiteral("-vcodec") << QStringLiteral("copy") << QStringLiteral("-acodec")
          << QStringLiteral("copy") << QStringLiteral("-vbsf") << QStringLiteral("h264_mp4toannexb") << outputPath
          << QStringLiteral("-y");
    runQueued("exportVideoStream", words, 0, std::move(process), std::move(completion));
}

void FFMpegCommand::separateWithVideoPath(const QString& path, const QString& outputPath, ProcessBlock process,
                                          CompletionBlock completion)
{
    if (!acceptsSingleInput(path, outputPath, completion)) return;
    QStringList words = {kFFMpeg};
    // The sound is copied and no format is named, so the output's extension has to stand for a
    // container that can hold the input's sound codec.
    words << inputWords(path) << QStringLiteral("-vn") << QStringLiteral("-y") << QStringLiteral("-acodec")
          << QStringLiteral("copy") << outputPath;
    runQueued("seperateAudioStream", words, 0, std::move(process), std::move(completion));
}

void FFMpegCommand::exportAudioTrackWithPath(const QString& path, const QString& outputPath, ProcessBlock process,
                                             CompletionBlock completion)
{
    if (!acceptsSingleInput(path, outputPath, completion)) return;
    QStringList words = {kFFMpeg};
    // The container is forced to QuickTime whatever the output is called. An input without sound
    // is not caught beforehand here: the map then fails and the run reports it.
    words << inputWords(path) << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-vn")
          << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-f") << QStringLiteral("mov")
          << QStringLiteral("-y") << outputPath;
    runQueued("exportAudioTrack", words, 0, std::move(process), std::move(completion));
}

void FFMpegCommand::runConvert(bool withVideo, const QString& inputPath, const QString& outputPath,
                               const QString& codecWord, int sampleRate, int audioBitRate, const QString& channel,
                               const CMTimeRange& timeRange, ProcessBlock process, CompletionBlock completion)
{
    // Copies, not moves: both blocks are used again below, for the early errors and for runHere,
    // whose prepareRun stores them once more.
    setProcessHandler(process);
    setCompletionHandler(completion);
    QStringList names = {channel};
    if (!codecWord.isEmpty()) names << codecWord;
    // Errors found before the run carry the convert domain, while an error of the run itself comes
    // from runCmd in the command domain. A caller that compares domains has to expect both.
    if (QString refusal = firstRefusal({inputPath, outputPath}, names); !refusal.isEmpty())
        return fail(completion, refusal, kFFMpegConvertErrorDomain);
    if (!QFileInfo::exists(inputPath))
        return fail(completion, QStringLiteral("input file not exist"), kFFMpegConvertErrorDomain);
    if (QString refusal = unsafeInputRefusal({inputPath}); !refusal.isEmpty())
        return fail(completion, refusal, kFFMpegConvertErrorDomain);

    QStringList words = {kFFMpeg};
    words << inputWords(inputPath);
    if (withVideo) words << QStringLiteral("-vcodec") << QStringLiteral("copy");
    const double start = rangeSeconds(timeRange.start);
    const double duration = rangeSeconds(timeRange.duration);
    // A duration of 0 means the whole input: the start is then ignored as well, and progress
    // follows the duration the driver reports. Placed after the input, "-ss" and "-t" act on the
    // output.
    if (duration > 0) {
        words << QStringLiteral("-ss") << QString::asprintf("%f", start) << QStringLiteral("-t")
              << QString::asprintf("%f", duration);
    }
    if (!codecWord.isEmpty()) {
        // Only the exact text "Mono" gives one channel; any other value, an empty one included,
        // gives two. A bit rate of 192 becomes the word "192k".
        words << QStringLiteral("-acodec") << codecWord << QStringLiteral("-ar") << QString::number(sampleRate)
              << QStringLiteral("-ab") << QStringLiteral("%1k").arg(audioBitRate) << QStringLiteral("-ac")
              << (channel == QLatin1String("Mono") ? QStringLiteral("1") : QStringLiteral("2"));
    } else {
        // Copied sound cannot be resampled or remixed, so the sample rate, bit rate and channel
        // arguments have no effect on this branch.
        words << QStringLiteral("-acodec") << QStringLiteral("copy");
    }
    words << QStringLiteral("-y") << outputPath;
    runHere(words, duration, std::move(process), std::move(completion));
}

void FFMpegCommand::speedConvertVideoWithInputPath(const QString& inputPath, const QString& outputPath,
                                                   const QString& audioCodec, int sampleRate, int audioBitRate,
                                                   const QString& channel, const CMTimeRange& timeRange,
                                                   ProcessBlock process, CompletionBlock completion)
{
    // The empty word must stay empty, since runConvert reads it as the request to copy the sound.
    const QString word = audioCodec.isEmpty() ? QString() : speedCodecWord(audioCodec);
    runConvert(true, inputPath, outputPath, word, sampleRate, audioBitRate, channel, timeRange, std::move(process),
               std::move(completion));
}

void FFMpegCommand::convertAudioWithInputPath(const QString& inputPath, const QString& outputPath,
                                              const QString& audioCodec, int sampleRate, int audioBitRate,
                                              const QString& channel, const CMTimeRange& timeRange,
                                              ProcessBlock process, CompletionBlock completion)
{
    const QString word = audioCodec.isEmpty() ? QString() : audioCodecString(audioCodec);
    runConvert(false, inputPath, outputPath, word, sampleRate, audioBitRate, channel, timeRange, std::move(process),
               std::move(completion));
}

void FFMpegCommand::addSubtitlesWithInputPath(const QString& inputPath,
                                              const QList<QVASSGenerater>& assFiles,
                                              const QString& outputPath, ProcessBlock process,
                                              CompletionBlock completion)
{
    QStringList paths = {inputPath, outputPath};
    QStringList names;
    for (const QVASSGenerater& generator : assFiles) {
        paths << generator.outputPath();
        // A language is written as part of "language=...", so a leading "-" does no harm and only
        // the separator is a reason for refusal. Just the languages that hold it are listed, and
        // nameRefusal then turns them down.
        if (generator.language().contains(separator())) names << generator.language();
    }
    if (QString refusal = firstRefusal(paths, names); !refusal.isEmpty()) return fail(completion, refusal);
    if (QString refusal = unsafeInputRefusal({inputPath}); !refusal.isEmpty()) return fail(completion, refusal);

    QStringList words = {kFFMpeg};
    words << inputWords(inputPath);
    // The media file is input 0, so the subtitle file at list position k becomes input k + 1. The
    // maps below rely on this order.
    for (const QVASSGenerater& generator : assFiles) words << inputWords(generator.outputPath());
    // Takes the first two streams of the media file by position, whatever their kind; a file with
    // fewer than two makes the run fail.
    words << QStringLiteral("-map") << QStringLiteral("0:0") << QStringLiteral("-map") << QStringLiteral("0:1");
    for (qsizetype i = 1; i <= assFiles.size(); ++i) words << QStringLiteral("-map") << QString::number(i);
    words << QStringLiteral("-c:a") << QStringLiteral("copy") << QStringLiteral("-c:v") << QStringLiteral("copy")
          << QStringLiteral("-c:s") << QStringLiteral("copy");
    // Input numbers start at 1 for subtitles but output subtitle streams count from 0. With two
    // files the maps are 1 and 2 while the languages go to s:s:0 and s:s:1, which matches as long
    // as neither stream taken from the media file is a subtitle.
    for (qsizetype j = 0; j < assFiles.size(); ++j) {
        words << QStringLiteral("-metadata:s:s:%1").arg(j)
              << QStringLiteral("language=%1").arg(assFiles.at(j).language());
    }
    words << outputPath;
    runHere(words, 0, std::move(process), std::move(completion));
}
