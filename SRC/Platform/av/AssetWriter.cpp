/*
 * Encodes pictures and sound into one media file with FFmpeg, or copies the packets of several
 * files into one without encoding. The order is create(), the tracks, startWriting(), the appends
 * and finishWriting(), which drains the encoders and writes the trailer. Pictures pass an optional
 * conversion to the video encoder; sound passes a resampler and a FIFO to the audio codec; both
 * end in writePacket(). Each track has its own mutex, and muxMutex, taken after those, guards the
 * file state. The first failure is kept and returned by later appends, and an open file that is
 * never finished is removed.
 */
#include "av/AssetWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include <QFile>
#include <QLoggingCategory>

#include "av/FFmpegSupport.h"
#include "av/MediaInputGuard.h"
#include "av/detail/AudioCodec.h"
#include "foundation/CpuBudget.h"

Q_LOGGING_CATEGORY(lcAssetWriter, "quellix.av.writer")

namespace {

// A picture's owner goes to the encoder with its frame and is let go on whichever encoder thread drops the last
// reference. FFmpeg orders that through its own atomic reference counts, which the thread checker cannot see in
// the uninstrumented library; the hand-over and the release also pass this lock, so the order is visible to it.
std::mutex& ownerHandOverLock()
{
    static std::mutex lock;
    return lock;
}

// Silence fills a gap in the sound up to this long; a longer jump is taken as a caller's clock error and the
// sound simply continues (a gap of hours would otherwise write hours of silence).
constexpr int64_t kMaxGapSeconds = 3600;
// Samples per channel of one block of gap silence.
constexpr int kSilenceChunk = 4096;

QVError writerError(const QString& text, int code = AVERROR(EINVAL))
{
    return QVError::make(QStringLiteral("FFmpeg"), code, text);
}

// The VBV buffer of the MPEG rate control, in bits. MPEG-1 and MPEG-2 take the size the media library picks
// for their maximum rate (1835008 bits, the main-level buffer, up to 15 Mbit/s, growing with the rate above);
// other codecs in MPEG files keep the small 230000-bit buffer. Never below two frames at the mean rate, which
// the encoder needs to open ("VBV buffer too small").
int64_t mpegBufferBits(AVCodecID codec, int64_t bitRate, int64_t maxRate, int fpsNum, int fpsDen)
{
    // For the two MPEG codecs a maximum rate up to 15 Mbit/s gives 112 units of 16384 bits,
    // 1835008 in all; 30 Mbit/s gives 224 units, 3670016. The division comes before the last
    // multiplication, so the size moves in whole units.
    int64_t bits = 230000;
    if (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO)
        bits = std::max<int64_t>(maxRate, 15000000) * 112 / 15000000 * 16384;
    // Two frames at the mean rate, plus one bit: 4 Mbit/s at 25/1 fps gives 320001, which then
    // replaces the 230000 of the other codecs.
    if (fpsNum > 0 && fpsDen > 0) bits = std::max(bits, 2 * bitRate * fpsDen / fpsNum + 1);
    // The encoder's field for this size is an int.
    return std::min<int64_t>(bits, std::numeric_limits<int>::max());
}

// Adds FFmpeg's last logged line to the error. Callers clear that line before the operation, so
// that a message left by earlier work is not attached to this failure.
QVError libraryError(const char* operation, int code)
{
    QVError e = ff::error(operation, code);
    ff::appendLastLogError(e);
    return e;
}

// The video-range and full-range codes share one FFmpeg format, since NV12 and YUV420P do not tell
// the range; it travels separately as the fullRange flag. Codes not listed give NONE, and the
// append is refused.
AVPixelFormat avFormatOfPixelBuffer(uint32_t code)
{
    switch (code) {
    case kPixelFormat32BGRA: return AV_PIX_FMT_BGRA;
    case kPixelFormat32RGBA: return AV_PIX_FMT_RGBA;
    case kPixelFormat32ARGB: return AV_PIX_FMT_ARGB;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange:
    case kPixelFormat420YpCbCr8BiPlanarFullRange: return AV_PIX_FMT_NV12;
    case kPixelFormat420YpCbCr8Planar:
    case kPixelFormat420YpCbCr8PlanarFullRange: return AV_PIX_FMT_YUV420P;
    case kPixelFormat420YpCbCr10BiPlanarVideoRange: return AV_PIX_FMT_P010LE;
    default: return AV_PIX_FMT_NONE;
    }
}

// Only labels the stream, so that players decode it with the right matrix and range; the pixels
// are converted elsewhere. JPEG is FFmpeg's word for full range and MPEG for limited range.
void tagColour(AVCodecContext* ctx, ColorMatrix matrix, bool fullRange)
{
    ctx->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    switch (matrix) {
    case ColorMatrix::BT709:
        ctx->colorspace = AVCOL_SPC_BT709;
        ctx->color_primaries = AVCOL_PRI_BT709;
        ctx->color_trc = AVCOL_TRC_BT709;
        break;
    case ColorMatrix::BT2020:
        ctx->colorspace = AVCOL_SPC_BT2020_NCL;
        ctx->color_primaries = AVCOL_PRI_BT2020;
        // BT.2020 pictures get the BT.709 transfer curve, so they are not labelled as HDR.
        ctx->color_trc = AVCOL_TRC_BT709;
        break;
    case ColorMatrix::BT601:
        ctx->colorspace = AVCOL_SPC_SMPTE170M;
        ctx->color_primaries = AVCOL_PRI_SMPTE170M;
        ctx->color_trc = AVCOL_TRC_SMPTE170M;
        break;
    }
}

// A format FFmpeg has no descriptor for counts as not RGB.
bool isRgbFormat(AVPixelFormat f)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(f);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
}

// These older FFmpeg formats imply full range by their name alone, so a track in one of them is
// full range even when the settings do not say so.
bool isFullRangeFormat(AVPixelFormat f)
{
    return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P;
}

// A scaler for the picture conversion whose work is split into bands of rows over the CPUs the process may
// use (the scaler's own slice threads: each band reads the whole input, so band edges are exact). Null when
// the conversion is not possible.
// The ranges are set before the scaler starts: it picks a plain copy between equal formats when they agree.
ff::SwsPtr makeSlicedScaler(int srcW, int srcH, AVPixelFormat srcFormat, bool srcFull, int dstW, int dstH,
                            AVPixelFormat dstFormat, bool dstFull)
{
    // The context is built from options because the thread count has to be in place before the
    // context is initialised, and the one-call sws_getContext has no parameter for it.
    ff::SwsPtr sws(sws_alloc_context());
    if (!sws) return nullptr;
    SwsContext* c = sws.get();
    const bool set = av_opt_set_int(c, "srcw", srcW, 0) >= 0 && av_opt_set_int(c, "srch", srcH, 0) >= 0 &&
                     av_opt_set_pixel_fmt(c, "src_format", srcFormat, 0) >= 0 && av_opt_set_int(c, "dstw", dstW, 0) >= 0 &&
                     av_opt_set_int(c, "dsth", dstH, 0) >= 0 && av_opt_set_pixel_fmt(c, "dst_format", dstFormat, 0) >= 0 &&
                     av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0) >= 0 &&
                     av_opt_set_int(c, "src_range", srcFull ? 1 : 0, 0) >= 0 &&
                     av_opt_set_int(c, "dst_range", dstFull ? 1 : 0, 0) >= 0 &&
                     av_opt_set_int(c, "threads", CpuBudget::usableCpuCount(), 0) >= 0;
    // Initialised last, when every option is set; an option that was refused ends in the same null
    // as a failed start.
    if (!set || sws_init_context(c, nullptr, nullptr) < 0) return nullptr;
    return sws;
}

// Release callback for buffers laid over memory that belongs to the caller: there is nothing to
// free.
void keepCallerMemory(void*, uint8_t*) {}

// Converts the caller's planes into `dst` (which holds its own buffers) through the sliced scaler. The
// caller's memory is wrapped, not copied, and released before the return.
int scaleSliced(SwsContext* sws, const uint8_t* const planes[3], const int strides[3], int width, int height,
                AVPixelFormat format, AVFrame* dst)
{
    ff::FramePtr src = ff::makeFrame();
    if (!src) return AVERROR(ENOMEM);
    src->format = format;
    src->width = width;
    src->height = height;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int planeCount = std::min(3, av_pix_fmt_count_planes(format));
    for (int i = 0; i < planeCount; ++i) {
        // Chroma planes have fewer rows, rounded up: for 4:2:0 a height of 1080 gives 540 and 1081
        // gives 541. The first plane, and every plane of an RGB format, has the full height. The
        // count goes into the size of the buffer reference.
        const int rows = i == 0 || (desc->flags & AV_PIX_FMT_FLAG_RGB) ? height : AV_CEIL_RSHIFT(height, desc->log2_chroma_h);
        // A reference over the caller's plane that frees nothing: the scaler then takes it without a copy.
        src->buf[i] = av_buffer_create(const_cast<uint8_t*>(planes[i]), size_t(strides[i]) * size_t(rows), keepCallerMemory,
                                       nullptr, AV_BUFFER_FLAG_READONLY);
        if (!src->buf[i]) return AVERROR(ENOMEM);
        src->data[i] = const_cast<uint8_t*>(planes[i]);
        src->linesize[i] = strides[i];
    }
    return sws_scale_frame(sws, dst, src.get());
}

// Both results are interleaved formats, which is why the input of the resampler is a single plane.
AVSampleFormat avSampleFormat(SampleFormat f)
{
    return f == SampleFormat::Int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
}

} // namespace

// The writer's whole state. Methods ending in Locked expect a mutex to be held: failLocked,
// stoppedLocked and closeAndRemoveLocked need muxMutex, the encoding and converting ones their
// track's mutex. The latter reach writePacket() and fail(), which lock muxMutex themselves, so
// calling them with muxMutex held would deadlock. Where both kinds are taken one after the other,
// the track's mutex comes first.
struct AssetWriter::Impl {
    QString path;
    // The path in the encoding the file system uses, for FFmpeg; `path` serves Qt and the log.
    QByteArray file;
    ff::OutputContextPtr oc;

    // Muxer state; guarded by muxMutex.
    std::mutex muxMutex;
    // Set once the header is written; without it finishWriting() reports a failure and writes no
    // trailer.
    bool started = false;
    bool closed = false; // finished, failed or cancelled: the file is no longer written
    std::optional<QVError> failure;

    // Atomic, so that cancelWriting() can raise it before it waits for the locks and isCancelled()
    // can read it without any.
    std::atomic<bool> cancelled{false};

    // Video track; guarded by video.mutex (the video appending thread).
    struct Video {
        std::mutex mutex;
        ff::CodecContextPtr enc;
        AVStream* stream = nullptr;
        // A picture conversion and the input it was made for.
        struct Stage {
            // The fields below are the key of this scaler: runStageLocked() makes a new one when
            // the input no longer matches them.
            ff::SwsPtr sws;
            int width = 0, height = 0;
            AVPixelFormat format = AV_PIX_FMT_NONE;
            ColorMatrix matrix = ColorMatrix::BT601;
            bool fullRange = false;
        };
        Stage main;   // into the track's size and format
        Stage toRgb;  // YUV of another matrix into BGRA, before `main`
        ColorMatrix matrix = ColorMatrix::BT709;
        bool fullRange = false;
        ff::FramePtr scaled; // main's output
        ff::FramePtr rgb;    // toRgb's output
        // Index of the last picture taken; -1 lets index 0 in as the first.
        int64_t lastFrame = -1;
        // Both counters are atomic so they can be read without waiting for a picture that is being
        // encoded.
        std::atomic<int64_t> written{0};
        std::atomic<int64_t> dropped{0};
    } video;

    // Audio track; guarded by audio.mutex (the audio appending thread).
    struct Audio {
        std::mutex mutex;
        std::unique_ptr<av_detail::AudioCodec> codec;
        AVStream* stream = nullptr;
        ff::SwrPtr swr;
        // Format, channel count and rate of the input the resampler was made for; another input
        // makes ensureResamplerLocked() replace it.
        AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;
        int swrChannels = 0, swrRate = 0;
        // Collects resampled sound until there is enough for a whole encoder frame, because
        // callers append blocks of any length.
        ff::AudioFifoPtr fifo;
        ff::FramePtr converted; // resampler output, grown as needed
        // Position in the caller's samples, at the input rate. It is compared with startFrame to
        // find gaps and overlaps, while nextPts counts at the encoder's rate and gives the
        // timestamps.
        int64_t nextInput = 0;  // samples per channel consumed at swrRate
        int64_t nextPts = 0;    // samples per channel sent to the encoder
    } audio;

    // Writes one packet of a track; takes nothing (the packet stays the caller's). muxMutex must not be held.
    QVResult<void> writePacket(AVPacket* pkt, AVStream* stream, AVRational codecTimeBase)
    {
        std::scoped_lock lock(muxMutex);
        if (closed) return failure ? *failure : writerError(QStringLiteral("writer closed"), AVERROR_EXIT);
        // Timestamps go from the encoder's unit to the stream's: 3 in units of 1/25 becomes 1536
        // in units of 1/12800. The stream's time base is read for every packet because the muxer
        // may have changed it when the header was written.
        av_packet_rescale_ts(pkt, codecTimeBase, stream->time_base);
        pkt->stream_index = stream->index;
        // A packet copied from another file still carries its byte position there, which means
        // nothing in this one.
        pkt->pos = -1;
        ff::clearLastLogError();
        // The muxer orders the packets of the tracks by time itself, so the video and audio
        // threads may deliver in any proportion. It takes over the packet's data and leaves the
        // packet blank, so callers must read what they need from it beforehand.
        if (const int rc = av_interleaved_write_frame(oc.get(), pkt); rc < 0) return failLocked(libraryError("write packet", rc));
        return {};
    }

    // Keeps and logs the first failure only, and returns that one even when called with a later
    // error, so every caller hears the original cause.
    QVError failLocked(QVError e)
    {
        if (!failure) {
            qCWarning(lcAssetWriter).noquote() << path << e.localizedDescription();
            failure = e;
        }
        return *failure;
    }
    // For callers that hold a track's mutex at most; muxMutex is taken here.
    QVError fail(QVError e)
    {
        std::scoped_lock lock(muxMutex);
        return failLocked(std::move(e));
    }
    // The error to return for a write after the end: the first failure, else "cancelled".
    std::optional<QVError> stoppedLocked() const
    {
        if (failure) return failure;
        if (cancelled.load() || closed) return writerError(QStringLiteral("writing was cancelled"), AVERROR_EXIT);
        return std::nullopt;
    }
    std::optional<QVError> stopped()
    {
        std::scoped_lock lock(muxMutex);
        return stoppedLocked();
    }

    // Closes the file and removes it. Every lock held.
    void closeAndRemoveLocked()
    {
        // The flag makes this a one-time step, and it also protects a finished file:
        // finishWriting() sets it on success, so the destructor and a late cancel leave the file
        // in place.
        if (closed) return;
        closed = true;
        // Muxers with AVFMT_NOFILE do their own output, so there is no file handle of ours to
        // close. The file is closed before it is removed.
        if (oc && oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) avio_closep(&oc->pb);
        QFile::remove(path);
    }

    QVResult<void> encodeVideoLocked(AVFrame* frame);
    QVResult<void> runStageLocked(Video::Stage& stage, const uint8_t* const planes[3], const int strides[3], int width,
                                  int height, AVPixelFormat inFormat, ColorMatrix matrix, bool fullRange, ff::FramePtr& out,
                                  int w, int h, AVPixelFormat format);
    QVResult<void> convertPictureLocked(const uint8_t* const planes[3], const int strides[3], int width, int height,
                                        AVPixelFormat format, ColorMatrix matrix, bool fullRange);
    QVResult<void> convertAudioLocked(const uint8_t* samples, int frames);
    QVResult<void> drainFifoLocked(bool final);
    QVResult<void> ensureResamplerLocked(AVSampleFormat format, int channels, int rate);
};

AssetWriter::AssetWriter() : d_(std::make_unique<Impl>()) {}

// A writer let go before finishWriting() succeeded leaves no partial file behind. Taking all three
// mutexes in one scoped_lock avoids a deadlock whatever order other threads use.
AssetWriter::~AssetWriter()
{
    std::scoped_lock lock(d_->video.mutex, d_->audio.mutex, d_->muxMutex);
    d_->closeAndRemoveLocked();
}

QVResult<std::unique_ptr<AssetWriter>> AssetWriter::create(const QString& path, const QByteArray& formatName)
{
    ff::installLogCallback();
    std::unique_ptr<AssetWriter> w(new AssetWriter());
    Impl& d = *w->d_;
    d.path = path;
    d.file = QFile::encodeName(path);
    ff::clearLastLogError();
    AVFormatContext* raw = nullptr;
    // Without a format name FFmpeg picks the muxer from the extension of the file name.
    const int rc = avformat_alloc_output_context2(&raw, nullptr, formatName.isEmpty() ? nullptr : formatName.constData(),
                                                  d.file.constData());
    if (rc < 0 || !raw) return libraryError("find a muxer for the file name", rc < 0 ? rc : AVERROR_MUXER_NOT_FOUND);
    d.oc.reset(raw);
    if (!(raw->oformat->flags & AVFMT_NOFILE)) {
        if (const int orc = avio_open(&raw->pb, d.file.constData(), AVIO_FLAG_WRITE); orc < 0) {
            d.closed = true; // nothing of ours to remove
            return libraryError("open the output file", orc);
        }
    }
    return w;
}

// Opens the encoder first and adds the stream afterwards, so an encoder that does not open leaves
// no empty stream in the file. Must come before startWriting(), whose header describes the
// streams.
QVResult<void> AssetWriter::addVideoTrack(const AssetVideoSettings& s)
{
    Impl& d = *d_;
    const AVCodec* codec = avcodec_find_encoder(AVCodecID(s.codecId));
    if (!codec)
        return writerError(QStringLiteral("no video encoder for %1").arg(QString::fromLatin1(avcodec_get_name(AVCodecID(s.codecId)))),
                           AVERROR_ENCODER_NOT_FOUND);
    if (s.width <= 0 || s.height <= 0 || s.width > PixelBuffer::kMaxSide || s.height > PixelBuffer::kMaxSide || s.fpsNum <= 0 ||
        s.fpsDen <= 0)
        return writerError(QStringLiteral("video size %1x%2 at %3/%4 fps is not writable").arg(s.width).arg(s.height).arg(s.fpsNum).arg(s.fpsDen));
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = s.width;
    ctx->height = s.height;
    // One tick is one frame, so a frame index serves directly as the timestamp: at 30000/1001 fps
    // index 30 stands for 30 * 1001 / 30000 = 1.001 s.
    ctx->time_base = AVRational{s.fpsDen, s.fpsNum};
    ctx->framerate = AVRational{s.fpsNum, s.fpsDen};
    ctx->bit_rate = s.bitRate;
    ctx->gop_size = std::max(1, s.gopSize);
    ctx->max_b_frames = s.maxBFrames;
    // No fixed tag: the muxer chooses the one that fits its container.
    ctx->codec_tag = 0;
    // The caller's format if given, else the first one the encoder lists, else planar 4:2:0.
    ctx->pix_fmt = s.pixelFormat >= 0 ? AVPixelFormat(s.pixelFormat) : (codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P);
    if (s.profile >= 0) ctx->profile = s.profile;
    const bool fullRange = s.fullRange || isFullRangeFormat(ctx->pix_fmt);
    tagColour(ctx.get(), s.matrix, fullRange);
    // Lets encoders that FFmpeg marks as experimental open as well.
    ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS)) {
        const int cpus = CpuBudget::usableCpuCount();
        // x264's frame threads wait on each other's reference rows: like its own automatic choice it gets half
        // as many again as the CPUs it may use, so that every CPU stays busy. Frame threads, not slices.
        const bool x264 = std::strcmp(codec->name, "libx264") == 0;
        // With 8 usable CPUs x264 gets 12 threads and other encoders 8; with one CPU x264 gets 1.
        ctx->thread_count = x264 ? std::max(1, cpus * 3 / 2) : cpus;
        if (x264) ctx->thread_type = FF_THREAD_FRAME;
    }
    if (s.mpegRateControl) {
        // The peak rate may be twice the mean. The buffer size below is derived from it, so this
        // has to be set first.
        ctx->rc_max_rate = 2 * ctx->bit_rate;
        ctx->rc_buffer_size = int(mpegBufferBits(AVCodecID(s.codecId), ctx->bit_rate, ctx->rc_max_rate, s.fpsNum, s.fpsDen));
    }
    // Containers such as MP4 keep the codec's headers once in the file header instead of in the
    // stream. The flag only works when set before the encoder is opened.
    if (d.oc->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* raw = nullptr;
    for (const auto& [key, value] : s.options) av_dict_set(&raw, key.constData(), value.constData(), 0);
    // x265 prints its own log, so it is limited to errors. When the caller passes x265-params that
    // string is left as it is, since the dictionary holds one value per key.
    if (s.codecId == AV_CODEC_ID_HEVC && !av_dict_get(raw, "x265-params", nullptr, 0))
        av_dict_set(&raw, "x265-params", "log-level=error", 0);
    std::unique_ptr<AVDictionary, ff::DictionaryDeleter> options(raw);
    ff::clearLastLogError();
    // avcodec_open2 frees the dictionary it is given and leaves one with the options it did not
    // use. Ownership is therefore given up before the call and taken back for whatever pointer
    // comes out; otherwise the old dictionary would be freed twice.
    raw = options.release();
    const int rc = avcodec_open2(ctx.get(), codec, &raw);
    options.reset(raw);
    if (rc < 0) return libraryError("open video encoder", rc);

    AVStream* st = avformat_new_stream(d.oc.get(), nullptr);
    if (!st) return libraryError("add video stream", AVERROR(ENOMEM));
    // The time base is a wish at this point, since the muxer may settle on another one in
    // startWriting().
    st->time_base = s.streamTimeBaseDen > 0 ? AVRational{1, s.streamTimeBaseDen} : ctx->time_base;
    st->avg_frame_rate = ctx->framerate;
    // Copied after the encoder is open, because only then does it have the header data the
    // container needs.
    if (const int prc = avcodec_parameters_from_context(st->codecpar, ctx.get()); prc < 0)
        return libraryError("copy video encoder parameters", prc);
    if (s.mpegRateControl) {
        size_t size = 0;
        // Tells the muxer the size of the decoder buffer the rate control was planned for.
        if (AVCPBProperties* cpb = av_cpb_properties_alloc(&size)) {
            cpb->buffer_size = ctx->rc_buffer_size;
            // FFmpeg's value for an unknown delay.
            cpb->vbv_delay = UINT64_MAX;
            // On success the stream owns the block; only when it was not taken is it freed here.
            if (av_stream_add_side_data(st, AV_PKT_DATA_CPB_PROPERTIES, reinterpret_cast<uint8_t*>(cpb), size) < 0)
                av_free(cpb);
        }
    }
    // The track is published under its lock as the last step, so an append sees either no encoder
    // or a complete track.
    std::scoped_lock lock(d.video.mutex);
    d.video.enc = std::move(ctx);
    d.video.stream = st;
    d.video.matrix = s.matrix;
    d.video.fullRange = fullRange;
    return {};
}

QVResult<void> AssetWriter::addAudioTrack(const AssetAudioSettings& s)
{
    Impl& d = *d_;
    av_detail::AudioCodecParams p;
    p.codecId = AVCodecID(s.codecId);
    p.sampleRate = s.sampleRate;
    p.channels = s.channels;
    p.bitRate = s.bitRate;
    p.frameSize = s.frameSize;
    // As for video, the codec must know before it opens whether its header data belongs in the
    // file header.
    p.globalHeader = d.oc->oformat->flags & AVFMT_GLOBALHEADER;
    auto codec = av_detail::AudioCodec::open(p);
    if (!codec) return codec.error();
    AVStream* st = avformat_new_stream(d.oc.get(), nullptr);
    if (!st) return libraryError("add audio stream", AVERROR(ENOMEM));
    // One tick is one sample at the rate the codec really uses, which is read back from it rather
    // than taken from the settings.
    st->time_base = AVRational{1, codec.value()->sampleRate()};
    if (auto r = codec.value()->copyParameters(st->codecpar); !r) return r;
    std::scoped_lock lock(d.audio.mutex);
    Impl::Audio& a = d.audio;
    a.codec = std::move(codec.value());
    a.stream = st;
    // The size is only a start: the FIFO grows when more is written to it.
    a.fifo.reset(av_audio_fifo_alloc(a.codec->sampleFormat(), a.codec->channelLayout().nb_channels, a.codec->frameSize()));
    a.converted = ff::makeFrame();
    if (!a.fifo || !a.converted) return libraryError("allocate audio buffers", AVERROR(ENOMEM));
    return {};
}

// Writes the file header, which lists the streams, so the tracks have to be added before. A
// failure here is kept like any other and later appends return it.
QVResult<void> AssetWriter::startWriting()
{
    Impl& d = *d_;
    std::scoped_lock lock(d.muxMutex);
    if (auto s = d.stoppedLocked()) return *s;
    ff::clearLastLogError();
    if (const int rc = avformat_write_header(d.oc.get(), nullptr); rc < 0)
        return d.failLocked(libraryError("write header", rc));
    d.started = true;
    return {};
}

// Sends one picture, or null to drain, and writes every packet the encoder has ready. An encoder
// that looks ahead or reorders gives none for the first pictures and several at the end. Emptying
// it each time is also what makes it accept the next picture.
QVResult<void> AssetWriter::Impl::encodeVideoLocked(AVFrame* frame)
{
    AVCodecContext* enc = video.enc.get();
    ff::clearLastLogError();
    int rc = avcodec_send_frame(enc, frame);
    // The encoder was already drained, so there is nothing left to do.
    if (rc == AVERROR_EOF && !frame) return {};
    if (rc < 0) return fail(libraryError("send video frame", rc));
    ff::PacketPtr pkt = ff::makePacket();
    while ((rc = avcodec_receive_packet(enc, pkt.get())) >= 0) {
        QVResult<void> w = writePacket(pkt.get(), video.stream, enc->time_base);
        av_packet_unref(pkt.get());
        if (!w) return w;
    }
    // EAGAIN means the encoder wants more input and EOF that it is drained; both are the normal
    // end of the loop.
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return fail(libraryError("receive video packet", rc));
    return {};
}

// One conversion stage: `stage` (made or remade for this input) converts into `out`, allocated once in
// `format` at `w` x `h`; the encoder may still hold the last picture, so `out` gets a fresh buffer then.
QVResult<void> AssetWriter::Impl::runStageLocked(Video::Stage& stage, const uint8_t* const planes[3], const int strides[3],
                                                 int width, int height, AVPixelFormat inFormat, ColorMatrix matrix,
                                                 bool fullRange, ff::FramePtr& out, int w, int h, AVPixelFormat format)
{
    // Size, format, matrix and range are built into a scaler, so a change in the input needs a new
    // one. For a steady input the same scaler serves picture after picture.
    if (!stage.sws || stage.width != width || stage.height != height || stage.format != inFormat ||
        stage.matrix != matrix || stage.fullRange != fullRange) {
        stage.sws = makeSlicedScaler(width, height, inFormat, fullRange, w, h, format, video.fullRange);
        if (!stage.sws)
            return fail(writerError(QStringLiteral("no conversion from %1 %2x%3 to %4 %5x%6")
                                        .arg(QString::fromLatin1(av_get_pix_fmt_name(inFormat)))
                                        .arg(width).arg(height)
                                        .arg(QString::fromLatin1(av_get_pix_fmt_name(format)))
                                        .arg(w).arg(h)));
        const int* srcTable = sws_getCoefficients(swsColorspaceOf(matrix));
        const int* dstTable = sws_getCoefficients(swsColorspaceOf(video.matrix));
        // The two tables hold the matrix coefficients of the input and of the track. Brightness is
        // 0, and contrast and saturation are 1 << 16, which is 1.0 in 16.16 fixed point, so the
        // picture's look is left alone.
        sws_setColorspaceDetails(stage.sws.get(), srcTable, fullRange ? 1 : 0, dstTable, video.fullRange ? 1 : 0, 0,
                                 1 << 16, 1 << 16);
        // Noted only after the scaler was made, so the key always describes a scaler that exists.
        stage.width = width;
        stage.height = height;
        stage.format = inFormat;
        stage.matrix = matrix;
        stage.fullRange = fullRange;
    }
    if (!out) {
        out = ff::makeFrame();
        out->format = format;
        out->width = w;
        out->height = h;
        if (const int rc = av_frame_get_buffer(out.get(), 0); rc < 0) return fail(libraryError("allocate frame", rc));
    }
    if (const int rc = av_frame_make_writable(out.get()); rc < 0) return fail(libraryError("allocate frame", rc));
    if (const int rc = scaleSliced(stage.sws.get(), planes, strides, width, height, inFormat, out.get()); rc < 0)
        return fail(libraryError("convert the picture", rc));
    return {};
}

// The caller's picture into video.scaled, in the track's size, format, matrix and range. The scaler changes
// only the range between two YUV formats, so YUV written in another matrix goes through RGB first.
QVResult<void> AssetWriter::Impl::convertPictureLocked(const uint8_t* const planes[3], const int strides[3], int width,
                                                       int height, AVPixelFormat format, ColorMatrix matrix, bool fullRange)
{
    Video& v = video;
    AVCodecContext* enc = v.enc.get();
    // A BT.601 NV12 picture for a BT.709 YUV420P track becomes BGRA at its own size with the
    // BT.601 coefficients, then YUV420P at the track's size with the BT.709 ones. If either side
    // is RGB, or the matrices agree, one stage is enough.
    if (!isRgbFormat(format) && !isRgbFormat(enc->pix_fmt) && matrix != v.matrix) {
        if (auto r = runStageLocked(v.toRgb, planes, strides, width, height, format, matrix, fullRange, v.rgb, width,
                                    height, AV_PIX_FMT_BGRA);
            !r)
            return r;
        const uint8_t* rgbPlanes[3] = {v.rgb->data[0], nullptr, nullptr};
        const int rgbStrides[3] = {v.rgb->linesize[0], 0, 0};
        // The intermediate picture is RGB in full range and no longer has a matrix of its own, so
        // it is passed with the track's matrix and the range flag set.
        return runStageLocked(v.main, rgbPlanes, rgbStrides, width, height, AV_PIX_FMT_BGRA, v.matrix, true, v.scaled,
                              enc->width, enc->height, enc->pix_fmt);
    }
    return runStageLocked(v.main, planes, strides, width, height, format, matrix, fullRange, v.scaled, enc->width,
                          enc->height, enc->pix_fmt);
}

QVResult<void> AssetWriter::appendPlanes(const uint8_t* const planes[3], const int strides[3], int width, int height,
                                         int format, ColorMatrix matrix, bool fullRange, int64_t frameIndex)
{
    // Without an owner nothing keeps the planes alive after the call, so the encoder works on a
    // copy.
    return appendPlanesHeldBy(planes, strides, width, height, format, matrix, fullRange, frameIndex, nullptr);
}

// Gives one picture to the encoder, directly when it already fits the track and converted
// otherwise. The owner must keep all planes alive and unchanged, because the encoder may read them
// long after this call has returned. Fails once the writer has stopped.
QVResult<void> AssetWriter::appendPlanesHeldBy(const uint8_t* const planes[3], const int strides[3], int width, int height,
                                               int format, ColorMatrix matrix, bool fullRange, int64_t frameIndex,
                                               std::shared_ptr<const void> owner)
{
    Impl& d = *d_;
    Impl::Video& v = d.video;
    std::scoped_lock lock(v.mutex);
    if (auto s = d.stopped()) return *s;
    if (!v.enc) return writerError(QStringLiteral("no video track"));
    // Encoders need rising timestamps. After index 5 another 5 or a 3 is counted as dropped and
    // still reported as success, while 7 is taken and leaves index 6 out.
    if (frameIndex <= v.lastFrame) {
        ++v.dropped;
        return {};
    }
    AVCodecContext* enc = v.enc.get();
    ff::FramePtr frame = ff::makeFrame();
    if (!frame) return d.fail(libraryError("allocate frame", AVERROR(ENOMEM)));
    const bool rgb = isRgbFormat(AVPixelFormat(format));
    // YUV planes go in as they are only when written in the track's own matrix and range.
    const bool direct = width == enc->width && height == enc->height && format == enc->pix_fmt && matrix == v.matrix &&
                        (rgb || fullRange == v.fullRange);
    if (direct) {
        // The caller's planes as they are: the encoder copies a frame that holds no buffer references, and
        // takes one whose buffer holds the caller's owner as it is.
        frame->format = format;
        frame->width = width;
        frame->height = height;
        for (int i = 0; i < 3; ++i) {
            frame->data[i] = const_cast<uint8_t*>(planes[i]);
            frame->linesize[i] = strides[i];
        }
        // The buffer reference spans the first plane only, yet it holds the owner of the whole
        // picture, so one reference keeps all the planes alive.
        if (owner && planes[0] && strides[0] > 0) {
            std::shared_ptr<const void>* hold = nullptr;
            {
                std::scoped_lock handOver(ownerHandOverLock());
                // The callback of an FFmpeg buffer gets one raw pointer, so the shared_ptr itself
                // is put on the heap and travels as that pointer.
                hold = new std::shared_ptr<const void>(std::move(owner));
            }
            frame->buf[0] = av_buffer_create(
                const_cast<uint8_t*>(planes[0]), size_t(strides[0]) * size_t(height),
                [](void* opaque, uint8_t*) {
                    { std::scoped_lock handOver(ownerHandOverLock()); }
                    // The lock is already released here, so the owner's destructor, which may do
                    // work of its own, does not run under it.
                    delete static_cast<std::shared_ptr<const void>*>(opaque);
                },
                hold, AV_BUFFER_FLAG_READONLY);
            if (!frame->buf[0]) delete hold; // copied by the encoder, as without an owner
        }
    } else {
        if (auto r = d.convertPictureLocked(planes, strides, width, height, AVPixelFormat(format), matrix, fullRange); !r)
            return r;
        // The frame shares the buffer of video.scaled instead of copying it. The encoder may keep
        // that reference, so runStageLocked() makes the picture writable again before it converts
        // the next one.
        if (const int rc = av_frame_ref(frame.get(), v.scaled.get()); rc < 0) return d.fail(libraryError("reference frame", rc));
    }
    frame->pts = frameIndex;
    frame->pkt_duration = 1;
    // The frame is labelled like the encoder, so that a converted picture does not carry other
    // colour tags than the track.
    frame->color_range = enc->color_range;
    frame->colorspace = enc->colorspace;
    frame->color_primaries = enc->color_primaries;
    frame->color_trc = enc->color_trc;
    // Set before encoding, so an index is used up even when the encoder refuses the picture;
    // `written` counts only those it took.
    v.lastFrame = frameIndex;
    if (auto r = d.encodeVideoLocked(frame.get()); !r) return r;
    ++v.written;
    return {};
}

// A plain reference says nothing about how long the buffer lives, so no owner is passed on. The
// overload with a shared_ptr passes the buffer as its own owner and can avoid the copy.
QVResult<void> AssetWriter::appendPixelBuffer(const PixelBuffer& buffer, int64_t frameIndex)
{
    return appendPixelBufferHeldBy(buffer, frameIndex, nullptr);
}

QVResult<void> AssetWriter::appendPixelBuffer(const std::shared_ptr<const PixelBuffer>& buffer, int64_t frameIndex)
{
    if (!buffer) return writerError(QStringLiteral("no pixel buffer"));
    return appendPixelBufferHeldBy(*buffer, frameIndex, buffer);
}

QVResult<void> AssetWriter::appendPixelBufferHeldBy(const PixelBuffer& buffer, int64_t frameIndex,
                                                    std::shared_ptr<const void> owner)
{
    const AVPixelFormat format = avFormatOfPixelBuffer(buffer.pixelFormat());
    if (format == AV_PIX_FMT_NONE) return writerError(QStringLiteral("pixel buffer format not writable"));
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int strides[3] = {0, 0, 0};
    // Planes the format does not have stay null with a stride of 0.
    for (int i = 0; i < buffer.planeCount() && i < 3; ++i) {
        planes[i] = buffer.baseAddressOfPlane(i);
        strides[i] = buffer.bytesPerRowOfPlane(i);
    }
    return appendPlanesHeldBy(planes, strides, buffer.width(), buffer.height(), format, buffer.colorMatrix(),
                              buffer.isFullRange(), frameIndex, std::move(owner));
}

QVResult<void> AssetWriter::Impl::ensureResamplerLocked(AVSampleFormat format, int channels, int rate)
{
    // Kept for as long as the input stays the same, because a resampler holds samples between
    // calls; a new one for every block would lose them and be heard at the joins.
    if (audio.swr && audio.swrFormat == format && audio.swrChannels == channels && audio.swrRate == rate) return {};
    if (audio.swr) {
        // A new input layout: what the old resampler holds is written first.
        if (auto r = convertAudioLocked(nullptr, 0); !r) return r;
    }
    AVChannelLayout in{};
    av_channel_layout_default(&in, channels);
    SwrContext* raw = nullptr;
    AVChannelLayout out{};
    av_channel_layout_copy(&out, &audio.codec->channelLayout());
    int rc = swr_alloc_set_opts2(&raw, &out, audio.codec->sampleFormat(), audio.codec->sampleRate(), &in, format, rate, 0,
                                 nullptr);
    // The resampler has its own copies of the layouts by now, and releasing them before the checks
    // covers the error path as well.
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    audio.swr.reset(raw);
    if (rc >= 0) rc = swr_init(raw);
    if (rc < 0) {
        // Dropped so that the test at the top cannot take a resampler that was never initialised
        // for a usable one.
        audio.swr.reset();
        return fail(libraryError("make the resampler", rc));
    }
    audio.swrFormat = format;
    audio.swrChannels = channels;
    audio.swrRate = rate;
    return {};
}

// Resamples `frames` input samples (null: drains the resampler) into the FIFO, exactly as many as came out,
// and encodes every whole encoder frame.
QVResult<void> AssetWriter::Impl::convertAudioLocked(const uint8_t* samples, int frames)
{
    Audio& a = audio;
    const uint8_t* in[1] = {samples};
    for (;;) {
        // An upper bound for the output, not the exact count: 1024 samples from 48000 to 44100 Hz
        // come to about 941, and the resampler may hold some back. Only the count swr_convert
        // returns goes on to the FIFO.
        const int room = swr_get_out_samples(a.swr.get(), samples ? frames : 0);
        if (room < 0) return fail(libraryError("resample audio", room));
        if (room == 0) break;
        // The frame is replaced only when it is too small, and then made at least one encoder
        // frame long, so a run of small blocks does not allocate each time.
        if (a.converted->nb_samples < room || !a.converted->data[0]) {
            av_frame_unref(a.converted.get());
            a.converted->format = a.codec->sampleFormat();
            a.converted->sample_rate = a.codec->sampleRate();
            av_channel_layout_copy(&a.converted->ch_layout, &a.codec->channelLayout());
            a.converted->nb_samples = std::max(room, a.codec->frameSize());
            if (const int rc = av_frame_get_buffer(a.converted.get(), 0); rc < 0) return fail(libraryError("allocate audio", rc));
        }
        const int got = swr_convert(a.swr.get(), a.converted->data, room, samples ? in : nullptr, samples ? frames : 0);
        if (got < 0) return fail(libraryError("resample audio", got));
        if (got > 0) {
            // Fewer samples stored than offered is a failure too, since the sound after the loss
            // would be early.
            if (const int rc = av_audio_fifo_write(a.fifo.get(), reinterpret_cast<void**>(a.converted->data), got); rc < got)
                return fail(libraryError("buffer audio", rc < 0 ? rc : AVERROR(ENOMEM)));
        }
        if (samples || got == 0) break; // a drain repeats until the resampler is empty
    }
    return drainFifoLocked(false);
}

// Encodes every whole encoder frame in the FIFO; `final` also sends the rest (padded with silence for encoders
// that take whole frames only) and drains the encoder.
QVResult<void> AssetWriter::Impl::drainFifoLocked(bool final)
{
    Audio& a = audio;
    const int frameSize = a.codec->frameSize();
    const int channels = a.codec->channelLayout().nb_channels;
    auto sink = [this](AVPacket* pkt) { return writePacket(pkt, audio.stream, audio.codec->timeBase()); };
    auto sendFrame = [&](int samples) -> QVResult<void> {
        ff::FramePtr frame = ff::makeFrame();
        frame->format = a.codec->sampleFormat();
        frame->sample_rate = a.codec->sampleRate();
        av_channel_layout_copy(&frame->ch_layout, &a.codec->channelLayout());
        // A last rest of 300 samples with a frame size of 1024 is sent as 1024, of which 724 are
        // silence, unless the codec accepts a short last frame.
        const int size = final && !a.codec->acceptsShortLastFrame() ? frameSize : samples;
        frame->nb_samples = size;
        if (const int rc = av_frame_get_buffer(frame.get(), 0); rc < 0) return fail(libraryError("allocate audio", rc));
        if (av_audio_fifo_read(a.fifo.get(), reinterpret_cast<void**>(frame->data), samples) < samples)
            return fail(writerError(QStringLiteral("audio buffer underrun")));
        if (size > samples)
            av_samples_set_silence(frame->data, samples, size - samples, channels, AVSampleFormat(frame->format));
        // The timestamp is the number of samples sent so far, so the sound in the file is
        // continuous; gaps must already have been filled with silence in appendAudio().
        frame->pts = av_rescale_q(a.nextPts, AVRational{1, a.codec->sampleRate()}, a.codec->timeBase());
        a.nextPts += size;
        ff::clearLastLogError();
        QVResult<void> r = a.codec->encode(frame.get(), sink);
        if (!r) return fail(r.error());
        return {};
    };
    while (av_audio_fifo_size(a.fifo.get()) >= frameSize)
        if (auto r = sendFrame(frameSize); !r) return r;
    if (!final) return {};
    if (const int rest = av_audio_fifo_size(a.fifo.get()); rest > 0)
        if (auto r = sendFrame(rest); !r) return r;
    ff::clearLastLogError();
    if (auto r = a.codec->encode(nullptr, sink); !r) return fail(r.error());
    return {};
}

// Appends interleaved samples, with `frames` counted per channel. A startFrame of 0 or more places
// the block on the input's sample clock, filling a gap before it and cutting what overlaps; a
// negative one simply continues.
QVResult<void> AssetWriter::appendAudio(const void* samples, int frames, SampleFormat format, int channels, int rate,
                                        int64_t startFrame)
{
    Impl& d = *d_;
    Impl::Audio& a = d.audio;
    std::scoped_lock lock(a.mutex);
    if (auto s = d.stopped()) return *s;
    if (!a.codec) return writerError(QStringLiteral("no audio track"));
    // An empty block is a success, tested before the pointer so that null with no frames is
    // allowed.
    if (frames <= 0) return {};
    if (!samples || channels <= 0 || channels > 8 || rate <= 0) return writerError(QStringLiteral("audio block not writable"));
    const AVSampleFormat f = avSampleFormat(format);
    // Comes before the gap is filled, because the silence passes through the resampler in the same
    // layout as the block.
    if (auto r = d.ensureResamplerLocked(f, channels, rate); !r) return r;
    const int bytesPerFrame = bytesPerSample(format) * channels;
    const auto* bytes = static_cast<const uint8_t*>(samples);
    if (startFrame >= 0) {
        // With nextInput at 48000 and a startFrame of 52800 the gap is 4800 samples, written as
        // silence in pieces of 4096 and 704.
        if (startFrame > a.nextInput) {
            int64_t gap = startFrame - a.nextInput;
            if (gap <= kMaxGapSeconds * rate) {
                // Room for one piece at the largest input, 8 channels of 4 bytes, in line with the
                // channel limit above. Zero bytes are silence for both the integer and the float
                // format.
                static const std::vector<uint8_t> zeros(size_t(kSilenceChunk) * 8 * 4, 0);
                while (gap > 0) {
                    const int n = int(std::min<int64_t>(gap, kSilenceChunk));
                    if (auto r = d.convertAudioLocked(zeros.data(), n); !r) return r;
                    gap -= n;
                    a.nextInput += n;
                }
            } else {
                qCWarning(lcAssetWriter) << "audio jumps" << gap << "samples ahead; continued without a gap";
            }
            // After a filled gap the two are already equal; after a jump that was too long this
            // takes over the caller's clock, so the next block is not seen as another jump.
            a.nextInput = startFrame;
        } else if (startFrame < a.nextInput) {
            // The part that was already written is skipped: a block of 1024 starting at 47900 with
            // nextInput at 48000 loses its first 100 samples. A block that lies wholly in the past
            // adds nothing and still succeeds.
            const int64_t skip = std::min<int64_t>(frames, a.nextInput - startFrame);
            bytes += skip * bytesPerFrame;
            frames -= int(skip);
            if (frames <= 0) return {};
        }
    }
    if (auto r = d.convertAudioLocked(bytes, frames); !r) return r;
    a.nextInput += frames;
    return {};
}

// Ends the file in the order the data flows: video encoder, resampler, FIFO and audio codec, then
// trailer and close. Any failure on the way removes the file and returns the first error.
QVResult<void> AssetWriter::finishWriting()
{
    Impl& d = *d_;
    // Both tracks stay locked to the end, so no append can slip in after its encoder was drained.
    // muxMutex is left free until the draining is over, because writePacket() takes it.
    std::scoped_lock tracks(d.video.mutex, d.audio.mutex);
    if (auto s = d.stopped()) {
        std::scoped_lock lock(d.muxMutex);
        d.closeAndRemoveLocked();
        return *s;
    }
    bool ok = d.started;
    if (!ok) d.fail(writerError(QStringLiteral("writing never started")));
    if (ok && d.video.enc) ok = bool(d.encodeVideoLocked(nullptr));
    if (ok && d.audio.codec) {
        // The resampler's remainder must be in the FIFO before the final drain, which ends the
        // audio encoder.
        if (d.audio.swr) ok = bool(d.convertAudioLocked(nullptr, 0));
        if (ok) ok = bool(d.drainFifoLocked(true));
    }
    std::scoped_lock lock(d.muxMutex);
    if (ok && !d.failure) {
        ff::clearLastLogError();
        if (const int rc = av_write_trailer(d.oc.get()); rc < 0) d.failLocked(libraryError("write trailer", rc));
    }
    if (!d.failure && d.oc->pb && !(d.oc->oformat->flags & AVFMT_NOFILE)) {
        // Output is buffered, so a write error such as a full disk may only show after the flush;
        // the error is read before closing, which frees the context.
        avio_flush(d.oc->pb);
        const int err = d.oc->pb->error;
        const int rc = avio_closep(&d.oc->pb);
        if (err < 0 || rc < 0) d.failLocked(libraryError("close the output file", err < 0 ? err : rc));
    }
    if (d.failure) {
        d.closeAndRemoveLocked();
        return *d.failure;
    }
    // From here on the destructor and cancelWriting() leave the file alone.
    d.closed = true;
    // The file is whole: the encoders go now, so that their threads have ended before the caller reports the
    // end, rather than whenever the last owner of this writer lets it go.
    d.video.enc.reset();
    // With the encoders gone, the size and rate queries below answer 0, while the frame counters
    // keep their values.
    d.audio.codec.reset();
    return {};
}

void AssetWriter::cancelWriting()
{
    Impl& d = *d_;
    // Raised before the locks are waited for, so an append that starts meanwhile stops at its
    // check. One that is already encoding is waited for, since the file may not be closed under
    // it.
    d.cancelled = true;
    std::scoped_lock lock(d.video.mutex, d.audio.mutex, d.muxMutex);
    d.closeAndRemoveLocked();
}

bool AssetWriter::isCancelled() const { return d_->cancelled.load(); }
QString AssetWriter::path() const { return d_->path; }

// This and the next four queries answer 0 without a track and after a successful finishWriting().
// They take the track's mutex and so wait for an append in progress.
int AssetWriter::audioFrameSize() const
{
    std::scoped_lock lock(d_->audio.mutex);
    return d_->audio.codec ? d_->audio.codec->frameSize() : 0;
}
int AssetWriter::audioSampleRate() const
{
    std::scoped_lock lock(d_->audio.mutex);
    return d_->audio.codec ? d_->audio.codec->sampleRate() : 0;
}
int AssetWriter::audioChannels() const
{
    std::scoped_lock lock(d_->audio.mutex);
    return d_->audio.codec ? d_->audio.codec->channelLayout().nb_channels : 0;
}
int AssetWriter::videoWidth() const
{
    std::scoped_lock lock(d_->video.mutex);
    return d_->video.enc ? d_->video.enc->width : 0;
}
int AssetWriter::videoHeight() const
{
    std::scoped_lock lock(d_->video.mutex);
    return d_->video.enc ? d_->video.enc->height : 0;
}
int64_t AssetWriter::videoFramesWritten() const { return d_->video.written.load(); }
int64_t AssetWriter::videoFramesDropped() const { return d_->video.dropped.load(); }

// Puts the video and audio streams of all inputs side by side in one file, for instance a picture
// file and a sound file; it does not place them one after another. Packets are copied as they are,
// earliest first. The writer is local, so an early return after its creation lets its destructor
// remove the unfinished output.
QVResult<void> AssetWriter::joinFiles(const std::vector<QString>& inputs, const QString& output,
                                      const QByteArray& formatName, const std::function<void(double)>& progress, const std::atomic<bool>* cancel)
{
    ff::installLogCallback();
    struct Input {
        ff::InputContextPtr ic;
        std::vector<int> map; // input stream -> output stream, -1 when left out
        // One packet read ahead for each input, so the inputs can be compared by time.
        ff::PacketPtr pending;
        bool done = false;
    };
    std::vector<Input> ins;
    double duration = 0;
    for (const QString& p : inputs) {
        Input in;
        ff::clearLastLogError();
        auto opened = MediaInputGuard::open(p);
        if (!opened) {
            // FFmpeg's own errors are reworded with the operation and its last log line; others
            // are returned unchanged.
            const bool library = opened.error().domain == QLatin1String("FFmpeg");
            return library ? libraryError("open a file to join", int(opened.error().code)) : opened.error();
        }
        in.ic = std::move(opened).value();
        AVFormatContext* raw = in.ic.get();
        int rc = 0;
        if ((rc = avformat_find_stream_info(raw, nullptr)) < 0) return libraryError("read a file to join", rc);
        // The longest input, in seconds; it serves the progress only.
        if (raw->duration > 0) duration = std::max(duration, raw->duration / double(AV_TIME_BASE));
        in.pending = ff::makePacket();
        ins.push_back(std::move(in));
    }
    auto writer = create(output, formatName);
    if (!writer) return writer.error();
    Impl& d = *writer.value()->d_;
    for (Input& in : ins) {
        for (unsigned i = 0; i < in.ic->nb_streams; ++i) {
            const AVStream* src = in.ic->streams[i];
            const AVMediaType type = src->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
                in.map.push_back(-1);
                continue;
            }
            AVStream* st = avformat_new_stream(d.oc.get(), nullptr);
            if (!st) return libraryError("add a stream", AVERROR(ENOMEM));
            if (const int rc = avcodec_parameters_copy(st->codecpar, src->codecpar); rc < 0) return libraryError("copy a stream", rc);
            // The tag of the source container may not be valid in the output's, so the muxer picks
            // its own.
            st->codecpar->codec_tag = 0;
            st->time_base = src->time_base;
            st->avg_frame_rate = src->avg_frame_rate;
            in.map.push_back(st->index);
        }
    }
    if (auto r = writer.value()->startWriting(); !r) return r;
    // Reads up to the next packet of a stream that is copied and leaves it in `pending`; at the
    // end of the file the input is marked done and no longer chosen.
    auto readNext = [&](Input& in) -> QVResult<void> {
        for (;;) {
            const int rc = av_read_frame(in.ic.get(), in.pending.get());
            if (rc == AVERROR_EOF) {
                in.done = true;
                return {};
            }
            if (rc < 0) return libraryError("read a file to join", rc);
            if (in.map[size_t(in.pending->stream_index)] >= 0) return {};
            av_packet_unref(in.pending.get());
        }
    };
    auto timeOf = [](const Input& in) {
        const AVPacket* p = in.pending.get();
        // The decoding time comes first because a stream's packets must be written in that order,
        // which differs from presentation order with B-frames. A packet with neither time counts
        // as 0 and so goes out early. A value of 9000 in units of 1/90000 is 0.1 s.
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        return ts == AV_NOPTS_VALUE ? 0.0 : ts * av_q2d(in.ic->streams[p->stream_index]->time_base);
    };
    for (Input& in : ins)
        if (auto r = readNext(in); !r) return r;
    // Below 0, so that the first packet already reports its progress.
    double reported = -1;
    for (;;) {
        if (cancel && cancel->load()) {
            writer.value()->cancelWriting();
            return writerError(QStringLiteral("joining was cancelled"), AVERROR_EXIT);
        }
        Input* next = nullptr;
        // With equal times the input listed first wins, because only a strictly earlier packet
        // replaces the choice.
        for (Input& in : ins)
            if (!in.done && (!next || timeOf(in) < timeOf(*next))) next = &in;
        if (!next) break;
        // The time and both streams are looked up before the write, which leaves the packet blank.
        const double t = timeOf(*next);
        AVStream* src = next->ic->streams[next->pending->stream_index];
        AVStream* dst = d.oc->streams[next->map[size_t(next->pending->stream_index)]];
        if (auto r = d.writePacket(next->pending.get(), dst, src->time_base); !r) return r;
        av_packet_unref(next->pending.get());
        if (progress && duration > 0) {
            // Packet times may begin below 0 or run past the stated duration.
            const double p = std::clamp(t / duration, 0.0, 1.0);
            // The callback comes in steps of at least one percent, not for every packet; the
            // closing 1.0 is sent only after the file was finished.
            if (p - reported >= 0.01) {
                reported = p;
                progress(p);
            }
        }
        if (auto r = readNext(*next); !r) return r;
    }
    // This writer has no encoders, so finishing comes down to the trailer and closing the file.
    if (auto r = writer.value()->finishWriting(); !r) return r;
    if (progress) progress(1.0);
    return {};
}
