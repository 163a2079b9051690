#include "decode/QVThumbnailDecoder.h"

#include <algorithm>
#include <cmath>

#include "av/FFmpegSupport.h"
#include "av/MediaInputGuard.h"
#include "av/PixelBuffer.h"
#include "decode/QVVideoGeneral.h"
#include "decode/detail/DecodeLog.h"

namespace {

// Packets read after the seek before giving up on finding a key picture that decodes: a few groups of
// pictures of the usual sizes, so a damaged file ends the search in a bounded time.
constexpr int kMaxPacketsRead = 2000;
// Key pictures tried after the first one fails to decode (a damaged packet, an open group's leading key).
constexpr int kMaxKeyTries = 4;

QVError thumbnailError(qint64 code, const QString& text)
{
    return QVError::make(QVThumbnailDecoder::kErrorDomain, code, text);
}

// The reader's orientation code (QVVideoGeneral::rotateImage) for a display rotation in degrees.
int orientationOf(int degrees)
{
    switch (((degrees % 360) + 360) % 360) {
    case 90: return 3;
    case 180: return 2;
    case 270: return 4;
    default: return 1;
    }
}

struct Opened {
    ff::InputContextPtr format;
    ff::CodecContextPtr codec;
    int stream = -1;
};

QVResult<Opened> openVideo(const QString& path, const std::atomic<bool>* interrupted)
{
    MediaInputGuard::Options options;
    options.interrupted = interrupted;
    auto input = MediaInputGuard::open(path, options);
    if (!input) return input.error();
    Opened o;
    o.format = std::move(input).value();
    AVFormatContext* fc = o.format.get();
    const auto findVideo = [fc] {
        for (unsigned i = 0; i < fc->nb_streams; ++i) {
            const AVStream* st = fc->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return int(i);
        }
        return -1;
    };
    o.stream = findVideo();
    // Containers with a header (MP4, MKV) say the picture's size and format there; a stream of packets (TS)
    // has to be read a little to know them.
    const bool described = o.stream >= 0 && fc->streams[o.stream]->codecpar->width > 0 &&
                           fc->streams[o.stream]->codecpar->height > 0 &&
                           fc->streams[o.stream]->codecpar->format != AV_PIX_FMT_NONE;
    if (!described) {
        if (const int r = avformat_find_stream_info(fc, nullptr); r < 0) return ff::error("avformat_find_stream_info", r);
        o.stream = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (o.stream < 0) o.stream = findVideo();
    }
    if (o.stream < 0) return thumbnailError(QVThumbnailDecoder::kNoVideo, QStringLiteral("no video stream"));
    const AVStream* st = fc->streams[o.stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return thumbnailError(QVThumbnailDecoder::kNoVideo, QStringLiteral("no decoder for the video"));
    o.codec.reset(avcodec_alloc_context3(codec));
    if (!o.codec) return thumbnailError(QVThumbnailDecoder::kNoVideo, QStringLiteral("no decoder for the video"));
    if (const int r = avcodec_parameters_to_context(o.codec.get(), st->codecpar); r < 0)
        return ff::error("avcodec_parameters_to_context", r);
    o.codec->pkt_timebase = st->time_base;
    // One picture: slice threads share it; frame threads would only decode pictures nobody asked for.
    o.codec->thread_type = FF_THREAD_SLICE;
    o.codec->thread_count = 0;
    if (const int r = avcodec_open2(o.codec.get(), codec, nullptr); r < 0) return ff::error("avcodec_open2", r);
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        if (int(i) != o.stream) fc->streams[i]->discard = AVDISCARD_ALL;
    return o;
}

// The one picture of one key packet: the packet alone, then the drain. Takes nothing; `frame` receives it.
bool decodeAlone(AVCodecContext* codec, AVPacket* packet, AVFrame* frame, int* decoded)
{
    avcodec_flush_buffers(codec);
    // A key packet the container marks as before the edit's start still makes the nearest picture.
    packet->flags &= ~AV_PKT_FLAG_DISCARD;
    if (avcodec_send_packet(codec, packet) < 0) return false;
    avcodec_send_packet(codec, nullptr);
    if (avcodec_receive_frame(codec, frame) < 0) return false;
    ++*decoded;
    return frame->width > 0 && frame->height > 0;
}

// Reads from the present position to the first key packet of the stream at or after `from` (no bound when
// `from` is NaN) and decodes it alone; up to kMaxKeyTries key packets when one fails.
bool firstKeyPicture(Opened& o, double from, AVFrame* frame, int* decoded)
{
    AVFormatContext* fc = o.format.get();
    const AVStream* st = fc->streams[o.stream];
    const int64_t fromTs = std::isnan(from) ? AV_NOPTS_VALUE : ff::fromSeconds(from, st->time_base);
    ff::PacketPtr packet = ff::makePacket();
    if (!packet) return false;
    int tries = 0;
    for (int read = 0; read < kMaxPacketsRead && tries < kMaxKeyTries; ++read) {
        if (av_read_frame(fc, packet.get()) < 0) return false;
        const bool candidate = packet->stream_index == o.stream && (packet->flags & AV_PKT_FLAG_KEY) &&
                               (fromTs == AV_NOPTS_VALUE || packet->pts == AV_NOPTS_VALUE || packet->pts >= fromTs);
        if (candidate) {
            ++tries;
            if (decodeAlone(o.codec.get(), packet.get(), frame, decoded)) {
                av_packet_unref(packet.get());
                return true;
            }
            av_frame_unref(frame);
        }
        av_packet_unref(packet.get());
    }
    return false;
}

} // namespace

QVResult<QVThumbnailDecoder::Picture> QVThumbnailDecoder::pictureAt(const QString& path, double mediaTime,
                                                                    const QSize& size,
                                                                    const std::atomic<bool>* interrupted)
{
    auto opened = openVideo(path, interrupted);
    if (!opened) {
        qCInfo(lcDecode) << "thumbnail: cannot open" << path << opened.error().localizedDescription();
        return opened.error();
    }
    Opened& o = opened.value();
    AVFormatContext* fc = o.format.get();
    const AVStream* st = fc->streams[o.stream];
    const double start = st->start_time != AV_NOPTS_VALUE ? ff::toSeconds(st->start_time, st->time_base) : 0.0;
    const double at = start + std::max(0.0, std::isfinite(mediaTime) ? mediaTime : 0.0);

    Picture picture;
    ff::FramePtr frame = ff::makeFrame();
    if (!frame) return thumbnailError(kNoPicture, QStringLiteral("out of memory"));
    bool found = false;
    if (mediaTime <= 0) {
        found = firstKeyPicture(o, std::nan(""), frame.get(), &picture.decodedPictures);
    } else {
        const int64_t ts = ff::fromSeconds(at, st->time_base);
        // The first key picture at or after the time; past the last one, the last one.
        if (avformat_seek_file(fc, o.stream, ts, ts, INT64_MAX, 0) >= 0)
            found = firstKeyPicture(o, at, frame.get(), &picture.decodedPictures);
        if (!found && av_seek_frame(fc, o.stream, ts, AVSEEK_FLAG_BACKWARD) >= 0)
            found = firstKeyPicture(o, std::nan(""), frame.get(), &picture.decodedPictures);
    }
    if (!found) {
        qCInfo(lcDecode) << "thumbnail: no key picture decodes in" << path << "at" << mediaTime;
        return thumbnailError(kNoPicture, QStringLiteral("no picture at %1 s").arg(mediaTime));
    }

    const int degrees = ff::streamRotation(st);
    QSize target = size.isEmpty() ? QSize(frame->width, frame->height) : size;
    target = target.boundedTo(QSize(PixelBuffer::kMaxSide, PixelBuffer::kMaxSide)).expandedTo(QSize(1, 1));

    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = ff::withoutFullRangeAlias(frame->format, &fullRange);
    constexpr AVPixelFormat kImageFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    // Area averaging for the large reductions of a thumbnail, bilinear otherwise.
    const bool reduces = target.width() * 2 <= frame->width || target.height() * 2 <= frame->height;
    ff::SwsPtr sws(sws_getContext(frame->width, frame->height, source, target.width(), target.height(), kImageFormat,
                                  reduces ? SWS_AREA : SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws) {
        qCWarning(lcDecode) << "thumbnail: no conversion from" << av_get_pix_fmt_name(source) << "in" << path;
        return thumbnailError(kNoPicture, QStringLiteral("no conversion of the picture's format"));
    }
    const int* coefficients = sws_getCoefficients(swsColorspaceOf(colorMatrixOfFrame(frame.get())));
    sws_setColorspaceDetails(sws.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    QImage image(target, QImage::Format_ARGB32);
    if (image.isNull()) return thumbnailError(kNoPicture, QStringLiteral("out of memory"));
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    ++picture.scales;

    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    picture.time = pts != AV_NOPTS_VALUE ? std::max(0.0, ff::toSeconds(pts, st->time_base) - start) : 0.0;
    const int orientation = orientationOf(degrees);
    picture.image = orientation == 1 ? std::move(image) : QVVideoGeneral::rotateImage(image, orientation, true);
    return picture;
}
