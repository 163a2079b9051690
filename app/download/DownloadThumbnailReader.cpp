#include "download/DownloadThumbnailReader.h"

#include <memory>

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

QImage toImage(const AVFrame* frame)
{
    if (frame->width <= 0 || frame->height <= 0) return {};
    std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(frame->width, frame->height,
                                                            static_cast<AVPixelFormat>(frame->format), frame->width,
                                                            frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr,
                                                            nullptr, nullptr));
    if (!sws) return {};
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

} // namespace

bool DownloadThumbnailReader::isReadableUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QImage DownloadThumbnailReader::readImage(const QString& url, int timeoutMicroseconds)
{
    if (!isReadableUrl(url)) return {};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "http,https,tls,tcp", 0);
    av_dict_set_int(&options, "rw_timeout", timeoutMicroseconds, 0);
    av_dict_set_int(&options, "timeout", timeoutMicroseconds, 0);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return {};
    const QByteArray name = url.toUtf8();
    const int opened = avformat_open_input(&raw, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return {};
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return {};
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return {};
    AVStream* stream = input->streams[index];
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};
    const double tb = av_q2d(stream->time_base);
    const int64_t target = tb > 0 ? static_cast<int64_t>(kFrameSeconds / tb) : 0;
    if (input->duration == AV_NOPTS_VALUE || input->duration > static_cast<int64_t>(kFrameSeconds * AV_TIME_BASE))
        av_seek_frame(input.get(), index, target, AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    QImage picture;
    bool draining = false;
    // Decodes until a frame at or past the target; the last frame decoded stands in at the end.
    for (int guard = 0; guard < 2000; ++guard) {
        if (!draining) {
            const int read = av_read_frame(input.get(), packet.get());
            if (read < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        bool done = false;
        while (true) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN)) break;
            if (got < 0) {
                done = true;
                break;
            }
            picture = toImage(frame.get());
            const int64_t pts = frame->best_effort_timestamp;
            av_frame_unref(frame.get());
            if (pts != AV_NOPTS_VALUE && pts >= target && !picture.isNull()) {
                done = true;
                break;
            }
        }
        if (done) break;
    }
    if (picture.isNull()) return {};
    if (const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        const double rotation = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        if (rotation == rotation && rotation != 0) picture = picture.transformed(QTransform().rotate(rotation));
    }
    return picture;
}

QImage DownloadThumbnailReader::placeholderImage(int scale)
{
    QImage image(112 * scale, 85 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(0x3F, 0x3D, 0x47));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A film frame with a play mark.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(34, 24.5, 44, 36), 4, 4);
    QPainterPath play;
    play.moveTo(51, 34);
    play.lineTo(62, 42.5);
    play.lineTo(51, 51);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 140));
    p.drawPath(play);
    p.end();
    image.setText(QStringLiteral("name"), QStringLiteral("pic_convert_video_small"));
    return image;
}

bool DownloadThumbnailReader::isPlaceholder(const QImage& image)
{
    return image.text(QStringLiteral("name")) == QLatin1String("pic_convert_video_small");
}
