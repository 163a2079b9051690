/*
 * Converts one media file, either by copying its compressed packets into a new container or by
 * decoding and encoding it again. The start call compares the input's properties with the
 * requested ones, picks the way, and hands the work to a serial queue; the queued block holds a
 * shared pointer, so the converter outlives its job. Both ways poll one cancel flag, and every
 * ending passes through a one-shot latch, so the completion handler runs at most once. The copy
 * posts its reports to the main queue, while the re-encoding loop calls the progress handler
 * directly from its worker. The time range is read on the worker and must be set before the start
 * call.
 */
#include "export/QVQuickSingleFileConvert.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "Core/audio/AudioMerge.h"
#include "av/FFmpegSupport.h"
#include "av/MediaInputGuard.h"
#include "decode/QVAudioFrame.h"
#include "decode/QVPixelBufferFrame.h"
#include "decode/QVVideoGeneral.h"
#include "export/QVAssetDecode.h"
#include "export/QVAssetWrite.h"
#include "export/QVConvert.h"
#include "foundation/Dispatch.h"
#include "model/QVSource.h"

Q_LOGGING_CATEGORY(lcQuickConvert, "quellix.export.quickconvert")

namespace {

constexpr char kWorkQueueLabel[] = "quickly convered";
// Samples of a silent block, and the least an averaged block holds.
constexpr int kBlockSamples = 1024;
// Sound decoded ahead of the picture, in seconds: enough to keep every step fed, small enough that a long
// file never piles up its whole sound track in memory.
constexpr double kAudioLeadSeconds = 1.0;
// The share of the progress the picture loop takes; the sound's tail and the finish take the rest.
constexpr float kPictureShare = 0.9f;

// Adds the library's last logged error to the code's own text, since the code alone often says
// little about the cause. copyStreams clears that log text at its start so an older failure is not
// quoted.
QVError remuxError(const char* operation, int code)
{
    QVError e = ff::error(operation, code);
    ff::appendLastLogError(e);
    return e;
}

// Keeps the input's codec tag when the output's muxer takes it for that codec (as the ffmpeg program does
// when copying), else lets the muxer choose.
bool keepsCodecTag(const AVOutputFormat& format, const AVCodecParameters& par)
{
    // An input without a tag has nothing to keep, and a muxer without a tag table has nothing to
    // object with, so in the second case the tag stays.
    if (!par.codec_tag || !format.codec_tag) return par.codec_tag != 0 && !format.codec_tag;
    unsigned int tag = 0;
    // With both present, the tag stays if the muxer's table maps it to this same codec, or if the
    // table has no tag at all for the codec and so could offer no replacement.
    return av_codec_get_id(format.codec_tag, par.codec_tag) == par.codec_id ||
           !av_codec_get_tag2(format.codec_tag, par.codec_id, &tag);
}

// Copies the best video stream and the best sound stream of `inputPath` into `outputPath` packet by packet
// (no decoding): the whole file when `duration` is 0, else [start, start + duration) from the key frame at or
// before the start (the pictures before the start stay as the decoder's lead-in, timed before zero). Progress
// 0..1 on this thread; `cancel` stops the copy. Any failure removes the output.
QVResult<void> copyStreams(const QString& inputPath, const QString& outputPath, double start, double duration,
                           const std::function<void(double)>& progress, const std::atomic<bool>& cancel)
{
    ff::installLogCallback();
    ff::clearLastLogError();
    auto opened = MediaInputGuard::open(inputPath);
    if (!opened) {
        // Errors from the library get the operation and log text added; a refusal by the guard
        // itself already carries its own message and passes unchanged.
        const bool library = opened.error().domain == QLatin1String("FFmpeg");
        return library ? remuxError("open the input", int(opened.error().code)) : opened.error();
    }
    ff::InputContextPtr ic = std::move(opened).value();
    int rc = 0;
    if ((rc = avformat_find_stream_info(ic.get(), nullptr)) < 0) return remuxError("read the input", rc);
    const int video = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A picture stream is required, sound is not: a negative audio index is carried along and
    // means that there is none.
    if (video < 0) return remuxError("find the video stream", video);
    // Passing the video index asks for sound belonging to the same programme, which matters in
    // files that carry several.
    const int audio = av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);

    const QByteArray output = QFile::encodeName(outputPath);
    AVFormatContext* oraw = nullptr;
    // With no format named, the muxer follows from the output's file name. An extension it does
    // not know fails here, before any file is created.
    rc = avformat_alloc_output_context2(&oraw, nullptr, nullptr, output.constData());
    if (rc < 0 || !oraw) return remuxError("choose the output's muxer", rc < 0 ? rc : AVERROR_MUXER_NOT_FOUND);
    ff::OutputContextPtr oc(oraw);
    // Input stream index to output stream index, with -1 for streams that are not copied.
    std::vector<int> map(ic->nb_streams, -1);
    for (int index : {video, audio}) {
        if (index < 0) continue;
        const AVStream* in = ic->streams[index];
        AVStream* out = avformat_new_stream(oc.get(), nullptr);
        if (!out) return remuxError("add a stream", AVERROR(ENOMEM));
        if ((rc = avcodec_parameters_copy(out->codecpar, in->codecpar)) < 0) return remuxError("copy a stream", rc);
        if (!keepsCodecTag(*oc->oformat, *in->codecpar)) out->codecpar->codec_tag = 0;
        // This is a request only: writing the header may replace the output's time base, which is
        // why packets are rescaled later against the value the stream then holds.
        out->time_base = in->time_base;
        out->avg_frame_rate = in->avg_frame_rate;
        out->r_frame_rate = in->r_frame_rate;
        out->sample_aspect_ratio = in->sample_aspect_ratio;
        out->disposition = in->disposition;
        av_dict_copy(&out->metadata, in->metadata, 0);
        map[size_t(index)] = out->index;
    }
    av_dict_copy(&oc->metadata, ic->metadata, 0);

    // From here on a failure leaves no partial output behind.
    bool written = false;
    // Cleans up on every early return below. It holds references, so it must be declared after the
    // three variables it watches and is destroyed before them. An open pb shows that this call
    // created the file; if avio_open fails, whatever already stood at that path is left alone. The
    // context is released before the removal because some platforms refuse to delete an open file.
    struct RemoveUnlessWritten {
        ff::OutputContextPtr& oc;
        const QString& path;
        bool& written;
        ~RemoveUnlessWritten()
        {
            if (written) return;
            const bool opened = oc && oc->pb;
            oc.reset();
            if (opened) QFile::remove(path);
        }
    } guard{oc, outputPath, written};
    if (!(oc->oformat->flags & AVFMT_NOFILE))
        if ((rc = avio_open(&oc->pb, output.constData(), AVIO_FLAG_WRITE)) < 0) return remuxError("create the output", rc);
    // The muxer refuses streams its container cannot carry here (16-bit PCM in MP4, for one).
    if ((rc = avformat_write_header(oc.get(), nullptr)) < 0) return remuxError("write the output's header", rc);

    const bool ranged = duration > 0;
    const double end = ranged ? start + duration : std::numeric_limits<double>::infinity();
    // The time in seconds that becomes zero in the output. For a range it is the start; for a
    // whole file it is the container's own start, so a file beginning at 1.4 s is written from 0.
    double offset = 0;
    if (ranged) {
        offset = start;
        if (start > 0) {
            const int64_t target = int64_t(start * AV_TIME_BASE);
            // Stream -1 makes the target count in microseconds, so 12.5 s is 12500000. Using it as
            // the upper limit too keeps the seek from landing after the start, where the pictures
            // needed to decode the first ones would be lost.
            if ((rc = avformat_seek_file(ic.get(), -1, INT64_MIN, target, target, 0)) < 0) return remuxError("seek the input", rc);
        }
    } else if (ic->start_time != AV_NOPTS_VALUE) {
        offset = ic->start_time / double(AV_TIME_BASE);
    }
    const double total = ranged ? duration : (ic->duration > 0 ? ic->duration / double(AV_TIME_BASE) - offset : 0);
    std::vector<bool> ended(ic->nb_streams, false);
    bool videoStarted = !ranged;
    double reported = -1;
    ff::PacketPtr packet = ff::makePacket();
    for (;;) {
        // Checked once per packet. The early return lets the guard delete the partial file, and
        // runRemux replaces this error with the cancel error.
        if (cancel.load()) return remuxError("copy the streams", AVERROR_EXIT);
        rc = av_read_frame(ic.get(), packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0) return remuxError("read the input", rc);
        const int si = packet->stream_index;
        // The size check matters because some demuxers add streams while reading, after the map
        // was sized. Such streams get -1, and the test below then skips them before indexing
        // ended.
        const int target = si >= 0 && size_t(si) < map.size() ? map[size_t(si)] : -1;
        if (target < 0 || ended[size_t(si)]) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational tb = ic->streams[si]->time_base;
        // Each timestamp stands in for the other when a packet carries just one.
        const double pts = ff::toSeconds(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, tb);
        const double dts = ff::toSeconds(packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts, tb);
        if (ranged) {
            bool drop = false;
            // Pictures ahead of the first key frame cannot be decoded, so they are dropped. From
            // that key frame on pictures are kept even before the start, while sound before it is
            // dropped. With a start of 10 s and a key frame at 8 s, pictures are written from -2 s
            // and sound from 0.
            if (si == video && !videoStarted) drop = !(packet->flags & AV_PKT_FLAG_KEY);
            if (si == video && !drop) videoStarted = true;
            if (si != video && pts < start) drop = true;
            // Decode times do not fall within a stream, so reaching the end here proves the stream
            // is done. A presentation time past the end drops just this packet, since with
            // reordered pictures a later packet may be shown earlier.
            if (dts >= end) {
                ended[size_t(si)] = true;
                drop = true;
            }
            if (pts >= end) drop = true;
            if (drop) {
                av_packet_unref(packet.get());
                // Stops reading once both copied streams are past the end, instead of running
                // through the rest of a long file.
                if (ended[size_t(video)] && (audio < 0 || ended[size_t(audio)])) break;
                continue;
            }
        }
        // The shift is expressed in the input stream's time base, so it has to be subtracted
        // before the rescale below. An offset of 1.5 s at 1/90000 is 135000 ticks.
        const int64_t shift = av_rescale_q(std::llround(offset * AV_TIME_BASE), AV_TIME_BASE_Q, tb);
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
        AVStream* out = oc->streams[target];
        av_packet_rescale_ts(packet.get(), tb, out->time_base);
        packet->stream_index = target;
        // The byte position belongs to the input file and means nothing in the output; -1 marks it
        // unknown.
        packet->pos = -1;
        // Takes the packet's reference.
        if ((rc = av_interleaved_write_frame(oc.get(), packet.get())) < 0) return remuxError("write a packet", rc);
        // An unknown length leaves total at 0 and no progress is reported. Otherwise a report goes
        // out after each advance of at least 0.01, so that a file with many packets does not flood
        // the main queue.
        if (progress && total > 0 && std::isfinite(dts)) {
            const double p = std::clamp((dts - offset) / total, 0.0, 1.0);
            if (p - reported >= 0.01) {
                reported = p;
                progress(p);
            }
        }
    }
    // Containers such as MP4 store their index at this point, so the output counts as written, and
    // escapes removal, only after this call succeeds.
    if ((rc = av_write_trailer(oc.get())) < 0) return remuxError("finish the output", rc);
    written = true;
    return {};
}

// Canonical paths see through links and relative parts. Both files must exist, because a missing
// file has an empty canonical path and two missing ones would compare equal. An output that does
// not exist yet is therefore never taken for the input.
bool isSameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

} // namespace

// What the worker needs for one re-encoding. It is shared with the queued block, so the decoder
// and writer live until the loop has returned.
struct QVQuickSingleFileConvert::ReEncodeJob {
    std::shared_ptr<QVAssetDecode> decoder;
    std::shared_ptr<QVAssetWrite> writer;
    float fps = 25;
    int sampleRate = 44100; // the rate of the decoder's sound
};

// Shared ownership is a precondition of converting, since the start call takes shared_from_this();
// this factory provides it.
std::shared_ptr<QVQuickSingleFileConvert> QVQuickSingleFileConvert::initWithInputPath(const QString& path)
{
    return std::shared_ptr<QVQuickSingleFileConvert>(new QVQuickSingleFileConvert(path));
}

QVQuickSingleFileConvert::QVQuickSingleFileConvert(const QString& path) : inputPath_(path) {}

QVQuickSingleFileConvert::~QVQuickSingleFileConvert() = default;

QVError QVQuickSingleFileConvert::cancelError()
{
    return QVError{QString::fromLatin1(kQuickConvertErrorDomain), 0,
                   QVariantMap{{QStringLiteral("message"), QString::fromLatin1(kQuickConvertCancelMessage)}}};
}

// Shrinks or enlarges the input's shape to fit inside the requested box instead of distorting it.
// For 1920x1080 into 640x480 the scale is min(0.333, 0.444), which gives 640x360. The height is
// halved, rounded and doubled, so it comes out even.
QSizeF QVQuickSingleFileConvert::fitOutputSize(const QSizeF& input, const QSizeF& requested)
{
    const float inputRatio = float(input.width() / input.height());
    const float outputRatio = float(requested.width() / requested.height());
    // Shapes within 0.01 of each other count as equal and keep the requested size. The negated
    // test also sends a NaN ratio, as from a 0x0 input, down this path.
    if (!(std::fabs(inputRatio - outputRatio) > 0.01f)) return requested;
    const double s = float(std::min(requested.width() / input.width(), requested.height() / input.height()));
    // nearbyint rounds halves to even in the default rounding mode.
    return QSizeF(std::nearbyint(input.width() * s), 2 * std::nearbyint(input.height() * s / 2));
}

// Compares without touching any file, apart from what the given info already holds. Way::Remux is
// tried first because it costs no decoding, then Way::ReEncode; when neither is chosen, way keeps
// its initial value.
QVQuickSingleFileConvert::Decision QVQuickSingleFileConvert::decide(const QVariantMap& info, const QString& outputPath,
                                                                    const QString& videoCodec, const QSizeF& outputSize,
                                                                    float frameRate, int videoBitRate,
                                                                    const QString& audioCodec)
{
    Decision d;
    d.outputSize = outputSize;
    const QString inputCodec = info.value(QLatin1String(kEncodeInfoVideoCodec)).toString();
    // Without a known codec there is nothing to compare. A rotated input also ends here, with the
    // requested size left as given.
    if (inputCodec.isEmpty() || info.value(QLatin1String(kEncodeInfoVideoAngle)).toInt() > 0) return d;
    const QSizeF inputSize = info.value(QLatin1String(kEncodeInfoVideoSize)).toSizeF();
    d.outputSize = fitOutputSize(inputSize, outputSize);
    const float inputRate = info.value(QLatin1String(kEncodeInfoVideoBitRate)).toFloat();
    const float inputFps = info.value(QLatin1String(kEncodeInfoFrameRate)).toFloat();
    // Near matches count as equal, so 29.97 against 30 frames per second still allows a plain
    // copy. The size compared is the fitted one, not the one requested. Sound settings take no
    // part in this test, and a copy carries the sound over as it is.
    if (inputCodec == videoCodec && std::fabs(inputSize.width() - d.outputSize.width()) < 10 &&
        std::fabs(inputSize.height() - d.outputSize.height()) < 10 && std::fabs(inputRate - float(videoBitRate)) < 100 &&
        std::fabs(inputFps - frameRate) < 1) {
        d.way = Way::Remux;
        return d;
    }
    if (QVAssetWrite::isSupportWithFormat(QFileInfo(outputPath).suffix(), videoCodec, audioCodec)) d.way = Way::ReEncode;
    return d;
}

// Everything up to the queueing runs on the caller's thread, including the probe of the input and
// the opening of decoder and writer, so the support answer arrives before this call returns.
void QVQuickSingleFileConvert::convertFileWithOutputPath(const QString& outputPath, const QString& videoCodec,
                                                         const QSizeF& outputSize, float frameRate, int videoBitRate,
                                                         const QString& audioCodec, int sampleRate,
                                                         const QString& channel, int audioBitRate,
                                                         ProgressHandler progressHandler,
                                                         CompletionHandler completionHandler,
                                                         IsSupportHandler isSupportHandler)
{
    // Captures by reference, so it may be used only during this call and must not be moved into a
    // queued block.
    auto answer = [&](bool supported) {
        if (isSupportHandler) isSupportHandler(supported);
    };
    // queue_ is set just before work is handed over and is never cleared here, so it doubles as
    // the mark of a started job. A call that was declined leaves it empty.
    if (queue_) { // one job per converter
        answer(false);
        return;
    }
    progressHandler_ = std::move(progressHandler);
    completionHandler_ = std::move(completionHandler);
    // The input is probed once; the result is kept for later calls on the same converter.
    if (inputPathEncodeInfo_.isEmpty()) inputPathEncodeInfo_ = QVConvert::initWithInputPath(inputPath_, nullptr)->inputEncodeInfo();
    const Decision d = decide(inputPathEncodeInfo_, outputPath, videoCodec, outputSize, frameRate, videoBitRate, audioCodec);
    if (d.way == Way::Decline) {
        answer(false);
        return;
    }
    auto self = shared_from_this();
    if (isSameFile(inputPath_, outputPath)) {
        // Writing the output would destroy the input while it is read.
        answer(true);
        const QVError e = QVError::make(QStringLiteral("FFmpeg"), 0, QStringLiteral("the output is the input file"));
        // Posted rather than called, so the completion does not run inside the caller's own start
        // call.
        DispatchQueue::main()->async([self, e] { self->complete(false, e); });
        return;
    }
    if (d.way == Way::Remux) {
        answer(true);
        queue_ = DispatchQueue::createSerial(QString::fromLatin1(kWorkQueueLabel));
        queue_->async([self, outputPath] { self->runRemux(outputPath); });
        return;
    }

    auto job = std::make_shared<ReEncodeJob>();
    // A missing or unusable frame rate takes the input's (the loop steps by it).
    const float inputFps = inputPathEncodeInfo_.value(QLatin1String(kEncodeInfoFrameRate)).toFloat();
    // Tries the requested rate, then the input's, then 25. A request of 0 with an input of 29.97
    // gives 29.97.
    job->fps = frameRate > 0 && std::isfinite(frameRate) ? frameRate : (inputFps > 0 ? inputFps : 25.0f);
    // The decoder delivers sound at the asked rate up to 44100 Hz and at 44100 Hz above it.
    job->sampleRate = sampleRate <= 0 || sampleRate > 44100 ? 44100 : sampleRate;
    // Nothing is written before the size is known to be writable and the input to be decodable.
    if (!QVVideoGeneral::isNormalSize(d.outputSize)) {
        answer(false);
        return;
    }
    // The block size is provisional, since the writer that decides it does not exist yet. Creating
    // the decoder first means an undecodable input is found before any output is made.
    job->decoder = QVAssetDecode::initWithFilePath(inputPath_, d.outputSize, sampleRate, kBlockSamples);
    if (!job->decoder) {
        qCInfo(lcQuickConvert) << "the input cannot be decoded here:" << inputPath_;
        return;
    }
    job->writer = std::make_shared<QVAssetWrite>();
    job->writer->setInputSampleRate(job->sampleRate);
    if (!job->writer->exportWithPath(outputPath, d.outputSize, job->fps, videoCodec, videoBitRate, audioCodec,
                                     audioBitRate, sampleRate, channel)) {
        answer(false);
        return;
    }
    // The encoder's frame size is known only once the writer is set up. If it differs from the
    // provisional 1024, the decoder is built anew so that its sound blocks match what the encoder
    // takes.
    if (job->writer->audioFrameSize() != kBlockSamples) {
        job->decoder = QVAssetDecode::initWithFilePath(inputPath_, d.outputSize, sampleRate, job->writer->audioFrameSize());
        if (!job->decoder) return; // the writer goes with the job and removes what it made
    }
    // Kept as a member so that cancelConvert can reach the writer while the worker is using it.
    assetWrite_ = job->writer;
    answer(true);
    queue_ = DispatchQueue::createSerial(QString::fromLatin1(kWorkQueueLabel));
    queue_->async([self, job] { self->runReEncode(job); });
}

// The flag is set before the writer is cancelled, so when the writer's finish handler runs it
// already sees the cancel and reports that instead of the writer's own error. A packet copy has no
// writer and notices the flag at its next packet.
void QVQuickSingleFileConvert::cancelConvert()
{
    isCancel_ = true;
    // A writer already finishing (its mux running) stops too; its finish then reports the cancel.
    if (assetWrite_) assetWrite_->cancel();
}

void QVQuickSingleFileConvert::complete(bool success, const std::optional<QVError>& error)
{
    // The exchange returns the earlier value, so the first caller wins and later ones leave
    // silently, even from another thread.
    if (completed_.exchange(true)) return;
    if (completionHandler_) completionHandler_(success, error);
}

void QVQuickSingleFileConvert::progress(float fraction)
{
    if (!completed_ && progressHandler_) progressHandler_(fraction);
}

void QVQuickSingleFileConvert::runRemux(const QString& outputPath)
{
    // A range without a positive length means the whole file, which copyStreams recognises by a
    // duration of 0.
    const bool ranged = timeRange_.isValid() && timeRange_.duration.seconds() > 0;
    const double start = ranged ? std::max(0.0, timeRange_.start.seconds()) : 0;
    const double duration = ranged ? timeRange_.duration.seconds() : 0;
    auto self = shared_from_this();
    const QVResult<void> r = copyStreams(
        inputPath_, outputPath, start, duration,
        [self](double p) { DispatchQueue::main()->async([self, p] { self->progress(float(p)); }); }, isCancel_);
    std::optional<QVError> error;
    // The cancel is tested first, because a cancelled copy also returns an error of its own, which
    // would hide the real reason.
    if (isCancel_) error = cancelError();
    else if (!r) error = r.error();
    if (error) qCWarning(lcQuickConvert).noquote() << "remux failed:" << error->localizedDescription();
    // Both calls share one posted block, in this order, because progress() ignores reports once
    // the converter has completed.
    DispatchQueue::main()->async([self, error] {
        if (!error) self->progress(1.0f);
        self->complete(!error, error);
    });
}

// Steps through the output's timeline picture by picture, keeping the sound about level with it,
// then writes the remaining sound and lets the writer finish. The timeline starts at 0 even when
// the range starts later.
void QVQuickSingleFileConvert::runReEncode(const std::shared_ptr<ReEncodeJob>& job)
{
    QVAssetDecode& decoder = *job->decoder;
    QVAssetWrite& writer = *job->writer;
    // A writer that could not start is reported before the decoder is set going.
    if (auto e = writer.startError()) {
        writer.cancel();
        complete(false, e);
        return;
    }
    const double fileDuration = decoder.duration();
    // The output's length in play time (from 0); the decoder takes media times.
    double length = fileDuration;
    if (timeRange_.isValid() && timeRange_.duration.seconds() > 0) {
        const double start = std::max(0.0, timeRange_.start.seconds());
        const double duration = timeRange_.duration.seconds();
        decoder.setTimeRange(start, duration);
        decoder.setAudioLastPosition(float(start + duration));
        // Cuts the range to what the file holds: a 20 s range from 50 s in a 60 s file gives 10. A
        // start past the end gives 0, and the loop then still asks for the one picture at 0.
        length = std::min(duration, std::max(0.0, fileDuration - start));
    }
    decoder.setOutoutFPS(job->fps);
    decoder.start();

    AudioMerge merge;
    merge.setFrameSize(writer.audioFrameSize());
    merge.setSampleRate(job->sampleRate);
    const QString track = merge.newTrackIdWithSource(std::make_shared<QVSource>());
    const double blockSeconds = merge.frameDuration();
    // Tears everything down and completes the job when the flag is set. Each caller must return at
    // once on true, as the merge has been freed and the decoder stopped.
    auto cancelled = [&] {
        if (!isCancel_) return false;
        decoder.stop();
        writer.cancel();
        merge.free();
        complete(false, cancelError());
        return true;
    };

    // Pictures at k / fps, counted (a summed step drifts over a long file).
    const double step = 1.0 / double(job->fps);
    // The end itself is included: at 25 frames per second and a length of 10 s, k runs from 0 to
    // 250, which is 251 pictures.
    for (int64_t k = 0;; ++k) {
        const double t = double(k) * step;
        if (t > length) break;
        if (cancelled()) return;
        decoder.setCurrentTime(float(t));
        // When the decoder has no picture for this time, none is written and the loop moves on, so
        // the sound continues.
        if (auto frame = decoder.readNextVideoDataAndIsFinished(nullptr)) writer.addVideoFrame(frame->pixelBuffer(), float(t));
        // Keep about a second of sound decoded, and write the blocks this picture's time covers.
        while (double(merge.cacheAudioDataNumberWithId(track)) * blockSeconds < kAudioLeadSeconds) {
            const AudioChunkList chunks = decoder.readNextAudioWithMaxTime(float(2 * step));
            // An empty answer means no more sound for now, or none at all; without this exit the
            // loop would never end, as the cache could not grow.
            if (chunks.isEmpty()) break;
            merge.addAudioDatas(chunks, track);
        }
        // Writes the blocks that end within this picture's span. With 1024 samples at 44100 Hz,
        // about 0.023 s, and a step of 0.04 s, the first picture takes one block and the second
        // two. An empty cache stops it, leaving silence to the loop after the pictures.
        while (merge.cacheAudioDataNumberWithId(track) > 0 && merge.location() + blockSeconds <= t + step &&
               merge.location() < length)
            writeAudioData(merge, job->sampleRate, float(length), writer);
        if (length > 0) progress(float(std::min(1.0, (t + step) / length)) * kPictureShare);
    }
    // The rest of the sound, silence where the input has none.
    const double from = merge.location();
    // A block length of 0 would never advance the merge's clock, hence the second condition.
    while (merge.location() < length && blockSeconds > 0) {
        if (cancelled()) return;
        if (merge.cacheAudioDataNumberWithId(track) == 0) {
            const AudioChunkList chunks = decoder.readNextAudioWithMaxTime(float(kAudioLeadSeconds));
            if (!chunks.isEmpty()) merge.addAudioDatas(chunks, track);
        }
        writeAudioData(merge, job->sampleRate, float(length), writer);
        // Maps the tail onto the last tenth, so halfway through it the value is 0.95. The small
        // lower limit avoids a division by zero.
        progress(kPictureShare + float((merge.location() - from) / std::max(1e-9, length - from)) * (1 - kPictureShare));
    }
    merge.free();
    decoder.stop();
    if (cancelled()) return;
    auto self = shared_from_this();
    // The finish may outlast this function, so the handler holds the converter. A cancel that
    // arrives meanwhile takes precedence over the writer's result.
    writer.finishedWithCompletionHandler([self](const std::optional<QVError>& error) {
        if (self->isCancel_) self->complete(false, cancelError());
        else self->complete(!error, error);
    });
}

// Takes one block from the merge, which moves its clock on, and writes it at the time the clock
// showed before. With nothing cached it writes silence, which keeps the sound track without gaps.
void QVQuickSingleFileConvert::writeAudioData(AudioMerge& merge, int sampleRate, float maxDuration, QVAssetWrite& writer)
{
    if (merge.location() > maxDuration) return;
    // The block covers the merge's clock before the step advances it.
    const double position = merge.location();
    const AudioChunkList chunks = merge.fetchNextFrameAudioDatas();
    // The records only point into the chunks, so the chunks must not be released until the samples
    // have been mixed and handed to the writer.
    std::vector<AVFrameData> records;
    records.reserve(size_t(chunks.size()));
    for (const auto& chunk : chunks) {
        AVFrameData r;
        r.data = chunk->data();
        // mergeAudioData reads this as a count of 16-bit samples, not of bytes.
        r.dataSize = chunk->dataLength();
        r.type = DecodeFrameType::SoundBlock;
        records.push_back(r);
    }
    const std::vector<int16_t> block = records.empty()
                                           ? std::vector<int16_t>(kBlockSamples, 0)
                                           : mergeAudioData(records.data(), int(records.size()), sampleRate);
    writer.addAuioData(block.data(), int(block.size()), float(position));
    for (const auto& chunk : chunks) AudioMerge::releaseChunk(*chunk);
}

// Mixes by averaging. The result is as long as the longest block, but at least 1024 samples, and
// shorter blocks count as silence past their end. Samples 1000 and -3 give 997 / 2 = 498.
std::vector<int16_t> QVQuickSingleFileConvert::mergeAudioData(const AVFrameData* frameDatas, int number, int /*sampleRate*/)
{
    int n = kBlockSamples;
    for (int i = 0; i < number; ++i) n = std::max(n, frameDatas[i].dataSize);
    // Summing in 32 bits leaves room for loud input: 30000 + 30000 exceeds the 16-bit range, while
    // the average, 30000, fits again.
    std::vector<int32_t> sum(static_cast<size_t>(n), 0);
    for (int i = 0; i < number; ++i) {
        const auto* s = static_cast<const int16_t*>(frameDatas[i].data);
        // A block without data adds nothing but still counts in the divisor, so it lowers the
        // level as a silent track would.
        if (!s) continue;
        for (int k = 0; k < std::max(0, frameDatas[i].dataSize); ++k) sum[size_t(k)] += s[k];
    }
    std::vector<int16_t> out(static_cast<size_t>(n));
    // At least 1, so an empty input gives a block of zeros instead of a division by zero.
    const int count = std::max(1, number);
    // Integer division truncates toward zero.
    for (size_t k = 0; k < sum.size(); ++k) out[k] = int16_t(sum[k] / count);
    return out;
}
