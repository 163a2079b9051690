/*
 * Opens and describes a media file, joins clips into a project and converts either of them into an
 * output file. Opening probes the file, and that one result feeds the source, the verdict on
 * whether it decodes and the cached encode dictionary. A convert first runs its refusal checks,
 * then may offer the job to the quick convert, and otherwise hands a project to the export job.
 * Reports from both are moved to the main queue, where the convert's generation number and the
 * finished flag decide whether they still count. Command-line jobs run beside this with their own
 * command object and output path.
 */
#include "export/QVConvert.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointF>
#include <QRectF>

#include "FFmpegCodec/Command/FFMpegCommand.h"
#include "FFmpegCodec/Command/FFMpegInputCheck.h"
#include "decode/QVMediaProbe.h"
#include "decode/QVVideoGeneral.h"
#include "decode/VideoDecode.h"
#include "export/QVConvertManager.h"
#include "export/QVQuickSingleFileConvert.h"
#include "export/TechExportProjectSource.h"
#include "export/TechVideoExport.h"
#include "foundation/Dispatch.h"
#include "foundation/HostTime.h"
#include "model/QVFileExtensions.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "model/QVSourceInfo.h"
#include "model/QVTimedSoundSource.h"
#include "model/QVTrackItem.h"
#include "model/QVTransformParameter.h"

Q_LOGGING_CATEGORY(lcConvert, "quellix.export.convert")

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// Errors of opening carry code 0 and put their text under "info"; errors of a refused convert are
// built in failConvert() with the other domain.
QVError openError(const QString& text)
{
    QVError error;
    error.domain = QString::fromLatin1(kConvertOpenErrorDomain);
    error.code = 0;
    error.userInfo = {{QStringLiteral("info"), text}};
    return error;
}

// The probe's facts of one file; `audioOnly` reads the sound alone.
struct ProbeFacts {
    // Stays false, with `decode` null, for a file the input check refused. Once the check has
    // passed it becomes true whatever the probe returned, so it means "there is a decode object to
    // read", not "the file is sound".
    bool readable = false;
    // True only together with a non-null `decode`, so code that has tested it may read the picture
    // facts.
    bool videoFound = false;
    std::unique_ptr<VideoDecode> decode;
};

// The probe of a file that has passed the input check.
ProbeFacts probeCheckedFile(const QString& path, bool audioOnly)
{
    ProbeFacts facts;
    facts.decode = VideoDecode::create();
    // Set ahead of probe(), because it is what limits that probe to the sound.
    facts.decode->videoFailed = audioOnly;
    // Whatever it could read counts; a movie container without a video stream is probed for its sound.
    if (facts.decode->probe(path) == QLatin1String(VideoDecode::kNoVideoStreamText)) {
        facts.decode = VideoDecode::create();
        facts.decode->videoFailed = true;
        facts.decode->probe(path);
        // Forces `videoFound` to false below, whatever codec id the second decoder holds.
        audioOnly = true;
    }
    facts.readable = true;
    facts.videoFound = !audioOnly && facts.decode->videoCodecId != 0;
    return facts;
}

ProbeFacts probeFile(const QString& path, bool audioOnly)
{
    // A file that would make the library open other files or addresses is not probed at all.
    if (FFMpegInputCheck::open(path).refused) return {};
    return probeCheckedFile(path, audioOnly);
}

// The verdict rests on the last suffix in lower case, so "Clip.MP4" is looked up as "mp4". A
// suffix that the list of video extensions lacks counts as sound only, even when it is unknown to
// the program.
bool isAudioOnlyPath(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return !QVConvertManager::deafultManager().supportVideoExtensions().contains(extension);
}

} // namespace

std::shared_ptr<QVConvert> QVConvert::create()
{
    return std::shared_ptr<QVConvert>(new QVConvert());
}

QVConvert::~QVConvert() = default;

std::shared_ptr<QVConvert> QVConvert::initWithInputPath(const QString& path, QVError* error)
{
    std::shared_ptr<QVConvert> convert = create();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        if (error) *error = openError(QStringLiteral("input file no exist"));
        return convert;
    }
    if (FFMpegInputCheck::open(path).refused) {
        // The path is kept although there is no source, so readsFile() still recognises this file
        // as an input when it is named as an output.
        convert->setInputPath(path);
        if (error) *error = openError(QStringLiteral("can not decode input file"));
        return convert;
    }
    const QString extension = QFileInfo(path).suffix().toLower();
    if (QVFileExtensions::videoFileExtensions().contains(extension) ||
        QVFileExtensions::audioFileExtensions().contains(extension)) {
        // One probe gives the clip its media facts (kept in the media-information cache as its own probe
        // would) and the encode information.
        const QString key = QVMediaProbe::fileKey(path);
        ProbeFacts facts = probeCheckedFile(path, isAudioOnlyPath(path));
        // Judged by what decodes, not by the bit rates the header states.
        convert->undecodableReason_ = undecodableReason(path, *facts.decode, facts.videoFound);
        convert->probedDecodable_ = !convert->undecodableReason_;
        convert->setSource(QVSource::sourceWithFilePath(
            path, QVMediaProbe::keepProbedInfo(path, key, *facts.decode), nullptr));
        // setSource() has just filled `inputPath_` and `source_`, which the dictionary is built
        // from, so this step has to follow it. Filling the cache here spares inputSourceInfo() a
        // second probe.
        if (convert->source())
            convert->inputSourceInfo_ =
                convert->encodeInfoOfProbe(facts.decode.get(), facts.readable, facts.videoFound);
    } else {
        convert->setSource(QVSource::sourceWithFilePath(path));
    }
    if (!convert->source()) {
        convert->setInputPath(path);
        if (error) *error = openError(convert->undecodableReason_.value_or(QStringLiteral("can not decode input file")));
        return convert;
    }
    // The source stays set in this case. A caller learns from `error`, not from a null source(),
    // that the file cannot be converted.
    if (const std::optional<QString> why = convert->undecodableReason_) {
        if (error) *error = openError(*why);
        return convert;
    }
    const std::shared_ptr<QVSourceInfo> info = convert->source()->info();
    const qint32 v = info->videoBitRate();
    const qint32 a = info->audioBitRate();
    // A file whose probe decoded something passes without a look at the bit rates. For the others
    // v = 0 with a = 128 passes, v = 0 with a = 0 does not, and a negative rate passes only beside
    // a non-zero one.
    const bool accepted = convert->probedDecodable_ || (v != 0 && a != 0) || (v == 0 && a > 0) || (a == 0 && v > 0);
    if (!accepted && error) *error = openError(QStringLiteral("can not decode input file"));
    return convert;
}

// The picture decides when there is one: a file whose picture decodes gets no reason even if its
// sound is broken, and one whose picture fails is refused even if its sound is good. Without a
// picture, the sound has to be present and decodable.
std::optional<QString> QVConvert::undecodableReason(const QString& path, const VideoDecode& d, bool videoFound)
{
    // A picture that never decodes would become the background, a sound that never decodes silence. The texts
    // name no file: they are shown beside its name.
    (void)path;
    if (videoFound && !d.videoDecodable)
        return QStringLiteral("The file is damaged or incomplete: no picture can be decoded.");
    if (!videoFound && !(d.hasAudio && d.audioDecodable))
        return QStringLiteral("The file is damaged: it holds no picture or sound that can be decoded.");
    return std::nullopt;
}

// A null source clears only `source_`; the input path and the item list keep their values. Each
// non-null call appends an item, so setting the same source twice places it twice in a built
// project.
void QVConvert::setSource(const std::shared_ptr<QVSource>& source)
{
    source_ = source;
    if (!source) return;
    if (auto* timed = dynamic_cast<QVTimedSoundSource*>(source.get())) {
        const qint32 type = source->sourceType();
        // Speeds of 0, 0.05 and -0.05 become 1, while -2 stays as it is because only the magnitude
        // is compared.
        if ((type == QVSource::kSourceTypeVideo || type == QVSource::kSourceTypeAudio) &&
            std::fabs(timed->speed()) < 0.1)
            timed->setSpeed(1.0);
    }
    inputPath_ = source->filePath();
    allItems_.append(source);
}

QString QVConvert::codecString(int codecId)
{
    return QVConvertManager::codecString(codecId);
}

QVariantMap QVConvert::inputSourceInfo()
{
    // An empty map means "not probed yet". The builder inserts the size and several other keys on
    // every path, so even an unreadable file is probed only once.
    if (inputSourceInfo_.isEmpty()) inputSourceInfo_ = probeInputSourceInfo();
    return inputSourceInfo_;
}

QVariantMap QVConvert::probeInputSourceInfo()
{
    const ProbeFacts facts = probeFile(inputPath_, isAudioOnlyPath(inputPath_));
    return encodeInfoOfProbe(facts.decode.get(), facts.readable, facts.videoFound);
}

// `d` is null when the file was refused, and then both flags are false. Every read through `d`
// therefore has to stay behind a test of `videoFound` or `readable`. The call can also create the
// source, see the duration below.
QVariantMap QVConvert::encodeInfoOfProbe(const VideoDecode* d, bool readable, bool videoFound)
{
    const QString extension = QFileInfo(inputPath_).suffix();
    const struct {
        bool readable;
        bool videoFound;
    } facts{readable, videoFound};

    QVariantMap info;
    info.insert(key(kEncodeInfoVideoSize),
                facts.videoFound ? QSizeF(d->videoWidth, d->videoHeight) : QSizeF(0, 0));
    if (facts.videoFound && d->probeDuration > 0) {
        // Whole seconds only: a probed length of 12.9 is stored as 12.
        info.insert(key(kEncodeInfoDuration), static_cast<float>(std::trunc(d->probeDuration)));
    } else {
        // A facade that was given just a path gets its source here, and setSource() then also adds
        // it to `allItems_`. The duration from this branch is a double and is not cut to whole
        // seconds.
        if (!source_) setSource(QVSource::sourceWithFilePath(inputPath_));
        info.insert(key(kEncodeInfoDuration), source_ ? source_->duration() : 0.0);
    }
    const QString videoCodec = facts.videoFound ? codecString(d->videoCodecId) : QString();
    // The test is for a null string, which codecString() returns for an id without a name; the key
    // is then left out instead of holding an empty text.
    if (!videoCodec.isNull()) info.insert(key(kEncodeInfoVideoCodec), videoCodec);
    info.insert(key(kEncodeInfoVideoType),
                QVConvertManager::deafultManager().fetchVideoFormatWithPath(inputPath_, videoCodec));
    info.insert(key(kEncodeInfoFrameRate), facts.videoFound ? static_cast<float>(d->probeFrameRate) : 0.0f);
    info.insert(key(kEncodeInfoVideoBitRate), facts.videoFound ? static_cast<qint64>(d->videoBitRate) : qint64(0));
    info.insert(key(kEncodeInfoKeyFrameInterval),
                facts.videoFound ? static_cast<float>(d->keyFrameInterval) : 0.0f);
    // `readable` comes first because `d` may be null when it is false. Sound does not depend on
    // `videoFound`, so a sound file still gets its codec, rates and channels.
    const bool audio = facts.readable && d->hasAudio && d->audioCodecId != 0;
    const QString audioCodec = audio ? codecString(d->audioCodecId) : QString();
    if (!audioCodec.isNull()) info.insert(key(kEncodeInfoAudioCodec), audioCodec);
    info.insert(key(kEncodeInfoAudioBitRate), audio ? static_cast<qint64>(d->audioBitRate) : qint64(0));
    info.insert(key(kEncodeInfoSample), audio ? d->sampleRate : 0);
    // The remainder of a negative number is negative in C++, hence the added turn: -90 gives -90,
    // then 270, and 450 gives 90, then 450, then 90. The result lies in 0..359.
    const int angle = facts.videoFound ? ((d->videoAngle % 360) + 360) % 360 : 0;
    info.insert(key(kEncodeInfoVideoAngle), angle);
    const int channels = audio ? d->channels : 0;
    // No sound, mono and stereo are all given as 2, while 6 channels stay 6.
    info.insert(key(kEncodeInfoNumberChannels), channels < 3 ? 2 : channels);
    info.insert(key(kEncodeInfoFileExtension), extension);
    if (facts.readable && d->probeClaimedDuration > 0)
        info.insert(key(kEncodeInfoClaimedDuration), static_cast<float>(d->probeClaimedDuration));
    return info;
}

// The facade must be owned by a shared_ptr, which create() sees to, or shared_from_this() would
// throw. The probe runs even with an empty handler and then just fills the cache.
void QVConvert::fetchInputSourceEncodeInfo(InfoHandler handler)
{
    std::shared_ptr<QVConvert> self = shared_from_this();
    DispatchQueue::createSerial(QStringLiteral("get encode info"))->async([self, handler] {
        const QVariantMap info = self->inputSourceInfo();
        if (!handler) return;
        DispatchQueue::main()->async([self, handler, info] { handler(info); });
    });
}

void QVConvert::fetchFileEncodeInfoFromPath(const QString& path, InfoHandler handler)
{
    // This local pointer ends with the function; the reference captured by
    // fetchInputSourceEncodeInfo() is what keeps the facade alive until the handler has run.
    std::shared_ptr<QVConvert> convert = create();
    convert->setInputPath(path);
    convert->fetchInputSourceEncodeInfo(std::move(handler));
}

// Without a source the range is only remembered. setSource() does not read it, so a source set
// later is not trimmed by it.
void QVConvert::setVideoRange(const CMTimeRange& range)
{
    videoRange_ = range;
    if (!source_) return;
    source_->setTrimLocation(range.start.seconds());
    source_->setDuration(range.duration.seconds());
}

// ---- combining items ----

std::shared_ptr<QVProject> QVConvert::buildProjectWithFrameRate(float frameRate, const QSizeF& outputSize)
{
    std::shared_ptr<QVProject> project = QVProject::create();
    project_ = project;
    project->setFps(frameRate);
    QSizeF size = outputSize;
    if (allItems_.size() == 1) {
        if (const auto* lone = std::get_if<std::shared_ptr<QVSource>>(&allItems_.first());
            lone && *lone && (*lone)->sourceType() == QVSource::kSourceTypeVideo)
            size = (*lone)->originalSize();
    }
    // Needed before the loop, which passes project->videoSize() to updateProject() as the old
    // canvas.
    project->setVideoSize(size);
    project->setSubtitle(projectSubtitle_);
    auto track = QVTrackItem::create();
    track->setTrackType(QVTrackItem::kTrackTypeAudio);
    project->addTrackWithItem(track);

    double tp = 0;  // running time of project items
    float ts = 0;   // running time of single clips
    for (const Item& item : allItems_) {
        if (const auto* p = std::get_if<std::shared_ptr<QVProject>>(&item)) {
            if (!*p) continue;
            const QVSourceList annotations = (*p)->annotations();
            if (!annotations.isEmpty()) {
                project->addSourceAtIndex(annotations.first(), tp, 0, 1);
                tp += annotations.first()->duration();
            }
            const QVSourceList clips = (*p)->assetClips();
            if (!clips.isEmpty()) {
                project->addSourceAtIndex(clips.first(), tp, 1, 1);
                tp += clips.first()->duration();
            }
        } else if (const auto* s = std::get_if<std::shared_ptr<QVSource>>(&item)) {
            if (!*s) continue;
            const std::shared_ptr<QVSource>& source = *s;
            source->setStartTime(ts);
            const double d = source->duration();
            if (source->isClipSource()) {
                // Runs before the clip joins the project, so only clips and overlays added earlier
                // are laid out anew and the new one keeps its own frame. For a first item there is
                // nothing to move.
                updateProject(*project, source->originalSize(), project->videoSize());
                project->setAssetClips(project->assetClips() << source);
            } else {
                project->setAnnotations(project->annotations() << source);
            }
            ts += static_cast<float>(d);
        }
    }
    return project;
}

// Each source keeps its relative place: the offset of its centre from the canvas centre is
// stretched per axis, and its size grows by the ratio of the new offset length to the old. Going
// from 1000x500 to 2000x1000 with scale 1, a 200x100 frame at (600, 200) has the offset (200, 0).
// That becomes (400, 0), the ratio is 2, and the frame ends at (1200, 400) with 400x200.
void QVConvert::updateProject(QVProject& project, const QSizeF& sourcesFrame, const QSizeF& oldVideoSize)
{
    const QSizeF S = sourcesFrame;
    const QSizeF O = oldVideoSize;
    if (S.width() == O.width() && S.height() == O.height()) return;
    if (O.width() <= 0 || O.height() <= 0) return;  // no old canvas to measure offsets in
    const QVSourceList sources = project.assetClips() + project.annotations();
    for (const std::shared_ptr<QVSource>& source : sources) {
        const QRectF base = source->baseFrame();
        const QPointF scale = source->transformParameter()->scalePoint();
        const double sx = scale.x();
        const double sy = scale.y();
        // The new frame is divided by both scales further down, so a source with a zero scale
        // keeps its old frame.
        if (sx == 0 || sy == 0) continue;
        // The base frame holds the unscaled size, and `D` is the size as displayed. Its top left
        // corner is taken as the displayed one.
        const QSizeF D(base.width() * sx, base.height() * sy);
        const QPointF dC(base.x() + D.width() / 2 - O.width() / 2, base.y() + D.height() / 2 - O.height() / 2);
        const QPointF dN(dC.x() / O.width() * S.width(), dC.y() / O.height() * S.height());
        const double lengthC = std::hypot(dC.x(), dC.y());
        const qint32 type = source->sourceType();
        bool fit = false;
        double k = 1;
        // A source exactly in the centre has no offset to form a ratio from. Videos and images of
        // subtype 1 are then fitted to the canvas; other centred sources keep their size with `k`
        // at 1.
        if (lengthC == 0) {
            fit = type == QVSource::kSourceTypeVideo || (type == QVSource::kSourceTypeImage && source->subType() == 1);
        } else {
            k = std::hypot(dN.x(), dN.y()) / lengthC;
        }
        QSizeF D2 = D;
        // Text is moved with its offset but keeps its displayed size.
        if (type != QVSource::kSourceTypeText) {
            if (fit) {
                // An empty frame would divide by zero in the next step, so it is left alone.
                if (D.width() <= 0 || D.height() <= 0) continue;
                // The smaller ratio lets the whole picture fit: 400x300 on 1920x1080 gives 4.8 and
                // 3.6, so 3.6 is used and, at scale 1, the picture becomes 1440x1080.
                const double f = std::min(S.width() / D.width(), S.height() / D.height());
                D2 = QSizeF(D.width() * f * sx, D.height() * f * sy);
            } else {
                D2 = D * k;
            }
        }
        // Goes back from a centre offset to a top left corner, and from displayed size to the
        // unscaled size a base frame stores.
        const QRectF frame(S.width() / 2 + dN.x() - D2.width() / 2, S.height() / 2 + dN.y() - D2.height() / 2,
                           D2.width() / sx, D2.height() / sy);
        source->setBaseFrame(frame);
        qCDebug(lcConvert) << "baseFrame is" << frame;
    }
}

// ---- convert ----

void QVConvert::convertFileWithOutputPath(const QString& outputPath, const QString& videoCodec,
                                          const QSizeF& outputSize, float frameRate, qint64 videoBitRate,
                                          const QString& audioCodec, qint64 sampleRate, const QString& channel,
                                          qint64 audioBitRate, ProgressHandler progressHandler,
                                          CompletionHandler completionHandler)
{
    // Both handlers are stored before the convert begins, since a refusal at its start already
    // takes its completion from `completionHandler_`.
    progressHandler_ = std::move(progressHandler);
    completionHandler_ = std::move(completionHandler);
    convertFileWithOutputPath(outputPath, videoCodec, outputSize, frameRate, videoBitRate, audioCodec, sampleRate,
                              channel, audioBitRate);
}

void QVConvert::convertGifWithOutputPath(const QString& outputPath, const QSizeF& outputSize, float frameRate)
{
    // "GIF" counts as a video codec, so the output size check applies and a convert-only facade
    // offers the GIF to the quick convert too. The zero sound values never reach the GIF export
    // call.
    convertFileWithOutputPath(outputPath, QStringLiteral("GIF"), outputSize, frameRate, 0, QString(), 0, QString(), 0);
}

void QVConvert::convertGifWithOutputPath(const QString& outputPath, const QSizeF& outputSize, float frameRate,
                                         ProgressHandler progressHandler, CompletionHandler completionHandler)
{
    progressHandler_ = std::move(progressHandler);
    completionHandler_ = std::move(completionHandler);
    convertGifWithOutputPath(outputPath, outputSize, frameRate);
}

void QVConvert::convertFileWithOutputPath(const QString& outputPath, const QString& videoCodec,
                                          const QSizeF& outputSize, float frameRate, qint64 videoBitRate,
                                          const QString& audioCodec, qint64 sampleRate, const QString& channel,
                                          qint64 audioBitRate)
{
    // Clamps to 64..256: 320 becomes 256, 0 becomes 64 and 65 stays.
    audioBitRate = std::min<qint64>(audioBitRate, 256);
    if (audioBitRate < 65) audioBitRate = 64;
    outputPath_ = outputPath;
    previousProgress_ = 0;
    // Without a start time, the next status report begins a new estimate and clears its counters.
    previousDate_.reset();
    // An earlier convert still running on this facade stops; its reports are dropped from here on.
    if (!convertFinished_) {
        if (quickConvert_) quickConvert_->cancelConvert();
        if (videoExport_) videoExport_->cancel();
    }
    // Reports still under way carry the old number. They are compared on the main queue after this
    // step and therefore dropped, including the failure of the job just cancelled.
    ++convertGeneration_;
    convertFinished_ = false;
    // Cleared before the checks, so a refused convert leaves videoExport() and quickConvert() null
    // instead of showing the earlier job.
    videoExport_.reset();
    quickConvert_.reset();

    // Without a video codec the size is not checked, so a sound-only convert may pass any size.
    if (!videoCodec.isEmpty() && !QVVideoGeneral::isNormalSize(outputSize)) return failConvert(kConvertOutputSizeError);
    // Never a file the convert reads; an earlier file at the output is replaced only once the convert has
    // been found sound (the writers truncate what they open).
    if (readsFile(outputPath)) return failConvert(kConvertOutputIsInputError);
    if (isOnlyConvertFile_ && !videoCodec.isEmpty() &&
        offerQuickConvert(outputPath, videoCodec, outputSize, frameRate, videoBitRate, audioCodec, sampleRate, channel,
                          audioBitRate))
        return;
    if (!project_) {
        // A facade with its own source is refused here and not turned into a project; only items
        // added through mergeItems() are. The project built next stays in `project_`, so a later
        // convert uses it again.
        if (source_ || allItems_.isEmpty()) return failConvert(kConvertInputSourceError);
        buildProjectWithFrameRate(frameRate, outputSize);
    }
    project_->resetDuration();
    if (QFileInfo(outputPath).isFile()) QFile::remove(outputPath);

    videoExport_ = TechVideoExport::initWithProject(project_, TechExportProjectSource::factory());
    videoExport_->setKeyFrameInterval(keyFrameInterval_);
    // Zero or less means that no limit is passed on.
    if (maxConvertTime_ > 0) videoExport_->setExportMaxTime(maxConvertTime_);
    // The route holds the facade weakly. The export job belongs to the facade, so a strong pointer
    // in its callbacks would keep both alive in a circle.
    const auto route = statusRoute(convertGeneration_);
    // The second value of the export is ignored because the facade works out its own remaining
    // time.
    auto progress = [route](float p, float) { route(p, false, false, std::nullopt); };
    auto complete = [route](bool success, const std::optional<QVError>& error) { route(1.0f, true, !success, error); };
    if (videoCodec == QLatin1String("GIF")) {
        // The GIF keeps the background the project already has; black is set only for the other
        // formats below. Publishing comes after the last change to the project on both ways.
        project_->publishSnapshot();
        videoExport_->exportGifWithPath(outputPath, outputSize, frameRate, progress, complete);
        return;
    }
    project_->setBackgroundColor(Qt::black);
    project_->publishSnapshot();  // the export's renders read the project from its snapshot
    videoExport_->exportWithPath(outputPath, outputSize, frameRate, videoCodec, static_cast<int>(videoBitRate),
                                 audioCodec, static_cast<int>(audioBitRate), static_cast<int>(sampleRate), channel,
                                 progress, complete);
}

// An output that does not exist yet cannot be an input, which ends the search early. Otherwise the
// opened file, every item and the current project are compared with it.
bool QVConvert::readsFile(const QString& path) const
{
    const QFileInfo output(path);
    if (!output.exists()) return false;
    // QFileInfo equality compares the files and not the text of the paths, so a relative and an
    // absolute spelling of one file match.
    auto same = [&output](const QString& input) { return !input.isEmpty() && QFileInfo(input) == output; };
    if (same(inputPath_) || (source_ && same(source_->filePath()))) return true;
    auto sourcesOf = [](const Item& item) {
        if (const auto* project = std::get_if<std::shared_ptr<QVProject>>(&item))
            return *project ? (*project)->allSources() : QVSourceList{};
        // The variant has two alternatives and the project was ruled out above, so std::get cannot
        // throw here. A null project or clip gives an empty list.
        const auto& clip = std::get<std::shared_ptr<QVSource>>(item);
        return clip ? QVSourceList{clip} : QVSourceList{};
    };
    QList<Item> items = allItems_;
    // A project given through setProject() need not come from `allItems_`, so its sources are
    // added to the search.
    if (project_) items.append(project_);
    for (const Item& item : items)
        for (const auto& clip : sourcesOf(item))
            if (clip && same(clip->filePath())) return true;
    return false;
}

bool QVConvert::offerQuickConvert(const QString& outputPath, const QString& videoCodec, const QSizeF& outputSize,
                                  float frameRate, qint64 videoBitRate, const QString& audioCodec, qint64 sampleRate,
                                  const QString& channel, qint64 audioBitRate)
{
    if (!source_) return false;
    std::shared_ptr<QVQuickSingleFileConvert> quick = QVQuickSingleFileConvert::initWithInputPath(source_->filePath());
    // Uses the dictionary made at opening; if there is none yet, the probe runs now on the calling
    // thread.
    quick->setInputPathEncodeInfo(inputSourceInfo());
    // Seconds in the engine's time scale, as single-precision seconds times 2^31, truncated.
    constexpr int32_t kScale = 2147483647;
    const float seconds = maxConvertTime_ > 0 ? maxConvertTime_ : 0.0f;
    // The product can exceed 32 bits, hence the 64-bit cast: 1.5 seconds give 3221225472 units.
    // Without a limit the range has zero length.
    quick->setTimeRange(CMTimeRange::make(CMTime::make(0, kScale),
                                          CMTime::make(static_cast<int64_t>(seconds * 2147483648.0f), kScale)));
    quickConvert_ = quick;
    const auto route = statusRoute(convertGeneration_);
    bool supported = false;
    // The last callback writes to a local by reference, so its answer must come before this call
    // returns. The progress and completion callbacks hold the route by value because they may
    // arrive much later.
    quick->convertFileWithOutputPath(
        outputPath, videoCodec, outputSize, frameRate, static_cast<int>(videoBitRate), audioCodec,
        static_cast<int>(sampleRate), channel, static_cast<int>(audioBitRate),
        [route](float p) { route(p, false, false, std::nullopt); },
        [route](bool success, const std::optional<QVError>& error) { route(1.0f, true, !success, error); },
        [&supported](bool yes) { supported = yes; });
    // No answer (an input the quick path cannot decode) counts as NO.
    if (!supported) quickConvert_.reset();
    return supported;
}

// Marking the convert finished first makes statusRoute() drop further reports of it, so the
// completion is sent directly. It is queued even when called on the main thread, so the handler
// never runs inside the convert call.
void QVConvert::failConvert(const char* message)
{
    convertFinished_ = true;
    const QVError error = FFMpegCommand::commandError(QString::fromLatin1(message), kConvertErrorDomain);
    qCWarning(lcConvert) << "convert refused:" << message;
    // The handler of this convert, even when the facade is gone before the main queue runs.
    const CompletionHandler completion = completionHandler_;
    DispatchQueue::main()->async([completion, error] {
        if (completion) completion(false, error);
    });
}

std::function<void(float, bool, bool, const std::optional<QVError>&)> QVConvert::statusRoute(quint64 generation)
{
    std::weak_ptr<QVConvert> weak = weak_from_this();
    return [weak, generation](float p, bool finished, bool failed, const std::optional<QVError>& error) {
        // The export and the quick convert report from their own threads; the status lives on the main queue.
        DispatchQueue::main()->async([weak, generation, p, finished, failed, error] {
            // Checked on the main queue and not on the reporting thread, right before the status
            // changes. The first finishing report sets the flag, so a second one, or progress
            // arriving after it, has no effect and the completion comes once.
            const std::shared_ptr<QVConvert> self = weak.lock();
            if (!self || self->convertGeneration_ != generation || self->convertFinished_) return;
            if (finished) self->convertFinished_ = true;
            self->showConvertStatusWithProgress(p, finished, failed, error);
        });
    };
}

// ---- status ----

void QVConvert::showConvertStatusWithProgress(float progress, bool isFinished, bool isError,
                                              const std::optional<QVError>& error)
{
    const double now = clock_ ? clock_() : hostTimeSeconds();
    if (previousDate_) {
        ++count_;
        cumulative_ += static_cast<float>(now - *previousDate_);
        previousDate_ = now;
    } else {
        previousDate_ = now;
        count_ = 0;
        cumulative_ = 0;
        previousProgress_ = 0;
    }
    const float p = std::min(progress, 1.0f);
    std::weak_ptr<QVConvert> weak = weak_from_this();
    // Zero progress would divide by zero in the estimate, and a finishing report sends only the
    // completion.
    if (p > 0 && !isFinished) {
        const float remaining = cumulative_ * (1 - p) / p;
        auto deliver = [weak, p, remaining] {
            const std::shared_ptr<QVConvert> self = weak.lock();
            if (self && self->progressHandler_) self->progressHandler_(p, remaining);
        };
        // `count_` is 0 at the first report, so 5 is the sixth. This gives a slow convert an early
        // sign of life, and `previousProgress_` is left alone so that the regular steps are still
        // measured from the last one.
        if (count_ == 5 && previousProgress_ < 0.01) {
            DispatchQueue::main()->async(deliver);
        } else if (p - previousProgress_ > 0.01) {
            DispatchQueue::main()->async(deliver);
            previousProgress_ = p;
        }
    }
    if (isFinished) {
        previousDate_.reset();
        const bool success = !isError;
        // The handler is looked up when the block runs, so nothing is called if the facade is gone
        // by then.
        DispatchQueue::main()->async([weak, success, error] {
            const std::shared_ptr<QVConvert> self = weak.lock();
            if (self && self->completionHandler_) self->completionHandler_(success, error);
        });
    }
}

// ---- command-line jobs ----

std::shared_ptr<FFMpegCommand> QVConvert::newCommand(const QString& outputPath)
{
    command_ = FFMpegCommand::create();
    commandOutputPath_ = outputPath;
    return command_;
}

namespace {

// Calling an empty std::function throws, so this wrapper and the next let a caller leave out a
// handler.
FFMpegCommand::ProcessBlock passProgress(QVConvert::JobProgress progress)
{
    return [progress](float p) {
        if (progress) progress(p);
    };
}

FFMpegCommand::CompletionBlock passResult(QVConvert::JobCompletion completion)
{
    return [completion](const std::optional<QVError>& error) {
        // Success is derived from the absence of an error; the command itself reports no separate
        // flag.
        if (completion) completion(!error.has_value(), error);
    };
}

} // namespace

void QVConvert::mergeVideoWithVideosPaths(const QStringList& paths, const QString& outputPath, JobProgress progress,
                                          JobCompletion completion)
{
    newCommand(outputPath)->mergeVideos(paths, outputPath, passProgress(std::move(progress)),
                                        passResult(std::move(completion)));
}

void QVConvert::mergeVideoWithVideoPath(const QString& videoPath, const QString& audioPath,
                                        const QString& outputPath, JobProgress progress, JobCompletion completion)
{
    newCommand(outputPath)->mergeVideoWithVideoPath(videoPath, audioPath, outputPath,
                                                    passProgress(std::move(progress)),
                                                    passResult(std::move(completion)));
}

void QVConvert::trimVideoWithVideoPath(const QString& path, const CMTimeRange& range, bool isRetainTrimRange,
                                       float originVideoDuration, const QString& outputPath, JobProgress progress,
                                       JobCompletion completion)
{
    // The flag turns into the command's mode number: 0 keeps the range, 1 deletes it.
    newCommand(outputPath)->trimVideoWithPath(path, range, isRetainTrimRange ? 0 : 1, originVideoDuration,
                                              outputPath, passProgress(std::move(progress)),
                                              passResult(std::move(completion)));
}

void QVConvert::separateWithVideoPath(const QString& path, const QString& outputPath, JobProgress progress,
                                      SeparateCompletion completion)
{
    // This completion takes the error alone, so passResult() does not fit and the empty check is
    // made here.
    newCommand(outputPath)->separateWithVideoPath(path, outputPath, passProgress(std::move(progress)),
                                                  [completion](const std::optional<QVError>& error) {
                                                      if (completion) completion(error);
                                                  });
}

void QVConvert::cancel()
{
    // Each of these reports its own failure once; the output must not be reported as written after it is gone.
    if (quickConvert_) quickConvert_->cancelConvert();
    if (videoExport_) videoExport_->cancel();
    if (command_) command_->stopRuning();
    // A convert and a command-line job are tracked apart, so both may have left an output. An
    // empty path, or one that is not an existing file, is passed over.
    for (const QString& path : {outputPath_, commandOutputPath_}) {
        if (!path.isEmpty() && QFileInfo(path).isFile()) QFile::remove(path);
    }
}
